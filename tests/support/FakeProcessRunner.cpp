/*
 * Plays the part of real processes in tests. Answers are registered under a full command line, and
 * run and streamLines record each call before looking its answer up, so a call that finds none is
 * recorded too. One mutex guards the answers, the fallback and the record.
 */
#include "support/FakeProcessRunner.h"

#include "support/PlatformError.h"

#include <cerrno>

namespace qrvn::test {

// Joins with single spaces and no quoting, so the arguments "a b" and "a", "b" give the same key.
// The environment is not part of it.
std::string FakeProcessRunner::Call::commandLine() const {
    std::string line = executable;
    for (const auto& a : arguments)
        line += " " + a;
    return line;
}

void FakeProcessRunner::on(const std::string& commandLine, ProcessResult result) {
    std::lock_guard lock(mutex_);
    results_[commandLine] = std::move(result);
}

void FakeProcessRunner::onStream(const std::string& commandLine, std::vector<ProcessStreamEvent> events) {
    std::lock_guard lock(mutex_);
    streams_[commandLine] = std::move(events);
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
        // Copied under the lock but called after it is released, so a fallback may use this runner
        // again without deadlocking.
        fallback = fallback_;
    }
    if (fallback)
        return fallback(call);
    throw PlatformError::fromErrno(ENOENT, executable);
}

EventStream<ProcessStreamEvent>
FakeProcessRunner::streamLines(const std::string& executable, const std::vector<std::string>& arguments,
                               const std::optional<Environment>& environment,
                               std::shared_ptr<LiveProcessCancellation>) {
    // The answer is queued and finished before returning, so no thread is needed. An unknown
    // command gives a failedToStart event where run would throw, and the fallback is not asked.
    Call call{executable, arguments, environment};
    auto [stream, producer] = EventStream<ProcessStreamEvent>::make();
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    auto it = streams_.find(call.commandLine());
    if (it == streams_.end()) {
        producer.send(ProcessStreamEvent::failedToStart(
            PlatformError::fromErrno(ENOENT, executable).description()));
    } else {
        for (const auto& e : it->second)
            producer.send(e);
    }
    producer.finish();
    // A structured binding is not moved implicitly on return.
    return std::move(stream);
}

std::vector<FakeProcessRunner::Call> FakeProcessRunner::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

} // namespace qrvn::test
