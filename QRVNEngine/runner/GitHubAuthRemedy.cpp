// The GitHub sign-in remedy: gh's browser sign-in with a one-time device code, then Git's
// credentials from gh. gh's own exit status is never trusted: "gh auth status" decides.

#include "runner/SetupRemediationRunner.h"

#include "runner/ReadingDeadline.h"
#include "services/LiveProcessCancellation.h"
#include "services/ProcessStops.h"
#include "services/TerminalCommandFile.h"
#include "support/Regex.h"
#include "support/Text.h"

namespace qrvn {

namespace {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Continuation = Runner::Continuation;

// GitHub's one-time codes last 15 minutes; the sign-in waits a little longer for gh to end.
constexpr Seconds kSignInLimit{1200};

// Every character of the host but letters and digits taken literally.
std::string literalPattern(std::string_view text) {
    std::string pattern;
    for (const char c : text) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// The host as a word of the command line: a plain host name as it is, anything else quoted.
std::string hostArgument(const std::string& host) {
    const bool plain = !host.empty() && host.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                               "0123456789.-") == std::string::npos;
    return plain ? host : shellSingleQuoted(host);
}

// What the sign-in reads from gh's lines: the one-time code, from a line that mentions a code,
// and the device page, which is opened once, with the code known by then.
class DeviceFlowReader {
public:
    explicit DeviceFlowReader(const std::string& host)
        : devicePage_("https://" + literalPattern(host) + "/login/device") {}

    // The page to open for this line, with the code, at most once per sign-in.
    std::optional<Event> take(const std::string& line) {
        static const Regex deviceCode("[A-Z0-9]{4}-[A-Z0-9]{4}");
        if (!code_ && lowercased(line).find("code") != std::string::npos)
            if (auto match = deviceCode.firstMatch(line))
                code_ = match->text();
        if (opened_)
            return std::nullopt;
        const auto page = devicePage_.firstMatch(line);
        if (!page)
            return std::nullopt;
        opened_ = true;
        return Event::openBrowser(page->text(), code_);
    }

private:
    Regex devicePage_;
    std::optional<std::string> code_;
    bool opened_ = false;
};

} // namespace

void Runner::signInToGitHub(const Continuation& continuation, std::stop_token stop) const {
    const auto& out = continuation;
    out.send(Event::output("Starting GitHub sign-in…"));
    if (!stop.stop_requested()) {
        auto lines = process->streamLines(
            "/bin/zsh",
            {"-lc", "gh auth login --web --git-protocol https --hostname " +
                        hostArgument(githubHost) + " --skip-ssh-key"},
            currentEnvironment(), LiveProcessCancellation::make(5.0, ProcessStops::shared()));
        // Ending the reading ends the line stream, whose end stops gh and its tree.
        std::stop_callback onStop(stop, [&lines] { lines.cancel(); });
        // Past the limit the reading ends too; the status check then tells how far it got.
        ReadingDeadline deadline(clock, kSignInLimit, [&lines] { lines.cancel(); });
        DeviceFlowReader reader(githubHost);
        while (auto event = lines.next()) {
            if (const auto* line = event->as<ProcessStreamEvent::Line>()) {
                out.send(Event::output(line->text));
                if (auto browser = reader.take(line->text))
                    out.send(std::move(*browser));
            } else if (const auto* failed = event->as<ProcessStreamEvent::FailedToStart>()) {
                out.send(Event::output("Couldn't start: " + failed->message));
            }
        }
    }
    if (stop.stop_requested()) {
        out.send(Event::canceled());
        out.finish();
        return;
    }

    // Whatever gh's sign-in ended with, only the status check tells whether it worked.
    if (streamLoginShellCommand("gh auth status >/dev/null 2>&1", out, stop) != 0) {
        if (stop.stop_requested()) {
            out.send(Event::canceled());
        } else {
            out.send(Event::output("GitHub sign-in isn't finished. To finish later, type gh auth "
                                   "login in a terminal."));
            out.send(Event::completed(1));
        }
        out.finish();
        return;
    }
    streamLoginShellCommand("gh auth setup-git", out, stop);
    out.send(Event::output(
        "Signed in to GitHub. Git won't ask for a password when you send your work to GitHub."));
    out.send(Event::completed(0));
    out.finish();
}

} // namespace qrvn
