// Apple's Command Line Tools: the health check and the install (or reinstall) through
// Software Update, run as root with the password dialog.

#include "runner/CommandLineToolsRemedy.h"

#include "homebrew/PackageInstallHelpers.h"
#include "model/CommandLineToolsFailure.h"
#include "probing/NetworkReadinessProbe.h"
#include "probing/XcodeCLTProbe.h"
#include "runner/SetupRemediationRunner.h"
#include "services/LiveProcessCancellation.h"
#include "services/PrivilegedExecutor.h"
#include "services/ProcessStops.h"
#include "services/ProcessTimeout.h"
#include "services/TerminalCommandFile.h"
#include "support/Regex.h"
#include "support/Text.h"

#include <deque>

namespace qrvn {

namespace {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Continuation = Runner::Continuation;

constexpr double kHealthCheckSeconds = 15;
constexpr std::int64_t kCatalogSampleBytes = 1024;
constexpr std::size_t kListingExcerptCharacters = 700;
// The grace of the stop sequence, as at every privileged run of the engine.
constexpr double kInstallGrace = 5.0;

// Matched without regard to case. "a total of 12.5 GB is required" gives "12.5" as group 1, and
// "12,5GB" gives "12,5": the space is optional and the decimal mark is kept as printed.
constexpr std::string_view kDiskSpacePattern = "a total of ([0-9]+(?:[.,][0-9]+)?) ?GB is required";

// What the root install printed, as the rules that judge it need it: the flags of whole
// phrases, the first disk figure, and the output's last lines (a password refusal is said at
// the end), at most `installerOutputLimit` bytes.
class InstallOutput {
public:
    // The flags only ever turn on, so a phrase seen early still counts after its line has been
    // dropped from the tail.
    void add(const std::string& line) {
        const auto lower = lowercased(line);
        sawNotEnoughDiskSpace =
            sawNotEnoughDiskSpace || contains(lower, "not enough free disk space");
        sawErrorDownloading = sawErrorDownloading || contains(lower, "error downloading");
        // The figure never spans lines, so the first line holding it gives the first match.
        if (!diskFigureLine && contains(lower, "total of") && figure().isValid() &&
            figure().containsMatch(line))
            diskFigureLine = line;
        // The extra one stands for the newline that lowercasedTail puts after each line, so kept_
        // equals the length of the text it returns.
        kept_ += lower.size() + 1;
        tail_.push_back(lower);
        // Drops the oldest lines first. With a limit of 10, three lines of 4 characters count 15,
        // so one goes and 10 remain. The newest line stays even when it alone is over the limit.
        while (kept_ > installerOutputLimit && tail_.size() > 1) {
            kept_ -= tail_.front().size() + 1;
            tail_.pop_front();
        }
    }
    std::string lowercasedTail() const {
        std::string text;
        text.reserve(kept_);
        for (const auto& line : tail_) {
            text += line;
            text += '\n';
        }
        return text;
    }

    bool sawNotEnoughDiskSpace = false;
    bool sawErrorDownloading = false;
    std::optional<std::string> diskFigureLine;

