/*
 * Computes SHA-256 digests and runs macOS system tools as child processes, turning what they print
 * and how they exit into one verdict. The install runs and the signature check share a path: leave
 * early if the step is already canceled, start the tool with a fresh cancellation, attach that to
 * the step, then drain the event stream to its end. Only the drained summary is judged, so
 * cancellation, a failed start, a refused password and a plain error can be told apart. The digest
 * and signature functions return their findings and leave acting on them to the caller.
 */
#include "homebrew/PackageInstallHelpers.h"

#include "services/LiveProcessCancellation.h"
#include "services/PrivilegedExecutor.h"
#include "services/ProcessStops.h"
#include "services/TerminalCommandFile.h"
#include "support/PlatformError.h"
#include "support/Text.h"

#include <openssl/evp.h>

#include <array>
#include <deque>
#include <thread>

namespace qrvn {

namespace {

// Matched as substrings of lower-cased text, so a new entry must be lower case or it can never
// match.
constexpr std::array<std::string_view, 7> passwordFailurePhrases = {
    "a password is required",
    "sudo: a password is required",
    "user canceled",
    "sudo_askpass",
    "askpass",
    "authentication failed",
    "execution error: user canceled",
};

// The stop sequence's grace, as at every privileged run of the engine.
constexpr double installerGrace = 5.0;

// The high half of a byte comes first: 0xA7 gives 'a' (0xA7 >> 4 is 10) and then '7', so the text
// has two digits per byte, with leading zeros kept.
std::string hexText(const unsigned char* bytes, unsigned count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (unsigned i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

// One SHA-256 computation fed in pieces.
class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1)
            fail();
    }
    ~Sha256() { EVP_MD_CTX_free(context_); }
    // The destructor frees the context, so a copy would free the same pointer a second time.
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const std::uint8_t* bytes, std::size_t count) {
        // A zero count skips the OpenSSL call, so an empty span with a null data pointer is fine
        // and the result is the digest of empty input.
        if (count && EVP_DigestUpdate(context_, bytes, count) != 1)
            fail();
    }
    // Finalizing ends the computation: call it once, after the last `update`, because the context
    // takes no more data without a new init.
    std::string hexDigest() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        if (EVP_DigestFinal_ex(context_, digest, &length) != 1)
            fail();
        return hexText(digest, length);
    }

private:
    [[noreturn]] static void fail() {
        throw PlatformError(ENOMEM, "The download's checksum couldn't be computed.");
    }
    EVP_MD_CTX* context_;
};

// A text as an AppleScript string literal's contents.
std::string appleScriptEscaped(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // One pass over the original text, so an added backslash is not escaped again. For
        // example, a"b becomes a\"b, and a\b becomes a\\b.
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string installerStoppedText(std::string_view prefix, std::int32_t status) {
    return std::string(prefix) + std::to_string(status) + ".";
}

} // namespace

bool isPasswordFailure(std::string_view text) {
    for (auto phrase : passwordFailurePhrases)
        if (text.find(phrase) != std::string_view::npos)
            return true;
    return false;
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.hexDigest();
}

std::string sha256HexOfFile(const FileSystemOperating& fs, const std::filesystem::path& file) {
    Sha256 hash;
    // The pieces feed one running hash, so the digest does not depend on where the reader splits
    // the file.
    fs.readInPieces(
        file, [&](const std::uint8_t* bytes, std::size_t count) { hash.update(bytes, count); });
    return hash.hexDigest();
}

// The path is its own list element and goes in without shell quoting; quotes added here would
// become part of the file name. `-A` makes sudo get the password from its askpass program instead
// of a terminal.
std::vector<std::string> sudoInstallerArguments(const std::string& packagePath) {
    return {"-A", "/usr/sbin/installer", "-pkg", packagePath, "-target", "/"};
}

