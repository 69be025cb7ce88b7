// The formula install: one `brew install`, the lock wait, Homebrew's exit status.
#include "homebrew/BrewCommandRun.h"
#include "homebrew/BrewRunner.h"

#include <thread>

namespace qrvn {

BrewRunner::Stream BrewRunner::installFormula(const std::string& name,
                                              const Environment& extraEnvironment,
                                              bool separator) const {
    // The caller gets the reading end at once, while the detached thread below holds the sending
    // end and closes it after exactly one final event.
    auto [stream, events] = Stream::make();
    auto step = std::make_shared<CancellableProcess>();
    std::stop_source task;
    // Installed before the task starts: a reader that has already gone stops it at once.
    events.setOnTermination(cancelOnTermination(step, task));

    auto environment = currentEnvironment();
    // Later writes win: the caller's values replace the inherited ones, and the auto-update
    // setting comes last so that neither can undo it.
    for (const auto& [key, value] : extraEnvironment)
        environment[key] = value;
    environment["HOMEBREW_NO_AUTO_UPDATE"] = "1"; // whatever the caller asked
    std::vector<std::string> arguments{"install"};
    if (separator)
        arguments.emplace_back("--"); // a typed name is never read as an option
    arguments.push_back(name);

    // The thread can outlive both this call and the runner, so it owns copies of everything it
    // uses and shares only the step with the termination handler.
    std::thread([runner = *this, arguments = std::move(arguments),
                 environment = std::move(environment), events = events, step,
                 stop = task.get_token()] {
        const auto end = [&](Event last) {
            events.send(std::move(last));
            events.finish();
        };
        auto result = runner.runFormulaCommand(arguments, environment, *step, events);
        // A cancel wins over whatever status the stopped command left behind.
        if (step->isCanceled())
            return end(Event::canceled());
        // There is no lock to wait for when `brew` did not run, so the wait is skipped.
        if (result.exitStatus == -1)
            return end(Event::completed(-1));
        // Returns the first result untouched unless it shows a busy lock. The rerun may capture by
        // reference because it is called only before the wait returns.
        result = runner.waitForBrewLock(
            result, *step, events,
            [&] { return runner.formulaRerun(arguments, environment, *step, events); }, stop);
        if (step->isCanceled())
            return end(Event::canceled());
        end(Event::completed(result.exitStatus));
    }).detach();
    // A name from a structured binding is not moved implicitly on return, hence the explicit move.
    return std::move(stream);
}

BrewCommandResult BrewRunner::runFormulaCommand(const std::vector<std::string>& arguments,
                                                const Environment& environment,
                                                CancellableProcess& step,
                                                const Continuation& events) const {
    return brew::runInstallCommand(*this, arguments, environment, step, events);
}

// Repeats the command unchanged, with the same options and environment, so the result after a wait
// can be judged like the first.
BrewCommandResult BrewRunner::formulaRerun(const std::vector<std::string>& arguments,
                                           const Environment& environment, CancellableProcess& step,
                                           const Continuation& events) const {
    return runFormulaCommand(arguments, environment, step, events);
}

} // namespace qrvn