    // Built once, on first use, and shared with commandLineToolsDiskSpaceSentence. Both users ask
    // isValid before matching.
    static const Regex& figure() {
        static const Regex pattern(kDiskSpacePattern, Regex::caseInsensitive);
        return pattern;
    }

private:
    std::deque<std::string> tail_;
    std::size_t kept_ = 0;
};

// Runs a short helper program with the user's rights; a failure to start it is ignored.
void runIgnoringFailure(ProcessRunning& process, const std::string& executable,
                        const std::vector<std::string>& arguments) {
    // The result is dropped as well, so a helper that starts but exits with an error goes
    // unnoticed too.
    try {
        process.run(executable, arguments);
    } catch (const std::exception&) {
    }
}

} // namespace

// The exit code tells the caller what happened: 0 when the clang check passes, even if
// softwareupdate reported an error; 3 when softwareupdate reported success but the check fails; 1
// when both failed. SU_EXIT has to be saved straight after softwareupdate, since the next command
// overwrites $?. The label is quoted because it becomes part of a shell command run as root.
std::string commandLineToolsInstallScript(const std::string& label) {
    const std::string marker(kCommandLineToolsInstallMarker);
    const std::string tools(kCommandLineToolsFolder);
    return "/usr/sbin/softwareupdate -i " + shellSingleQuoted(label) + " --verbose\n" +
           "SU_EXIT=$?\n" + "/bin/rm -f " + marker + "\n" + "/usr/bin/xcode-select --switch " +
           tools + " 2>/dev/null || true\n" + "if " + commandLineToolsClangCheck() +
           "; then exit 0; fi\n" + "if [ \"$SU_EXIT\" -eq 0 ]; then exit 3; fi\n" + "exit 1";
}

// Text holding "a total of 12.5 GB is required" puts "12.5 GB" into the sentence. Text without a
// figure gets the general wording, so a caller that found no such line can still call this.
std::string commandLineToolsDiskSpaceSentence(std::string_view output) {
    const Regex& figure = InstallOutput::figure();
    if (figure.isValid())
        if (const auto match = figure.firstMatch(output))
            if (const auto gigabytes = match->group(1))
                return "Apple's installer needs " + std::string(*gigabytes) +
                       " GB of free space to install the Command Line Tools, and this Mac "
                       "doesn't have that much free. Free up some space, then try again.";
    return "Apple's installer needs more free disk space to install the Command Line Tools. Free "
           "up some space, then try again.";
}

CommandLineToolsHealth Runner::checkCommandLineToolsHealth() const {
    const std::string tools(kCommandLineToolsFolder);
    if (!fs->fileExists(tools))
        return CommandLineToolsHealth::absent;
    auto environment = currentEnvironment();
    // Points xcrun at the Command Line Tools folder, so that clang is looked up there and not in
    // whichever developer folder is currently selected.
    environment["DEVELOPER_DIR"] = tools;
    const auto check = runProcessWithTimeout(*process, "/usr/bin/xcrun", {"--find", "clang"},
                                             environment, kHealthCheckSeconds, clock);
    if (check.finished && check.status != 0)
        // A licence that waits for acceptance stops the look-up, not the tools.
        return contains(lowercased(check.output), "license") ? CommandLineToolsHealth::healthy
                                                             : CommandLineToolsHealth::damaged;
    // A check that ran out of time also lands here. Only a finished check with a non-zero status
    // can report damage, so a slow Mac isn't made to reinstall its tools.
    return CommandLineToolsHealth::healthy;
}

// Runs in the caller's thread of control from health check to last event. Its stages are the
// check, the marker, the listing, the password session and the root install, with a look for
// cancellation between them. Before the session exists an ending goes through `end`; afterwards it
// must go through `finishWith`, or the cleanup is skipped.
void Runner::installCommandLineTools(const std::string& handedPrompt,
                                     const Continuation& continuation,
                                     const std::shared_ptr<CancellableProcess>& step,
                                     std::stop_token stop) const {
    // A cancel can arrive through the step or through the stop token, so both are asked each time.
    const auto stopped = [&] { return step->isCanceled() || stop.stop_requested(); };
    const auto end = [&](Event last) {
        continuation.send(std::move(last));
        continuation.finish();
    };
    const auto say = [&](std::string_view line) {
        continuation.send(Event::output(std::string(line)));
    };

    const auto health = checkCommandLineToolsHealth();
    if (stopped())
        return end(Event::canceled());
    // Healthy tools need no install: switchDeveloperDirectory takes over the continuation, and
    // nothing more is sent from here.
    if (health == CommandLineToolsHealth::healthy)
        return switchDeveloperDirectory(std::string(kFixCommandLineToolsPrompt), *step,
                                        continuation);
    // Kept for the whole run, because the install changes what a second check would find. It picks
    // the prompt, the clt_path value and the meaning of exit code 3.
    const bool toolsWereAbsent = health == CommandLineToolsHealth::absent;
    const std::string prompt =
        toolsWereAbsent ? handedPrompt : std::string(kReinstallCommandLineToolsPrompt);

    say(kCheckingForCommandLineTools);
    const std::string marker(kCommandLineToolsInstallMarker);
    if (stopped())
        return end(Event::canceled());
    runIgnoringFailure(*process, "/usr/bin/touch", {marker});
    // The listing runs attached to the step, so a cancel stops it; a cancelled step lists no
    // more.
    auto list = listSoftwareUpdates(*step);
    // At most one second try, made only when the first listing gave no label. Its result replaces
    // the first, so the excerpt shown below comes from the last listing.
    if (!list.label && !stopped())
        list = listSoftwareUpdates(*step);
    if (stopped())
        return end(Event::canceled());

    if (!list.label) {
        say(kSoftwareUpdateListed);
        say(softwareUpdateListingExcerpt(list.listing, kListingExcerptCharacters));
        // An offered macOS update is explanation enough, so the server is sampled only when there
        // is none.
        if (const auto update = offeredMacOSUpdate(list.listing)) {
            say(macOSUpdateRequiredText(*update));
        } else {
            const auto sample = NetworkReadinessProbe{http}.sampleEndpoint(
                CommandLineToolsFailure::softwareUpdateCatalogURL(), kCatalogSampleBytes,
                softwareUpdateCatalogSampleSeconds);
            using Sample = NetworkReadinessProbe::EndpointSample;
            // Any response counts as reachable, with or without a measured throughput; the user
            // then reads that no tools are offered, not that the server is unreachable.
            const bool answered = sample.as<Sample::Throughput>() || sample.as<Sample::Responded>();
            say(answered ? kNoCommandLineToolsOffered : kSoftwareUpdateServerUnreachable);
        }
        if (stopped())
            return end(Event::canceled());
        // The install script, which otherwise removes the marker, never runs on this path.
        runIgnoringFailure(*process, "/bin/rm", {"-f", marker});
        return end(Event::completed(1));
    }

    say("Found: " + *list.label);
    PrivilegedExecutor::PrivilegedSetup session;
    try {
        session = PrivilegedExecutor{.fs = fs}.prepare(prompt);
    } catch (const std::exception& error) {
        say(std::string(kCouldNotStartInstall) + error.what());
        // `prepare` threw, so there is no session to clean up and plain `end` is enough.
        return end(Event::completed(-1));
    }
    // From here on the session is cleaned up before the last event, whatever the ending.
    const auto finishWith = [&](Event last) {
        if (session.cleanup)
            session.cleanup();
        end(std::move(last));
    };
    // The session's variables replace inherited ones of the same name. They have to reach sudo,
    // whose -A option gets the password through a helper program instead of the terminal.
    auto environment = currentEnvironment();
    for (const auto& [name, value] : session.environment)
        environment[name] = value;

    say(kInstallingCommandLineTools);
    if (stopped())
        return finishWith(Event::canceled());
    auto cancellation = LiveProcessCancellation::make(kInstallGrace, ProcessStops::shared());
    auto lines = process->streamLines(
        "/usr/bin/sudo", {"-A", "/bin/bash", "-c", commandLineToolsInstallScript(*list.label)},
        environment, cancellation);
    // Attached before the first line is read: a step already cancelled stops it at once.
    step->attach(cancellation);

    InstallOutput output;
    // Remains -1 if the stream ends without an exit event, which is then treated as a failure.
    std::int32_t exitStatus = -1;
    while (auto event = lines.next()) {
        if (auto* line = event->as<ProcessStreamEvent::Line>()) {
            output.add(line->text);
            say(line->text);
        } else if (const auto* exited = event->as<ProcessStreamEvent::Exited>()) {
            exitStatus = exited->code;
        } else if (const auto* failed = event->as<ProcessStreamEvent::FailedToStart>()) {
            say(std::string(kCouldNotStartInstall) + failed->message);
            return finishWith(Event::completed(-1));
        }
    }

    // Judged before the other outcomes, so a cancelled run isn't reported as a failed install. A
    // refused password also counts as a cancellation, but only with a non-zero status: similar
    // words in the output of a successful run change nothing.
    if (stopped() || (exitStatus != 0 && isPasswordFailure(output.lowercasedTail())))
        return finishWith(Event::canceled());
    // By the script's rule, 0 means that the clang check passed, so success doesn't rest on
    // softwareupdate's own status.
    if (exitStatus == 0) {
        say(kCommandLineToolsInstalled);
        continuation.send(Event::completionField(
            "clt_path", toolsWereAbsent ? "install" : "reinstall_over_damaged"));
        return finishWith(Event::completed(0));
    }
    // Comes before the tests on the exit code: a lack of space is named as the cause whether the
    // script ended with 1 or 3.
    if (output.sawNotEnoughDiskSpace) {
        say(commandLineToolsDiskSpaceSentence(output.diskFigureLine.value_or("")));
        return finishWith(Event::completed(1));
    }
    // Code 3 points at the old folder only if there was one and no download error was printed.
    // With absent tools the same code falls through to the general message.
    if (exitStatus == 3 && !output.sawErrorDownloading && !toolsWereAbsent) {
        say(kOldToolsFolderInTheWay);
        return finishWith(Event::completed(3));
    }
    say(kCommandLineToolsDidNotFinish);
    // Status 3 after a download error is reported as 1, so it isn't taken for the old-folder case
    // above. Other statuses pass unchanged: 1 stays 1, and 3 with absent tools and no download
    // error stays 3.
    finishWith(Event::completed(exitStatus == 3 && output.sawErrorDownloading ? 1 : exitStatus));
}

} // namespace qrvn
