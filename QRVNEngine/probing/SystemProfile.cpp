/*
 * Answers questions about a finished snapshot from its fields alone, without probing the Mac
 * again.
 */
#include "probing/SystemProfile.h"

#include "probing/JavaProfile.h"

#include <algorithm>
#include <array>

namespace qrvn {

bool SystemProfile::varnockHasJDK() const {
    if (!varnockExecutable)
        return false;
    // A JDK folder already found settles it. Otherwise the general Java diagnosis decides, and
    // just the three cases below count as having one.
    if (varnockHasOwnJDK)
        return true;
    const Diagnosis diagnosis = JavaProfile().diagnose(javaState);
    return diagnosis.as<Diagnosis::D2_HomeUnsetCase>() ||
           diagnosis.as<Diagnosis::D3_LegacyOnlyCase>() ||
           diagnosis.as<Diagnosis::D4_ModernHomeSetCase>();
}

CommandLineToolsHealth SystemProfile::commandLineToolsHealth() const {
    // The path is tested first, so the damaged flag means nothing while no tools are found.
    if (!xcodeCommandLineToolsPath)
        return CommandLineToolsHealth::absent;
    return commandLineToolsDamaged ? CommandLineToolsHealth::damaged
                                   : CommandLineToolsHealth::healthy;
}

bool SystemProfile::hasDeveloperTooling() const {
    if (homebrewPrefix || sdkmanRoot || miseExecutable || jenvRoot || asdfRoot || varnockExecutable)
        return true;
    const auto& a = aiTooling;
    if (a.claudeCodeDesktop || a.cursor || a.chatgptDesktop || a.vsCode || a.devin || a.kiro ||
        a.antigravity || a.zed || a.replit || a.warpApp || a.intellij || a.claudeCodeCLI ||
        a.codexCLI || a.aider)
        return true;
    if (!terminals.presentIDs().empty())
        return true;
    return xcodeCommandLineToolsPath.has_value();
}

bool SystemProfile::isMacOSTooOld() const {
    // Releases are counted by position because the numbering jumps from 15 to 26. macOS 14 is
    // three places before 27 and too old; 15 is two places before it and is not. A new release
    // must be added to the list and to the search for the newest.
    static constexpr std::array<int, 7> releases{11, 12, 13, 14, 15, 26, 27};
    const auto newest = std::find(releases.begin(), releases.end(), 27);
    const auto current = std::find(releases.begin(), releases.end(), macosVersion.majorVersion);
    // A version missing from the list, such as 28, is not called too old.
    if (current == releases.end())
        return false;
    return newest - current >= 3;
}

} // namespace qrvn
