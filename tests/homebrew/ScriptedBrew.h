/*
 * Replaces real processes behind the ProcessRunning interface, so that code can be driven through
 * chosen output, start failures and cancellations. A test scripts answers with on and onLsof, lets
 * the code run, then reads calls, callsOf and stoppedRuns. Streamed commands find their script by
 * the joined text of executable and arguments, while run and runWithTimeLimit never consult those
 * scripts and can answer only lsof. One mutex guards the scripts and the record, so calls may come
 * from several threads.
 */
#pragma once
// A scripted `brew` (and `lsof`) for the Homebrew runner's tests. Each command line answers with
// its runs in order, the last one again for every later call; a command line without runs
// cannot start. A run may hang until its cancellation stops it, as a `brew` that waits would.
// `lsof` answers through a function of the lock path. Every call is recorded with its
// environment and the time on the test's clock.

#include "services/LiveProcessCancellation.h"
#include "services/ProcessRunning.h"
#include "support/Clock.h"
#include "support/PlatformError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qrvn::test {

class ScriptedBrew final : public ProcessRunning {
public:
    struct Run {
        std::vector<std::string> lines;
        // Ignored when hangs is set, because such a run ends only through its cancellation.
        std::int32_t exitStatus = 0;
        bool hangs = false; // after its lines, runs until stopped; then exits with 130
    };
    struct Call {
        std::string commandLine;
        std::optional<Environment> environment;
        Clock::TimePoint at;
    };

    explicit ScriptedBrew(std::shared_ptr<Clock> clock = Clock::system())
        : clock_(std::move(clock)) {}

    // Scripting the same command line again replaces its runs and starts from the first one. An
    // empty list counts as no script, so the command then fails to start.
    void on(const std::string& commandLine, std::vector<Run> runs) {
        std::lock_guard lock(mutex_);
        runs_[commandLine] = std::move(runs);
        next_[commandLine] = 0;
    }
    // What `lsof -t <path>` prints and its status; absent: lsof cannot start.
    void onLsof(std::function<std::optional<ProcessResult>(const std::string& path)> answer) {
        std::lock_guard lock(mutex_);
        lsof_ = std::move(answer);
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Matches by prefix, so the argument may also carry leading arguments, and a longer executable
    // name with the same beginning matches too. The lock is taken inside calls(); taking it here
    // as well would deadlock, since the mutex is not recursive.
    std::vector<Call> callsOf(const std::string& executable) const {
        std::vector<Call> found;
        for (auto& call : calls())
            if (call.commandLine.rfind(executable, 0) == 0)
                found.push_back(call);
        return found;
    }
    // How many hanging runs were stopped by their cancellation.
    int stoppedRuns() const { return *stopped_; }

    ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::optional<Environment>& environment) override {
        std::function<std::optional<ProcessResult>(const std::string&)> lsof;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({commandLine(executable, arguments), environment, clock_->now()});
            // Copied out so that the function runs without the lock and may itself call back into
            // this object.
            lsof = lsof_;
        }
        if (executable == "/usr/sbin/lsof" && lsof && arguments.size() == 2 && arguments[0] == "-t")
            if (auto answer = lsof(arguments[1]))
                return *answer;
        // Reached for every command but a scripted lsof, and for lsof when its function returns
        // nothing. The call has been recorded by then.
        throw PlatformError::fromErrno(ENOENT, executable);
    }

    std::optional<ProcessResult> runWithTimeLimit(const std::string& executable,
                                                  const std::vector<std::string>& arguments,
                                                  const std::optional<Environment>& environment,
                                                  Seconds) override {
        // The time limit plays no part: the result is filled at once or the exception of run
        // passes through.
        return run(executable, arguments, environment);
    }

    EventStream<ProcessStreamEvent>
    streamLines(const std::string& executable, const std::vector<std::string>& arguments,
                const std::optional<Environment>& environment,
                std::shared_ptr<LiveProcessCancellation> cancellation) override {
        auto [stream, producer] = EventStream<ProcessStreamEvent>::make();
        const auto line = commandLine(executable, arguments);
        std::optional<Run> run;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({line, environment, clock_->now()});
            if (auto found = runs_.find(line); found != runs_.end() && !found->second.empty()) {
                // With two runs the calls get run 0, then 1, then 1 again: the index keeps growing
                // and min holds it at the last. The check for an empty list above keeps size() - 1
                // from wrapping around.
                auto& index = next_[line];
                run = found->second[std::min(index, found->second.size() - 1)];
                ++index;
            }
        }
        if (!run) {
            producer.send(ProcessStreamEvent::failedToStart(
                PlatformError::fromErrno(ENOENT, executable).description()));
            producer.finish();
            // A structured binding is not moved implicitly on return, hence the explicit move.
            return std::move(stream);
        }
        for (const auto& text : run->lines)
            producer.send(ProcessStreamEvent::line(text));
        if (run->hangs) {
            // The lines are already sent when the process is attached, so a stop arriving at any
            // moment puts the exit event after them. Without a cancellation nothing calls stop,
            // and no exit event is sent.
            auto process = std::make_shared<Hanging>(producer, stopped_);
            if (cancellation)
                cancellation->attach(process);
            return std::move(stream);
        }
        producer.send(ProcessStreamEvent::exited(run->exitStatus));
        producer.finish();
        return std::move(stream);
    }

    // Joins with single spaces and no quoting, so one argument "a b" and two arguments "a", "b"
    // give the same key. Scripts passed to on must be spelled the same way.
    static std::string commandLine(const std::string& executable,
                                   const std::vector<std::string>& arguments) {
        std::string line = executable;
        for (const auto& argument : arguments)
            line += " " + argument;
        return line;
    }

private:
    class Hanging final : public StoppableProcess {
    public:
        Hanging(EventStream<ProcessStreamEvent>::Continuation producer,
                std::shared_ptr<std::atomic<int>> stopped)
            : producer_(std::move(producer)), stopped_(std::move(stopped)) {}
        void interrupt() override { stop(); }
        void terminate() override { stop(); }
        void kill() override { stop(); }
        bool isRunning() const override {
            std::lock_guard lock(mutex_);
            return running_;
        }
        std::int32_t processIdentifier() const override { return 0; }

    private:
        // Only the first stop gets past the flag, so an interrupt followed by a kill counts once
        // and sends one exit event. The events go out after the lock is released, so a receiver
        // may ask isRunning without deadlock.
        void stop() {
            {
                std::lock_guard lock(mutex_);
                if (!running_)
                    return;
                running_ = false;
            }
            ++*stopped_;
            producer_.send(ProcessStreamEvent::exited(130));
            producer_.finish();
        }
        EventStream<ProcessStreamEvent>::Continuation producer_;
        std::shared_ptr<std::atomic<int>> stopped_;
        mutable std::mutex mutex_;
        bool running_ = true;
    };

    std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Run>> runs_;
    std::map<std::string, std::size_t> next_;
    std::function<std::optional<ProcessResult>(const std::string&)> lsof_;
    std::vector<Call> calls_;
    // Shared with the hanging runs, which a cancellation may keep alive longer than this object.
    std::shared_ptr<std::atomic<int>> stopped_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace qrvn::test
