#pragma once
// The one careful way the engine edits the user's text files: look for the wanted setting
// first, add what is missing at the end, keep a backup copy of the file as it was before the
// first change, write atomically, and let the change be previewed.

#include "services/FileSystemOperating.h"
#include "services/ProductMarks.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

struct FileAppendWriter {
    struct DiffPreview {
        std::filesystem::path path;
        std::filesystem::path backupPath;
        std::string originalContents;
        std::string proposedContents;
        std::vector<std::string> linesAdded;
        bool alreadySet = false;
        bool wasCreated = false;
        bool operator==(const DiffPreview&) const = default;
    };

    class WriteError : public std::runtime_error {
    public:
        enum class Case { backupFailed, writeFailed, existingFileUnreadable };

        static WriteError backupFailed(const std::exception& underlying);
        static WriteError writeFailed(const std::exception& underlying);
        static WriteError existingFileUnreadable(std::string path,
                                                 const std::exception& underlying);

        Case kind() const { return case_; }
        const std::string& path() const { return path_; }
        const std::string& underlyingDescription() const { return underlying_; }
        std::string description() const { return what(); }

    private:
        WriteError(Case c, std::string description, std::string path, std::string underlying);
        Case case_;
        std::string path_;
        std::string underlying_;
    };

    std::filesystem::path target;
    std::shared_ptr<FileSystemOperating> fs;
    // The comment above an added line (by default the installed marks': the edition's marker).
    ProductMarks::MarkerComment markerComment = ProductMarks::installed().markerComment;

    // How many names a backup may take beside the file: "<name>.bak", then "<name>.bak.1" and
    // on to "<name>.bak.<backupNameCount - 1>".
    static constexpr int backupNameCount = 10;

    // The backup copy beside the file: the first of its names that holds a regular file (the
    // earlier backup), else the first free one, else "<name>.bak". A link, a folder or anything
    // else at a name is never taken for the backup, never followed and never replaced.
    std::filesystem::path backupPath() const;

    // Whether a line that is not a comment contains one of the needles. Never fails.
    bool containsActiveLine(const std::vector<std::string>& needles) const;

    // Makes the backup (once, at the name backupPath() chooses now) and writes the proposed
    // text, unless the setting is there. Without a real backup the file is not changed: when
    // every name is taken by something else, or one is taken while the backup is made, it
    // throws backupFailed. Throws WriteError.
    void apply(const DiffPreview& preview) const;

    // The change that adds `lines` under the marker comment of `markerLabel` (dated `date`),
    // after one blank line, unless `isSet` finds the setting in the file's text. A missing
    // file reads as empty. Reads only. Throws WriteError (existingFileUnreadable).
    DiffPreview preview(const std::vector<std::string>& lines, const std::string& markerLabel,
                        const std::function<bool(const std::string& text)>& isSet,
                        std::chrono::system_clock::time_point date) const;

    // Adds the line under its marker comment (`markerComment`) unless the needle shows the setting
    // is there, and writes the file. The marker's date is `date`, by default now.
    // Throws WriteError.
    DiffPreview appendLine(const std::string& line, const std::string& markerLabel,
                           const std::string& needle, bool activeLinesOnly,
                           std::optional<std::chrono::system_clock::time_point> date = {}) const;
};

// Whether a line of the text, trimmed of blanks and tabs and not starting with "#", contains
// one of the needles.
bool activeLinesContainAny(std::string_view text, const std::vector<std::string>& needles);

// The date as "yyyy-MM-dd" in the local time zone.
std::string dayStamp(std::chrono::system_clock::time_point date);

} // namespace qrvn
