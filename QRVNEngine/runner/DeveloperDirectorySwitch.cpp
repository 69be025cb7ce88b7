// The developer directory switch: healthy Command Line Tools that the system does not use are
// made the active developer folder, as root, and the setting is read back.

#include "homebrew/PackageInstallHelpers.h"
#include "runner/PrivilegedCommand.h"
#include "runner/SetupRemediationRunner.h"

#include <optional>

namespace qrvn {

namespace {

using Event = SetupRemediationRunner::Event;

constexpr const char* toolsFolder = "/Library/Developer/CommandLineTools";
constexpr const char* failurePrefix = "Couldn't change the developer tools setting: ";

} // namespace

void SetupRemediationRunner::switchDeveloperDirectory(const std::string& prompt,
                                                      CancellableProcess& step,
                                                      const Continuation& continuation) const {
    auto end = [&](std::optional<Event> last) {
        if (last)
            continuation.send(std::move(*last));
        continuation.finish();
    };
    if (step.isCanceled())
        return end(Event::canceled()); // a cancelled step starts nothing

    std::optional<PrivilegedSession> session;
    try {
        session.emplace(PrivilegedExecutor{.fs = fs}.prepare(prompt));
    } catch (const std::exception& error) {
        continuation.send(Event::output(failurePrefix + std::string(error.what())));
        return end(Event::completed(-1));
    }

    continuation.send(Event::output(
        std::string("Pointing macOS at the Command Line Tools (xcode-select --switch ") +
        toolsFolder + ")…"));
    const auto run =
        runPrivilegedCommand(*process, {"/usr/bin/xcode-select", "--switch", toolsFolder},
                             session->environment(), step, continuation);

    std::vector<Event> last;
    if (run.startFailure) {
        last = {Event::output(failurePrefix + *run.startFailure), Event::completed(-1)};
    } else if (step.isCanceled() ||
               (run.exitStatus != 0 && isPasswordFailure(run.lowercasedOutput))) {
        last = {Event::canceled()};
    } else if (run.exitStatus != 0) {
        last = {Event::completed(run.exitStatus)}; // sudo's or xcode-select's own lines said why
    } else if (readSelectedDeveloperFolder(*process) == toolsFolder) {
        // Only the folder itself: a trailing "/" or another folder is not the switch asked for.
        last = {Event::completionField("clt_path", "switch_only"), Event::completed(0)};
    } else {
        last = {Event::completed(1)};
    }
    // The session goes before the stream ends: a reader that saw the end finds nothing left.
    session.reset();
    continuation.sendAll(last);
    continuation.finish();
}

} // namespace qrvn
