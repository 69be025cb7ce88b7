/*
 * Runs `brew` in two ways, each reading one stream of events from the process layer. An install
 * command passes every line to the reader as it arrives and keeps two capped copies, one
 * lowercased and one as printed, which callers search for the cause of a failure once the command
 * is over. A query keeps no text: it hands each line to a callback and wakes regularly, so that a
 * stop request or the time limit can end it. Both make a new cancellation for each run, but only
 * the install ties it to the caller's step.
 */
#include "homebrew/BrewCommandRun.h"

#include "services/LiveProcessCancellation.h"
#include "services/ProcessStops.h"
#include "support/Text.h"

#include <chrono>

namespace qrvn::brew {

// With a limit of 100, the text may grow to 200 bytes; at 201 the cut lands at byte 101, moves on
// past the next newline, and at most 100 bytes stay.
void CappedLines::append(std::string_view line) {
    text_.append(line);
    text_.push_back('\n');
    // Cut once the text is twice the limit, so that each byte is moved about once.
    if (text_.size() <= 2 * limit_)
        return;
    std::size_t cut = text_.size() - limit_;
    // The newline that closes the text is no place to cut, since nothing would be left. A last
    // line longer than the limit is therefore cut in its middle.
    if (const auto lineStart = text_.find('\n', cut);
        lineStart != std::string::npos && lineStart + 1 < text_.size())
        cut = lineStart + 1;
    text_.erase(0, cut);
}

std::string CappedLines::take() && {
    return std::move(text_);
}

BrewCommandResult runInstallCommand(const BrewRunner& runner,
                                    const std::vector<std::string>& arguments,
                                    const Environment& environment, CancellableProcess& step,
                                    const BrewRunner::Continuation& events) {
    using Event = BrewRunner::Event;
    if (step.isCanceled())
        return BrewCommandResult{-1, {}, {}}; // a cancelled step starts nothing new
    auto cancellation = LiveProcessCancellation::make(5.0, ProcessStops::shared());
    auto lines =
        runner.process->streamLines(runner.brewPath.string(), arguments, environment, cancellation);
    step.attach(cancellation); // stops it at once when the step was cancelled meanwhile

    std::int32_t status = 0;
    CappedLines lowered(BrewRunner::commandOutputLimit);
    CappedLines output(BrewRunner::commandOutputLimit);
    while (auto event = lines.next()) {
        if (const auto* line = event->as<ProcessStreamEvent::Line>()) {
            lowered.append(lowercased(line->text));
            output.append(line->text);
            events.send(Event::output(line->text));
        } else if (const auto* exited = event->as<ProcessStreamEvent::Exited>()) {
            status = exited->code;
        } else if (const auto* failed = event->as<ProcessStreamEvent::FailedToStart>()) {
            events.send(Event::output("Homebrew couldn't start: " + failed->message));
            // Callers read -1 as "no command ran": the formula install then ends without looking
            // for a lock.
            return BrewCommandResult{-1, {}, {}};
        }
    }
    return BrewCommandResult{status, std::move(lowered).take(), std::move(output).take()};
}

QueryRun runQuery(const BrewRunner& runner, const std::vector<std::string>& arguments,
                  const Environment& environment,
                  const std::function<void(const std::string&)>& onLine, std::stop_token stop) {
    QueryRun run;
    if (stop.stop_requested())
        return run;
    auto cancellation = LiveProcessCancellation::make(5.0, ProcessStops::shared());
    auto lines =
        runner.process->streamLines(runner.brewPath.string(), arguments, environment, cancellation);
    const auto deadline =
        runner.clock->now() +
        std::chrono::duration_cast<std::chrono::nanoseconds>(Seconds(BrewRunner::queryTimeLimit));
    for (;;) {
        if (stop.stop_requested() || runner.clock->now() >= deadline) {
            // Leaving the stream stops the program and its tree.
            cancellation->cancel();
            lines.cancel();
            // A status that was already read is dropped here, but lines already handed to `onLine`
            // are not taken back.
            return QueryRun{};
        }
        bool ended = false;
        // The short wait brings the loop back to the stop and deadline checks even while `brew`
        // prints nothing; `ended` tells a closed stream from a wait that merely ran out.
        auto event = lines.nextFor(std::chrono::milliseconds(100), &ended);
        if (ended) {
            run.ended = true;
            return run;
        }
        if (!event)
            continue;
        if (const auto* line = event->as<ProcessStreamEvent::Line>())
            onLine(line->text);
        else if (const auto* exited = event->as<ProcessStreamEvent::Exited>())
            run.status = exited->code;
        else if (event->as<ProcessStreamEvent::FailedToStart>())
            return QueryRun{};
    }
}

} // namespace qrvn::brew
