#pragma once
// Apple's developer tools for the machine profile: the developer directory that the system has
// selected, whether the stand-alone Command Line Tools in it work, and whether an installed Xcode
// still waits for its licence. Never fails: whatever goes wrong yields `Result::absent()` or a
// partial answer. The licence evidence read is also left in the shared evidence record.

#include "probing/CommandLineToolsHealth.h"
#include "probing/XcodeLicense.h"
#include "services/FileSystemOperating.h"
#include "services/ShellRunner.h"
#include "support/Clock.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace qrvn {

inline constexpr std::string_view kCommandLineToolsFolder = "/Library/Developer/CommandLineTools";

// A shell condition whose status is 0 exactly when the stand-alone tools can find `clang`.
const std::string& commandLineToolsClangCheck();

struct XcodeCLTProbe {
    struct Result {
        std::optional<std::filesystem::path> path; // what `xcode-select -p` printed
        CommandLineToolsHealth health = CommandLineToolsHealth::absent;
        bool xcodeLicenseNeedsAcceptance = false;
        bool xcodeLicenseRefusedByCheck = false; // the check answered "not accepted"
        // Absent when the directory is not inside an app bundle.
        std::optional<XcodeLicense::Evidence> xcodeLicenseEvidence;

        bool operator==(const Result&) const = default;

        // No developer directory: no path, `absent`, both flags false, no evidence.
        static const Result& absent();
    };

    static constexpr double compilerLookupTimeout = 15.0;

    ShellRunner shell;                       // its process runner runs the programs
    std::shared_ptr<FileSystemOperating> fs; // existence checks and Xcode's files
    double licenseCheckTimeout = 10.0;       // seconds
    // Receives the evidence read; the machine profiler passes
    // XcodeLicense::EvidenceRecord::shared().
    std::shared_ptr<XcodeLicense::EvidenceRecord> licenseEvidence;
    std::shared_ptr<Clock> clock = Clock::system(); // the time limits of the two checks

    Result probe() const;

private:
    Result probeSelectedDirectory() const;
};

std::ostream& operator<<(std::ostream& os, const XcodeCLTProbe::Result& result);

} // namespace qrvn
