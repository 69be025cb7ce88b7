#pragma once
// What the privileged installs share: the test of a privileged command's output for a password
// that was not given, the SHA-256 text of a downloaded installer package, and the two ways of
// running the macOS package installer on a package with administrator rights: `sudo -A`, which
// asks for the password through the engine's dialog, and the system's administrator prompt of
// `osascript`. Each run ends in one `PrivilegedInstallOutcome`; the run functions never throw.

#include "probing/Architecture.h"
#include "services/CancellableProcess.h"
#include "services/FileSystemOperating.h"
#include "services/ProcessRunning.h"
#include "support/Clock.h"
#include "support/EventStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

// True when the text names a password that was not given: the dialog dismissed, the password
// refused, no password program. Case-sensitive: callers pass the output lower-cased.
bool isPasswordFailure(std::string_view text);

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::span<const std::uint8_t> bytes);
// The same over a file's contents, read piece by piece (a package may be far larger than what
// the engine reads into memory). Throws PlatformError when the file cannot be read.
std::string sha256HexOfFile(const FileSystemOperating& fs, const std::filesystem::path& file);

// "-A", "/usr/sbin/installer", "-pkg", the package path, "-target", "/": the arguments of
// "/usr/bin/sudo" for the askpass form.
std::vector<std::string> sudoInstallerArguments(const std::string& packagePath);

// The AppleScript of the administrator-prompt form, run as "/usr/bin/osascript -e <script>":
// `do shell script "<command>" with administrator privileges with prompt "<prompt>"`. The
// package path is single-quoted for the shell inside the command, so that nothing in it ($,
// backquotes, quotes) is read by the shell, before the command and the prompt are escaped as
// AppleScript string literals (each backslash doubled, then each double quote escaped).
std::string adminPromptInstallScript(const std::string& packagePath, const std::string& prompt);

// What a process line stream brought.
struct ProcessStreamSummary {
    // Every line followed by "\n", in order; of a long output only its last lines, about
    // `installerOutputLimit` bytes (a failing installer says why at the end).
    std::string output;
    std::int32_t exitStatus = 0;             // of the last `exited`; 0 when none came
    std::optional<std::string> startFailure; // of the last `failedToStart`
    bool operator==(const ProcessStreamSummary&) const = default;
};

inline constexpr std::size_t installerOutputLimit = std::size_t{1} << 20;

// Reads the stream to its end.
ProcessStreamSummary drainProcessStream(EventStream<ProcessStreamEvent>& stream,
                                        std::size_t outputLimit = installerOutputLimit);

struct PrivilegedInstallOutcome {
    enum class Kind { installed, canceled, failed };
    Kind kind = Kind::installed;
    std::string message; // for `failed`: a sentence for the user

    static PrivilegedInstallOutcome installed() { return {Kind::installed, {}}; }
    static PrivilegedInstallOutcome canceled() { return {Kind::canceled, {}}; }
    static PrivilegedInstallOutcome failed(std::string message) {
        return {Kind::failed, std::move(message)};
    }
    bool operator==(const PrivilegedInstallOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PrivilegedInstallOutcome& outcome);

// Runs "/usr/bin/sudo -A /usr/sbin/installer -pkg <package> -target /" with a password session
// of `PrivilegedExecutor` over `fs` (its dialog showing `prompt`), attached to `step` so that
// cancelling the step stops the installer and what it started. The session is cleaned up
// whatever the outcome. A step cancelled before the start starts nothing. The run has no time
// limit of its own: the step's reader stops it.
PrivilegedInstallOutcome runInstallerWithAskpass(ProcessRunning& process,
                                                 std::shared_ptr<FileSystemOperating> fs,
                                                 const std::string& packagePath,
                                                 const std::string& prompt,
                                                 CancellableProcess& step);

// Runs the installer through the system's administrator prompt (`adminPromptInstallScript`),
// for accounts that are not administrators; attached to `step` as above.
PrivilegedInstallOutcome runInstallerWithAdminPrompt(ProcessRunning& process,
                                                     const std::string& packagePath,
                                                     const std::string& prompt,
                                                     CancellableProcess& step);

// Adoptium's word for the processor, in the look-up and the package's file name: "aarch64" for
// Apple silicon (and an unknown one, since the product runs on Apple silicon only), "x64" for
// Intel.
std::string packageArchitectureWord(Architecture architecture);

// Whether `pkgutil --check-signature` output shows a package signed with a Developer ID
// Installer certificate of `team` (the first certificate of its chain). Never for an empty team.
bool showsDeveloperIDInstaller(std::string_view pkgutilOutput, const std::string& team);

// How long `pkgutil --check-signature` may run, in seconds, and how much of its output is
// kept (it prints a few lines).
inline constexpr double packageSignatureCheckLimit = 60;
inline constexpr std::size_t packageSignatureOutputLimit = 64 * 1024;

// Runs "/usr/sbin/pkgutil --check-signature <package>", attached to `step` and stopped after
// `packageSignatureCheckLimit` on `clock`. True only when it ends with status 0 and shows the
// Developer ID Installer signature of `team`; a check that cannot start, fails, is stopped or
// shows anything else counts as unsigned. Never throws. Every installer-package install runs it
// after the digest matched and before the installer.
bool hasDeveloperIDInstallerSignature(ProcessRunning& process, const std::string& packagePath,
                                      const std::string& team, CancellableProcess& step,
                                      const std::shared_ptr<Clock>& clock);

} // namespace qrvn