std::string adminPromptInstallScript(const std::string& packagePath, const std::string& prompt) {
    // Quoting for the shell has to come first, since AppleScript undoes its own escapes before the
    // shell sees the command. The path /tmp/a"b.pkg becomes '/tmp/a"b.pkg' here and
    // '/tmp/a\"b.pkg' in the finished script.
    const std::string command =
        "/usr/sbin/installer -pkg " + shellSingleQuoted(packagePath) + " -target /";
    return "do shell script \"" + appleScriptEscaped(command) +
           "\" with administrator privileges with prompt \"" + appleScriptEscaped(prompt) + "\"";
}

ProcessStreamSummary drainProcessStream(EventStream<ProcessStreamEvent>& stream,
                                        std::size_t outputLimit) {
    ProcessStreamSummary summary;
    std::deque<std::string> lines;
    std::size_t kept = 0;
    while (auto event = stream.next()) {
        if (auto line = event->as<ProcessStreamEvent::Line>()) {
            // Counted before the text is moved out, with one byte for the line feed added at the
            // end.
            kept += line->text.size() + 1;
            lines.push_back(std::move(line->text));
            // Drops the oldest lines but keeps the newest even when it alone exceeds the limit.
            // With a limit of 10 and three lines of 4 bytes, `kept` reaches 15, the first line
            // goes, and 10 remain.
            while (kept > outputLimit && lines.size() > 1) {
                kept -= lines.front().size() + 1;
                lines.pop_front();
            }
        } else if (auto exited = event->as<ProcessStreamEvent::Exited>()) {
            summary.exitStatus = exited->code;
        } else if (auto failure = event->as<ProcessStreamEvent::FailedToStart>()) {
            summary.startFailure = failure->message;
        }
    }
    summary.output.reserve(kept);
    for (const auto& line : lines) {
        summary.output += line;
        summary.output += '\n';
    }
    return summary;
}

std::ostream& operator<<(std::ostream& os, const PrivilegedInstallOutcome& outcome) {
    switch (outcome.kind) {
    case PrivilegedInstallOutcome::Kind::installed:
        return os << "installed";
    case PrivilegedInstallOutcome::Kind::canceled:
        return os << "canceled";
    case PrivilegedInstallOutcome::Kind::failed:
        return os << "failed(\"" << outcome.message << "\")";
    }
    return os;
}

PrivilegedInstallOutcome runInstallerWithAskpass(ProcessRunning& process,
                                                 std::shared_ptr<FileSystemOperating> fs,
                                                 const std::string& packagePath,
                                                 const std::string& prompt,
                                                 CancellableProcess& step) {
    if (step.isCanceled())
        return PrivilegedInstallOutcome::canceled();
    PrivilegedExecutor::PrivilegedSetup setup;
    try {
        setup = PrivilegedExecutor{.fs = std::move(fs)}.prepare(prompt);
    } catch (const std::exception& error) {
        return PrivilegedInstallOutcome::failed(std::string("Couldn't start the install: ") +
                                                error.what());
    }

    // The child gets this process's environment, with the password session's values replacing
    // inherited ones of the same name.
    Environment environment = currentEnvironment();
    for (const auto& [name, value] : setup.environment)
        environment[name] = value;

    auto cancellation = LiveProcessCancellation::make(installerGrace, ProcessStops::shared());
    auto stream = process.streamLines("/usr/bin/sudo", sudoInstallerArguments(packagePath),
                                      environment, cancellation);
    step.attach(cancellation);
    const auto summary = drainProcessStream(stream);

    // The order of the tests decides the outcome. A failed start comes first, as there is no exit
    // status to judge; a canceled step comes before the status, so that stopping the installer is
    // not shown as an error. Password phrases count only with a non-zero status, so a successful
    // install that happens to print one stays installed.
    PrivilegedInstallOutcome outcome = PrivilegedInstallOutcome::installed();
    if (summary.startFailure) {
        outcome = PrivilegedInstallOutcome::failed("Couldn't ask for your Mac password: " +
                                                   *summary.startFailure);
    } else if (step.isCanceled()) {
        outcome = PrivilegedInstallOutcome::canceled();
    } else if (summary.exitStatus != 0 && isPasswordFailure(lowercased(summary.output))) {
        outcome = PrivilegedInstallOutcome::canceled();
    } else if (summary.exitStatus != 0) {
        const auto text = trimmed(summary.output);
        outcome = PrivilegedInstallOutcome::failed(
            text.empty()
                ? installerStoppedText("The installer stopped with error code ", summary.exitStatus)
                : text);
    }
    // Reached after success, cancellation and failure alike, and only once the stream has ended,
    // so the password session outlasts the run that uses it.
    if (setup.cleanup)
        setup.cleanup();
    return outcome;
}

