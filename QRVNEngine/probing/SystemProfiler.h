#pragma once
// Takes the snapshot of the Mac: fifteen independent probes run at once, none changes anything
// and none reports an error; a probe that cannot tell yields its "not found" value.

#include "probing/SystemProfile.h"
#include "services/AccountRecordReading.h"
#include "services/FileSystemOperating.h"
#include "services/ShellRunner.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qrvn {

struct SystemProfiler {
    ShellRunner shell;
    std::shared_ptr<FileSystemOperating> fs;
    std::shared_ptr<AccountRecordReading> account;

    SystemProfile profile() const;

    Architecture detectArchitecture() const;
    bool detectAdministrator() const;
    bool detectVarnockJDK(const std::filesystem::path& home) const;

    // Look-ups.
    bool appInstalled(const std::string& bundleName) const;
    std::vector<std::string> whichAll(const std::string& command) const;
    // (every existing location, sorted and unique; the locations on the login shell's PATH)
    std::pair<std::vector<std::string>, std::vector<std::string>>
    commandLocations(const std::string& command,
                     const std::vector<std::string>& extraCandidates) const;

    AITooling detectAITooling() const;
    Terminals detectTerminals() const;
    MarkdownEditors detectMarkdownEditors() const;

    std::optional<std::filesystem::path> findMise() const;
    std::optional<std::filesystem::path> findVarnock() const;
};

// A plain command name that is safe to put into a shell command line unquoted.
bool isPlainCommandName(const std::string& name);

} // namespace qrvn
