#pragma once
// The texts and the script of the Command Line Tools install (`installCommandLineTools` of
// `SetupRemediationRunner`). Several sentences here are read back by
// `CommandLineToolsFailure::classify`, so they are kept byte for byte, typographic apostrophes
// included. Pure; never fails.

#include <string>
#include <string_view>

namespace qrvn {

inline constexpr std::string_view kCommandLineToolsInstallMarker =
    "/tmp/.com.apple.dt.CommandLineTools.installondemand.in-progress";

// The password dialog's text when the tools are there and work, and only the developer
// directory is switched to them.
inline constexpr std::string_view kFixCommandLineToolsPrompt =
    "Enter your Mac password to fix which Command Line Tools your Mac uses.";
// The dialog's text when damaged tools are installed over.
inline constexpr std::string_view kReinstallCommandLineToolsPrompt =
    "Enter your Mac password to reinstall Apple's Command Line Tools.";

inline constexpr std::string_view kCheckingForCommandLineTools =
    "Checking with Apple for the Command Line Tools…";
inline constexpr std::string_view kInstallingCommandLineTools =
    "Installing Apple's Command Line Tools… macOS will ask once for your Mac password. The "
    "download usually takes 2 to 4 minutes and can take up to 10, so keep this window open.";
inline constexpr std::string_view kCommandLineToolsInstalled = "Command Line Tools installed.";
inline constexpr std::string_view kOldToolsFolderInTheWay =
    "The old tools folder needs removing first";
inline constexpr std::string_view kCommandLineToolsDidNotFinish =
    "The Command Line Tools didn’t finish installing. To install them yourself, paste "
    "xcode-select --install into a terminal and press Return.";
inline constexpr std::string_view kSoftwareUpdateListed = "Apple's software update listed:";
inline constexpr std::string_view kNoCommandLineToolsOffered =
    "Apple’s software update didn’t offer a Command Line Tools package. This can happen when the "
    "connection drops partway through. Try again, or download the tools directly from Apple "
    "instead.";
inline constexpr std::string_view kSoftwareUpdateServerUnreachable =
    "Your Mac couldn't reach Apple's update server. Check that you're online, then try again. "
    "School and work networks sometimes block this server. If you're on one, download the tools "
    "from Apple's website instead (the link below shows how).";
// Prefixes the reason when the install cannot start.
inline constexpr std::string_view kCouldNotStartInstall = "Couldn't start the install: ";

// The script run as root: installs the label with `softwareupdate`, removes the install
// marker, points the developer directory at the tools and exits 0 when the compiler is found
// afterwards, 3 when `softwareupdate` succeeded but the compiler is still missing, 1 otherwise.
// Seven lines joined by line feeds, no final one; the label reaches the shell single-quoted.
std::string commandLineToolsInstallScript(const std::string& label);

// The sentence for an install that lacked disk space, with the figure of the first
// "a total of <n> GB is required" in `output` (any case) when there is one.
std::string commandLineToolsDiskSpaceSentence(std::string_view output);

} // namespace qrvn
