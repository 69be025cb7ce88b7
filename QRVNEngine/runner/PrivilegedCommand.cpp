/*
 * Runs one command through sudo and keeps a bounded, lower-cased record of its output next to the
 * live relay. Each line goes two ways: unchanged to the reader, and lower-cased into HeadAndTail,
 * whose text ends up in the result with the exit status or the launch failure. A separate
 * read-back asks xcode-select for the selected folder with a time limit.
 */
#include "runner/PrivilegedCommand.h"

#include "services/LiveProcessCancellation.h"
#include "services/ProcessStops.h"
#include "support/Text.h"

#include <deque>

namespace qrvn {

namespace {

// The stop sequence's grace, as at every privileged run of the engine.
constexpr double privilegedGrace = 5.0;

// The first and the last lines of an output, each part within its limit.
class HeadAndTail {
public:
    explicit HeadAndTail(std::size_t partLimit) : limit_(partLimit) {}

    // Whole lines fill the head until one doesn't fit; from then on each line goes to the tail.
    // With a limit of 10, two lines of 4 characters take 5 bytes each and fill the head, and a
    // third opens the tail.
    void add(std::string line) {
        line += '\n';
        // Once the tail is in use the head stays closed, even if a short line would still fit,
        // because that line would then appear before older ones.
        if (tail_.empty() && head_.size() + line.size() <= limit_) {
            head_ += line;
            return;
        }
        if (line.size() > limit_)
            line.erase(0, line.size() - limit_); // a line's end says more than its start
        tailSize_ += line.size();
        tail_.push_back(std::move(line));
        // Drops the oldest lines first. With a limit of 10, a tail of 5 + 5 bytes that receives 3
        // more holds 13 and shrinks to 8. The newest line is at most the limit, so it always
        // stays.
        while (tailSize_ > limit_) {
            tailSize_ -= tail_.front().size();
            tail_.pop_front();
        }
    }
    std::string text() const {
        std::string all = head_;
        for (const auto& line : tail_)
            all += line;
        return all;
    }

private:
    const std::size_t limit_;
    std::string head_;
    std::deque<std::string> tail_;
    std::size_t tailSize_ = 0;
};

} // namespace

Environment PrivilegedSession::environment() const {
    Environment environment = currentEnvironment();
    // The session's values are written second and so win over the application's own.
    for (const auto& [name, value] : setup_.environment)
        environment[name] = value;
    return environment;
}

PrivilegedCommandRun runPrivilegedCommand(ProcessRunning& process,
                                          const std::vector<std::string>& command,
                                          const Environment& environment, CancellableProcess& step,
                                          const SetupRemediationRunner::Continuation& out) {
    // With -A sudo gets the password from an askpass helper program and not from a terminal.
    std::vector<std::string> arguments{"-A"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    auto cancellation = LiveProcessCancellation::make(privilegedGrace, ProcessStops::shared());
    // Attached before the start: a cancel that came first stops sudo as soon as it runs.
    step.attach(cancellation);
    auto lines = process.streamLines("/usr/bin/sudo", arguments, environment, cancellation);

    PrivilegedCommandRun run;
    HeadAndTail output(privilegedOutputPartLimit);
    while (auto event = lines.next()) {
        if (const auto* line = event->as<ProcessStreamEvent::Line>()) {
            output.add(lowercased(line->text));
            out.send(SetupRemediationRunner::Event::output(line->text));
        } else if (const auto* exited = event->as<ProcessStreamEvent::Exited>()) {
            // The loop goes on after the exit status, so lines that arrive later are still relayed
            // and recorded.
            run.exitStatus = exited->code;
        } else if (const auto* failed = event->as<ProcessStreamEvent::FailedToStart>()) {
            run.startFailure = failed->message;
            break;
        }
    }
    run.lowercasedOutput = output.text();
    return run;
}

std::optional<std::string> readSelectedDeveloperFolder(ProcessRunning& process) {
    try {
        const auto result = process.runWithTimeLimit("/usr/bin/xcode-select", {"-p"}, std::nullopt,
                                                     Seconds(developerFolderReadLimit));
        if (!result)
            return std::nullopt;
        return trimmed(result->standardOutput);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace qrvn
