#pragma once
// A scripted ProcessRunning for tests: answers are keyed by the command line
// ("<executable> <arg> <arg>…"); every call is recorded.

#include "services/ProcessRunning.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace qrvn::test {

class FakeProcessRunner final : public ProcessRunning {
public:
    struct Call {
        std::string executable;
        std::vector<std::string> arguments;
        std::optional<Environment> environment;
        std::string commandLine() const;
    };

    // The result of `run` for this command line.
    void on(const std::string& commandLine, ProcessResult result);
    // The events of `streamLines` for this command line.
    void onStream(const std::string& commandLine, std::vector<ProcessStreamEvent> events);
    // The events of `streamLines` for this command line, after which the program keeps running
    // until its cancellation interrupts or terminates it; it then exits with `stoppedStatus`.
    void onHangingStream(const std::string& commandLine, std::vector<ProcessStreamEvent> events,
                         int32_t stoppedStatus = 2);
    // `runWithTimeLimit` of this command line runs past its limit (and gives nothing).
    void onTimeLimitPassed(const std::string& commandLine);
    // A computed answer for any command line without a scripted one.
    void fallback(std::function<ProcessResult(const Call&)> answer);

    ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::optional<Environment>& environment = std::nullopt) override;
    std::optional<ProcessResult> runWithTimeLimit(const std::string& executable,
                                                  const std::vector<std::string>& arguments,
                                                  const std::optional<Environment>& environment,
                                                  Seconds timeLimit) override;
    EventStream<ProcessStreamEvent>
    streamLines(const std::string& executable, const std::vector<std::string>& arguments,
                const std::optional<Environment>& environment,
                std::shared_ptr<LiveProcessCancellation> cancellation) override;

    std::vector<Call> calls() const;
    // The limit of every `runWithTimeLimit` call, in seconds, in order.
    std::vector<double> timeLimits() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, ProcessResult> results_;
    std::map<std::string, std::vector<ProcessStreamEvent>> streams_;
    std::map<std::string, std::pair<std::vector<ProcessStreamEvent>, int32_t>> hangingStreams_;
    std::function<ProcessResult(const Call&)> fallback_;
    std::vector<Call> calls_;
    std::set<std::string> overTime_;
    std::vector<double> limits_;
};

} // namespace qrvn::test
