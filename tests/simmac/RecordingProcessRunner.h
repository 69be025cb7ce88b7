/*
 * Wraps another process runner and writes down each command line before passing the call on
 * unchanged, so a test can run real programs and afterwards ask what was started. The four ways of
 * running a process share one log, in the order the calls arrive, and a mutex guards it because
 * runs may come from several threads. The queries work on a copy of that log, so they can be made
 * while processes are still running.
 */
#pragma once
// The live process runner, recording each command line it is asked to run ("<executable>
// <argument>…"), for simulated-Mac tests that check what the engine ran and what it never ran.

#include "services/LiveProcessRunner.h"
#include "services/ProcessRunning.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qrvn::test {

class RecordingProcessRunner final : public ProcessRunning {
public:
    // Uses a LiveProcessRunner unless given another runner to wrap, and shares its ownership, so
    // the wrapped runner lives at least as long as this one.
    explicit RecordingProcessRunner(
        std::shared_ptr<ProcessRunning> live = std::make_shared<LiveProcessRunner>())
        : live_(std::move(live)) {}

    // Returns a copy made under the lock, so the caller can go through it while other threads add
    // lines.
    std::vector<std::string> commandLines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The command lines of one program, in order.
    std::vector<std::string> commandLinesOf(const std::string& executable) const {
        auto lines = commandLines();
        // Keeps a line that is the bare executable or that starts with it and a space. The space
        // stops a longer name from matching: "/usr/bin/git" keeps "/usr/bin/git config" but drops
        // "/usr/bin/gitk".
        std::erase_if(lines, [&](const std::string& line) {
            return line != executable && line.rfind(executable + " ", 0) != 0;
        });
        return lines;
    }
    // Whether `executable` was run with at least one argument.
    bool ran(const std::string& executable) const {
        // A run without arguments has no space after the name and so doesn't count here, though
        // commandLinesOf() does list it.
        for (const auto& line : commandLines())
            if (line.rfind(executable + " ", 0) == 0)
                return true;
        return false;
    }

    ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::optional<Environment>& environment) override {
        // Noted before the call, so a program that fails to start or is still running is in the
        // log too. The other three methods keep the same order.
        note(executable, arguments);
        return live_->run(executable, arguments, environment);
    }
    std::optional<ProcessResult> runWithTimeLimit(const std::string& executable,
                                                  const std::vector<std::string>& arguments,
                                                  const std::optional<Environment>& environment,
                                                  Seconds timeLimit) override {
        note(executable, arguments);
        return live_->runWithTimeLimit(executable, arguments, environment, timeLimit);
    }
    ProcessResult runCancellable(const std::string& executable,
                                 const std::vector<std::string>& arguments,
                                 const std::optional<Environment>& environment,
                                 std::shared_ptr<LiveProcessCancellation> cancellation) override {
        note(executable, arguments);
        return live_->runCancellable(executable, arguments, environment, std::move(cancellation));
    }
    EventStream<ProcessStreamEvent>
    streamLines(const std::string& executable, const std::vector<std::string>& arguments,
                const std::optional<Environment>& environment,
                std::shared_ptr<LiveProcessCancellation> cancellation) override {
        note(executable, arguments);
        return live_->streamLines(executable, arguments, environment, std::move(cancellation));
    }

private:
    void note(const std::string& executable, const std::vector<std::string>& arguments) {
        // Arguments are joined with single spaces and no quoting, so tests should compare with the
        // plain text.
        std::string line = executable;
        for (const auto& argument : arguments)
            line += " " + argument;
        // The line is built before the lock is taken, which keeps the lock to the single append.
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }

    std::shared_ptr<ProcessRunning> live_;
    // Mutable because commandLines() is const yet has to lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace qrvn::test
