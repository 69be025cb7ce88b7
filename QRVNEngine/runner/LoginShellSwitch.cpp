// Switching the account's login shell to zsh with chsh as root, then confirming the change in
// the account record, which can take a moment to show it.

#include "homebrew/PackageInstallHelpers.h"
#include "probing/XcodeLicense.h"
#include "runner/PrivilegedCommand.h"
#include "runner/SetupRemediationRunner.h"

#include <cmath>
#include <optional>

namespace qrvn {

namespace {

using Event = SetupRemediationRunner::Event;

constexpr const char* targetShell = "/bin/zsh";
constexpr const char* passwordPrompt = "Switching to zsh needs your Mac password.";
constexpr const char* failureText = "This app couldn't switch your account to zsh, so your "
                                    "terminal still uses bash. Setup will carry on.";
constexpr const char* successText = "Your account now uses zsh.";
// Re-reads of the account record after the first read, and the status when none shows zsh.
constexpr int rereadLimit = 5;
constexpr std::int32_t notConfirmedStatus = 3;
// The pause between reads when the runner holds none that can bound a wait.
constexpr double defaultRereadInterval = 1.0;

double boundedInterval(double seconds) {
    return std::isfinite(seconds) && seconds >= 0 ? seconds : defaultRereadInterval;
}

} // namespace

void SetupRemediationRunner::switchLoginShellToZsh(const Continuation& continuation,
                                                   CancellableProcess& step,
                                                   std::stop_token stop) const {
    auto failed = [&](std::int32_t code, bool withText) {
        if (withText)
            continuation.send(Event::output(failureText));
        continuation.send(Event::completed(code));
        continuation.finish();
    };
    const auto record = account ? account->currentAccount() : std::nullopt;
    if (!record || record->name.empty() || record->shell.empty())
        return failed(-1, true); // before any dialog
    if (step.isCanceled() || stop.stop_requested()) {
        continuation.send(Event::canceled()); // a cancelled step starts nothing
        continuation.finish();
        return;
    }

    std::optional<PrivilegedSession> session;
    try {
        session.emplace(PrivilegedExecutor{.fs = fs}.prepare(passwordPrompt));
    } catch (const std::exception&) {
        return failed(-1, true);
    }
    // The user name is one argument of chsh, never shell text.
    const auto run =
        runPrivilegedCommand(*process, {"/usr/bin/chsh", "-s", targetShell, record->name},
                             session->environment(), step, continuation);

    // Every ending cleans the session up before the stream ends.
    auto end = [&](std::vector<Event> last) {
        session.reset();
        continuation.sendAll(last);
        continuation.finish();
    };
    auto failure = [&](std::int32_t code) {
        // A typed password that sudo refused gets the screen's own help, not this text.
        if (XcodeLicense::passwordWasRejected(run.lowercasedOutput))
            return end({Event::completed(code)});
        end({Event::output(failureText), Event::completed(code)});
    };
    if (run.startFailure)
        return end({Event::output(failureText), Event::completed(-1)});
    if (step.isCanceled())
        return end({Event::canceled()});
    if (run.exitStatus != 0) {
        if (isPasswordFailure(run.lowercasedOutput))
            return end({Event::canceled()});
        return failure(run.exitStatus);
    }

    // The record can lag behind chsh: at most six reads, five pauses between them. A stop ends
    // a pause early; the record is then read once more.
    auto showsTarget = [&] {
        const auto reread = account->currentAccount();
        return reread && reread->shell == targetShell;
    };
    const Seconds interval(boundedInterval(shellRecordRereadInterval));
    int rereads = 0;
    bool confirmed = showsTarget();
    while (!confirmed && rereads < rereadLimit && !stop.stop_requested()) {
        pause(interval, stop);
        confirmed = showsTarget();
        if (!confirmed)
            ++rereads;
    }
    if (confirmed)
        return end({Event::output(successText), Event::completed(0)});
    failure(notConfirmedStatus);
}

} // namespace qrvn
