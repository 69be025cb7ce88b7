// One `brew … --cask` command of an install, the wait for a lock that another `brew` holds, and
// the termination handler of the install streams.
#include "homebrew/BrewCommandRun.h"
#include "homebrew/BrewRunner.h"

#include "model/HomebrewFailure.h"
#include "support/Text.h"

#include <chrono>
#include <exception>

namespace qrvn {

namespace {

using Event = BrewRunner::Event;

bool showsLockContention(const BrewCommandResult& result) {
    // The status counts as well as the text: a command that succeeded is not run again just
    // because its output mentions a lock.
    return result.exitStatus != 0 && isLoweredBrewLockContention(result.lowercasedOutput);
}

// A lock file's name, as found in Homebrew's locks folder: one path component.
bool isLockFileName(const std::string& name) {
    // The name comes from command output and is joined to the locks folder, so a text such as
    // "../other" is refused rather than leading out of it.
    return !name.empty() && name != "." && name != ".." && !contains(name, "/");
}

} // namespace

std::optional<std::string> brewLockFilePath(const BrewCommandResult& result,
                                            const std::filesystem::path& brewPath) {
    // The folder follows from where `brew` lies: /opt/homebrew/bin/brew gives
    // /opt/homebrew/var/homebrew/locks.
    const auto locks = brewPath.parent_path().parent_path() / "var" / "homebrew" / "locks";
    // Read from the text as printed, because lowercasing could change the file's name. The fixed
    // phrase below can use the lowercased copy.
    if (const auto name = brewLockPath(result.output); name && isLockFileName(*name))
        return (locks / *name).string();
    if (contains(result.lowercasedOutput, "vendor-install ruby"))
        return (locks / "vendor-install-ruby").string();
    // Without a path the wait cannot ask who holds the lock; it reruns the command after each poll
    // instead.
    return std::nullopt;
}

BrewCommandResult BrewRunner::runCaskCommand(const std::string& verb, const std::string& token,
                                             const Environment& extraEnvironment, bool force,
                                             CancellableProcess& step,
                                             const Continuation& events) const {
    // The order is verb, options, token: a forced install of "x" runs `install --cask --force x`.
    std::vector<std::string> arguments{verb, "--cask"};
    if (force)
        arguments.emplace_back("--force");
    arguments.push_back(token);
    auto environment = currentEnvironment();
    for (const auto& [name, value] : extraEnvironment)
        environment[name] = value;
    return brew::runInstallCommand(*this, arguments, environment, step, events);
}

BrewCommandResult BrewRunner::rerunCaskInstall(const std::string& token,
                                               const Environment& extraEnvironment,
                                               CancellableProcess& step,
                                               const Continuation& events) const {
    return runCaskCommand("install", token, extraEnvironment, /*force=*/false, step, events);
}

// Alternates between waiting for the lock to be let go and rerunning the command, until a run ends
// without lock contention, the deadline passes or the install is cancelled. It returns the result
// of the latest run, which is `previous` when no rerun took place.
BrewCommandResult BrewRunner::waitForBrewLock(const BrewCommandResult& previous,
                                              CancellableProcess& step, const Continuation& events,
                                              const Rerun& rerun, std::stop_token stop) const {
    if (!showsLockContention(previous))
        return previous;
    events.send(Event::output(""));
    events.send(
        Event::output("Homebrew is busy finishing another task. Waiting for it to finish…"));
    // Set once for the whole wait, so the time that reruns take counts against it too.
    const auto deadline = clock->now() + Timing::pause(timing.lockWaitLimit);
    const auto beforeDeadline = [&] { return clock->now() < deadline; };
    // Another process has the lock file open: what `lsof -t` lists. A lsof that fails, prints
    // nothing, cannot start or overruns its limit says nothing of the kind.
    const auto held = [&](const std::string& path) {
        try {
            const auto result = process->runWithTimeLimit(
                "/usr/sbin/lsof", {"-t", path}, std::nullopt, Seconds(lockHolderTimeLimit));
            return result && result->exitCode == 0 && !trimmed(result->standardOutput).empty();
        } catch (const std::exception&) {
            return false;
        }
    };

    BrewCommandResult current = previous;
    for (;;) {
        // Worked out again in each round, since a rerun may have met a different lock from the one
        // before.
        const auto lockPath = brewLockFilePath(current, brewPath);
        bool gaveUp = false;
        for (;;) {
            clock->sleepFor(Timing::pause(timing.lockPoll), stop); // an early end is no error
            if (step.isCanceled() || stop.stop_requested()) {
                gaveUp = true;
                break;
            }
            // The file's existence alone does not show that the lock is taken; some process must
            // also have it open. When that can't be shown, the loop leaves and the rerun itself
            // finds out.
            if (lockPath && fs->fileExists(*lockPath) && held(*lockPath)) {
                if (beforeDeadline())
                    continue;
                gaveUp = true;
            }
            break;
        }
        // The deadline is checked again because the lock may have come free only after it passed;
        // no new command is started then.
        if (gaveUp || !beforeDeadline())
            break;
        current = rerun();
        if (step.isCanceled() || !showsLockContention(current))
            return current;
    }
    // A cancelled wait ends without this message, as the caller reports the cancel itself.
    if (!step.isCanceled())
        events.send(Event::output(
            "Homebrew was still busy after 5 minutes. Wait a few minutes, then try again."));
    return current;
}

std::function<void()> BrewRunner::cancelOnTermination(std::shared_ptr<CancellableProcess> step,
                                                      std::stop_source task) {
    return [step = std::move(step), task]() mutable {
        // The step must be cancelled before the stop is requested. The stop wakes the lock wait
        // from its sleep, and if the step were not yet marked, the wait would report Homebrew as
        // still busy and the install would end as completed instead of canceled.
        step->cancel(); // marks it under its lock, stops its program outside it
        task.request_stop();
    };
}

} // namespace qrvn