PrivilegedInstallOutcome runInstallerWithAdminPrompt(ProcessRunning& process,
                                                     const std::string& packagePath,
                                                     const std::string& prompt,
                                                     CancellableProcess& step) {
    if (step.isCanceled())
        return PrivilegedInstallOutcome::canceled();
    auto cancellation = LiveProcessCancellation::make(installerGrace, ProcessStops::shared());
    auto stream = process.streamLines("/usr/bin/osascript",
                                      {"-e", adminPromptInstallScript(packagePath, prompt)},
                                      std::nullopt, cancellation);
    step.attach(cancellation);
    const auto summary = drainProcessStream(stream);

    if (summary.startFailure)
        return PrivilegedInstallOutcome::failed("Couldn't show the password box: " +
                                                *summary.startFailure);
    if (step.isCanceled())
        return PrivilegedInstallOutcome::canceled();
    if (summary.exitStatus != 0) {
        const auto text = trimmed(summary.output);
        // -128 is AppleScript's error number for a user cancellation, and it is tested as well as
        // the English wording because the message text can differ by system language.
        if (contains(text, "(-128)") || contains(lowercased(text), "user canceled"))
            return PrivilegedInstallOutcome::canceled();
        if (!text.empty())
            return PrivilegedInstallOutcome::failed(text);
        return PrivilegedInstallOutcome::failed(
            installerStoppedText("The password box closed with error code ", summary.exitStatus));
    }
    return PrivilegedInstallOutcome::installed();
}

std::string packageArchitectureWord(Architecture architecture) {
    return architecture == Architecture::intel ? "x64" : "aarch64";
}

bool showsDeveloperIDInstaller(std::string_view pkgutilOutput, const std::string& team) {
    if (team.empty())
        return false;
    for (const auto& line : splitLines(pkgutilOutput)) {
        const auto text = trimmed(line);
        if (!hasPrefix(text, "1. "))
            continue;
        // The signing certificate: "1. Developer ID Installer: <name> (<team>)".
        const auto certificate = trimmed(std::string_view(text).substr(3));
        // The first line starting with "1. " settles the answer, so later certificates cannot make
        // up for a wrong one. For team "ABCDE12345", "1. Developer ID Installer: Example
        // (ABCDE12345)" passes; the same team elsewhere in the name does not, because the
        // bracketed team must end the line.
        return hasPrefix(certificate, "Developer ID Installer: ") &&
               hasSuffix(certificate, " (" + team + ")");
    }
    return false;
}

bool hasDeveloperIDInstallerSignature(ProcessRunning& process, const std::string& packagePath,
                                      const std::string& team, CancellableProcess& step,
                                      const std::shared_ptr<Clock>& clock) {
    if (step.isCanceled())
        return false;
    auto cancellation = LiveProcessCancellation::make(installerGrace, ProcessStops::shared());
    auto stream = process.streamLines("/usr/sbin/pkgutil", {"--check-signature", packagePath},
                                      std::nullopt, cancellation);
    step.attach(cancellation);
    // Runs beside the drain, which blocks until the stream ends. The lambda holds its own copies
    // of the cancellation and the clock, and cancels only if the sleep reports true.
    std::jthread timer([cancellation, clock](std::stop_token stop) {
        if (clock->sleepFor(Seconds(packageSignatureCheckLimit), stop))
            cancellation->cancel();
    });
    const auto summary = drainProcessStream(stream, packageSignatureOutputLimit);
    // Asks the timer to give up its wait once the tool is done; the `jthread` destructor then
    // joins it, so the thread does not outlive this call.
    timer.request_stop();
    return !summary.startFailure && summary.exitStatus == 0 &&
           showsDeveloperIDInstaller(summary.output, team);
}

} // namespace qrvn
