#pragma once
// The snapshot of the Mac on which every later decision rests. A plain value, compared field by
// field. File and folder URLs are paths.

#include "configuration/Shell.h"
#include "probing/AITooling.h"
#include "probing/Architecture.h"
#include "probing/CommandLineToolsHealth.h"
#include "probing/MarkdownEditors.h"
#include "probing/ProbeBundle.h"
#include "probing/Terminals.h"
#include "probing/XcodeLicense.h"
#include "services/OperatingSystemVersion.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qrvn {

struct SystemProfile {
    Architecture architecture = Architecture::unknown;
    OperatingSystemVersion macosVersion;
    Shell shell;
    // The `brew` program found (its own location, not the prefix folder).
    std::optional<std::filesystem::path> homebrewPrefix;
    std::optional<std::filesystem::path> sdkmanRoot;
    std::optional<std::filesystem::path> miseExecutable;
    std::optional<std::filesystem::path> jenvRoot;
    std::optional<std::filesystem::path> asdfRoot;
    std::optional<std::filesystem::path> xcodeCommandLineToolsPath;
    ProbeBundle javaState;
    AITooling aiTooling;
    Terminals terminals;
    MarkdownEditors markdownEditors;
    bool isAdministrator = false;
    bool commandLineToolsDamaged = false;
    bool xcodeLicenseNeedsAcceptance = false;
    bool xcodeLicenseRefusedByCheck = false;
    std::optional<XcodeLicense::Evidence> xcodeLicenseEvidence;
    bool homebrewApp = false;
    std::optional<std::string> loginShellPath; // the trimmed path `shell` was derived from
    std::optional<std::filesystem::path> varnockExecutable;
    bool varnockHasOwnJDK = false;

    bool operator==(const SystemProfile&) const = default;

    bool hasVarnock() const { return varnockExecutable.has_value(); }
    // Varnock is installed and owns a JDK.
    bool varnockHasJDK() const;
    CommandLineToolsHealth commandLineToolsHealth() const;
    // Any developer footprint: version managers, Homebrew, AI tools, terminals, developer tools.
    bool hasDeveloperTooling() const;
    // Three or more releases before the newest macOS the product knows.
    bool isMacOSTooOld() const;
};

} // namespace qrvn
