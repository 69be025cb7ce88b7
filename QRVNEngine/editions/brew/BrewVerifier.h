#pragma once
// The Homebrew edition's final check: `brew` runs in a fresh login shell and Homebrew's folders
// are writable by this account.

#include "model/SetupVerifier.h"
#include "support/Clock.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

class BrewVerifier final : public SetupVerifier {
public:
    // The longest the writable-folders check ("brew doctor check_access_directories") may run.
    double accessCheckTimeout = 15.0;
    // The clock of that time limit.
    std::shared_ptr<Clock> clock = Clock::system();

    // Passed ("likely_resolved"): "Homebrew installed — version <version>". Failed ("blocked"):
    // "homebrew" when `brew --version` fails or prints nothing; "homebrew_not_writable" with an
    // excerpt of the check and the lines that tell the user how to give the folders back. A
    // check stopped at its limit without naming a folder passes, with
    // details["undetermined_checks"] = "homebrew_access". The file system is not used.
    SetupVerificationResult verify(const std::optional<SystemProfile>& profile,
                                   const ShellRunner& shell,
                                   const std::shared_ptr<FileSystemOperating>& fs) const override;
};

// The fix commands that Homebrew prints after its "not writable" header, when each is exactly
// `sudo chown -R $(whoami) <folders>` (or `accountName` in place of `$(whoami)`) or
// `chmod u+w <folders>`, every folder an absolute path of plain characters inside one of
// `prefixes`. Anything else there (another command, a folder outside Homebrew, a shell
// character) gives no commands at all. None without the header.
std::vector<std::string> homebrewAccessFixCommands(std::string_view checkText,
                                                   const std::vector<std::string>& prefixes,
                                                   std::string_view accountName);

} // namespace qrvn
