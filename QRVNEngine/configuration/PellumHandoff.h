#pragma once
// The record left for the maker's Markdown editor (Pellum) after it was installed: which edition
// and version of this application set it up, the answers that describe the user, and this run's
// identifiers. Its JSON form is one compact object with sorted keys, written as
// ~/Library/Application Support/Pellum/setup-handoff.json.

#include "services/FileSystemOperating.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qrvn {

struct PellumHandoff {
    std::int64_t format = 1;     // "format"
    std::string installSource;   // "install_source": the edition's appID
    std::string setupAppVersion; // "setup_app_version"
    std::string experience;      // "experience"
    std::string workplace;       // "workplace"
    std::string runContext;      // "run_context"
    std::string runID;           // "run_id": lower-case UUID text
    std::string sessionID;       // "session_id": lower-case UUID text

    bool operator==(const PellumHandoff&) const = default;

    // What the builder reads of the run, as plain values (the edition, the telemetry service's
    // identifiers and the session's answers belong to floors above this one).
    struct RunFacts {
        std::string appID;
        std::string appVersion;
        std::optional<std::string> experienceBucket;
        bool experienceSkipped = false;
        std::optional<std::string> workplaceBucket;
        std::string runContext;
        std::string runID;
        std::string sessionID;
    };
    // Format 1; "skipped" for a skipped experience question, else its bucket or "not-asked";
    // the workplace bucket or "not-asked"; the identifiers in lower case.
    static PellumHandoff make(const RunFacts& facts);

    // The encoding is written only while it is shorter than this.
    static constexpr std::size_t maximumFileSize = 4096;

    // The JSON bytes (encode), or nothing when a text is not valid UTF-8.
    std::optional<std::string> encoded() const;
    // One compact object, no line break, the members in ascending key order ("experience"
    // first, "workplace" last); "format" an integer, the other seven strings.
    // Throws PlatformError (EILSEQ) for a text that is not valid UTF-8.
    std::string encode() const;
    // Strict: a JSON object holding all eight keys, "format" an integer and the others
    // strings; any other type, a missing key or a key given twice fails. Other members (of any
    // depth) are ignored. Never throws.
    static std::optional<PellumHandoff> decode(std::string_view json);

    // The record's file: <home>/Library/Application Support/Pellum/setup-handoff.json.
    static std::filesystem::path fileLocation(const FileSystemOperating& fs);
    // Writes the encoding atomically over an earlier file, creating the folder. Nothing is
    // written when there is no encoding or it is empty or maximumFileSize bytes or more: the
    // earlier file stays. Whether the file was written; never throws.
    bool write(FileSystemOperating& fs) const;
};

} // namespace qrvn
