#pragma once
// Finds, for each language the languages step offers, whether a runtime or a version manager
// that owns it is already on the Mac, and words the finding for the user. Looks only at fixed
// places through `fs`; never fails.

#include "probing/QRVNLanguage.h"
#include "probing/RuntimeFinding.h"
#include "services/FileSystemOperating.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qrvn {

struct LanguageDetector {
    std::shared_ptr<FileSystemOperating> fs;

    // Version managers win over plain copies; an unreadable folder counts as empty.
    RuntimeFinding detect(QRVNLanguage language) const;

    // Whether the home folder joined with the relative path exists (file or folder).
    bool homePathExists(std::string_view relativePath) const;
    // Whether the home folder joined with the relative path lists at least one entry.
    bool homeDirectoryHasEntries(std::string_view relativePath) const;

    // The line shown beside the language; none when nothing was found.
    static std::optional<std::string> statusNote(const RuntimeFinding& finding);
};

} // namespace qrvn
