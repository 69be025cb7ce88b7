/*
 * Answers process launches from scripted tables instead of starting programs. Each launch is
 * turned into a command line that serves as the lookup key, and is recorded in calls_ before an
 * answer is given. Plain runs return a result, a computed fallback or an ENOENT error; streams
 * replay their events and either finish at once or stay open through a HangingProcess until it is
 * stopped. One mutex guards the scripts and the records, so scripting and running may happen on
 * different threads.
 */
#include "fakes/FakeProcessRunner.h"

#include "services/LiveProcessCancellation.h"
#include "support/PlatformError.h"

#include <cerrno>

namespace qrvn::test {

namespace {

// A program of a hanging stream: it ends (and its stream with it) when it is stopped.
class HangingProcess final : public StoppableProcess {
public:
    HangingProcess(EventStream<ProcessStreamEvent>::Continuation producer, int32_t stoppedStatus)
        : producer_(std::move(producer)), stoppedStatus_(stoppedStatus) {}
    void interrupt() override { stop(); }
    void terminate() override { stop(); }
    void kill() override { stop(); }
    bool isRunning() const override {
        std::lock_guard lock(mutex_);
        return running_;
    }
    int32_t processIdentifier() const override { return 0; } // no real process tree to signal

private:
    // Interrupt, terminate and kill all end up here. The running_ check under the lock lets only
    // the first of them send the exit event and finish the stream, so a terminate after an
    // interrupt does nothing.
    void stop() {
        std::lock_guard lock(mutex_);
        if (!running_)
            return;
        running_ = false;
        producer_.send(ProcessStreamEvent::exited(stoppedStatus_));
        producer_.finish();
    }

    EventStream<ProcessStreamEvent>::Continuation producer_;
    const int32_t stoppedStatus_;
    mutable std::mutex mutex_;
    bool running_ = true;
};

} // namespace

// Arguments are joined by single spaces without quoting, so one argument "a b" and two arguments
// "a" and "b" give the same key. The environment is not part of it.
std::string FakeProcessRunner::Call::commandLine() const {
    std::string line = executable;
    for (const auto& a : arguments)
        line += " " + a;
    return line;
}

void FakeProcessRunner::on(const std::string& commandLine, ProcessResult result) {
    std::lock_guard lock(mutex_);
    // Scripting the same command line again replaces the result. Results are not used up: each
    // matching run gets the same one.
    results_[commandLine] = std::move(result);
}

void FakeProcessRunner::onStream(const std::string& commandLine,
                                 std::vector<ProcessStreamEvent> events) {
    std::lock_guard lock(mutex_);
    streams_[commandLine] = std::move(events);
}

void FakeProcessRunner::onHangingStream(const std::string& commandLine,
                                        std::vector<ProcessStreamEvent> events,
                                        int32_t stoppedStatus) {
    std::lock_guard lock(mutex_);
    // Looked up before streams_, so a hanging script wins over an onStream script for the same
    // command line.
    hangingStreams_[commandLine] = {std::move(events), stoppedStatus};
}

void FakeProcessRunner::onTimeLimitPassed(const std::string& commandLine) {
    std::lock_guard lock(mutex_);
    overTime_.insert(commandLine);
}

void FakeProcessRunner::fallback(std::function<ProcessResult(const Call&)> answer) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(answer);
}

ProcessResult FakeProcessRunner::run(const std::string& executable,
                                     const std::vector<std::string>& arguments,
                                     const std::optional<Environment>& environment) {
    Call call{executable, arguments, environment};
    std::function<ProcessResult(const Call&)> fallback;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        auto it = results_.find(call.commandLine());
        if (it != results_.end())
            return it->second;
        // Copied so that it can be called after the lock is released; a fallback that calls back
        // into this runner would otherwise block on the mutex.
        fallback = fallback_;
    }
    if (fallback)
        return fallback(call);
    throw PlatformError::fromErrno(ENOENT, executable);
}

// No time really passes: the limit is only noted, and overTime_ decides whether it counts as
// exceeded. The lock's block must close before run(), which takes the same mutex. The call is
// recorded here only when the limit is passed, since run() records it otherwise.
std::optional<ProcessResult> FakeProcessRunner::runWithTimeLimit(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::optional<Environment>& environment, Seconds timeLimit) {
    {
        std::lock_guard lock(mutex_);
        limits_.push_back(timeLimit.count());
        if (overTime_.count(Call{executable, arguments, environment}.commandLine())) {
            calls_.push_back(Call{executable, arguments, environment});
            return std::nullopt;
        }
    }
    return run(executable, arguments, environment);
}

std::vector<double> FakeProcessRunner::timeLimits() const {
    std::lock_guard lock(mutex_);
    return limits_;
}

EventStream<ProcessStreamEvent>
FakeProcessRunner::streamLines(const std::string& executable,
                               const std::vector<std::string>& arguments,
                               const std::optional<Environment>& environment,
                               std::shared_ptr<LiveProcessCancellation> cancellation) {
    Call call{executable, arguments, environment};
    auto [stream, producer] = EventStream<ProcessStreamEvent>::make();
    std::unique_lock lock(mutex_);
    calls_.push_back(call);
    if (auto hanging = hangingStreams_.find(call.commandLine()); hanging != hangingStreams_.end()) {
        for (const auto& e : hanging->second.first)
            producer.send(e);
        auto process = std::make_shared<HangingProcess>(producer, hanging->second.second);
        // Attaching calls into the cancellation object, so the runner's mutex is let go first.
        lock.unlock();
        if (cancellation)
            cancellation->attach(process);
        return std::move(stream);
    }
    auto it = streams_.find(call.commandLine());
    if (it == streams_.end()) {
        // An unscripted stream reports its failure as an event and then finishes, where run()
        // throws.
        producer.send(ProcessStreamEvent::failedToStart(
            PlatformError::fromErrno(ENOENT, executable).description()));
    } else {
        for (const auto& e : it->second)
            producer.send(e);
    }
    producer.finish();
    // A structured binding is not moved implicitly on return, hence the explicit move.
    return std::move(stream);
}

std::vector<FakeProcessRunner::Call> FakeProcessRunner::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

} // namespace qrvn::test
