#pragma once

#include "services/ProcessRunning.h"
#include "support/Clock.h"

#include <cstddef>
#include <memory>

namespace qrvn {

class LiveProcessRunner final : public ProcessRunning {
public:
    explicit LiveProcessRunner(std::shared_ptr<Clock> clock = Clock::system())
        : clock_(std::move(clock)) {}

    ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::optional<Environment>& environment = std::nullopt) override;
    std::optional<ProcessResult> runWithTimeLimit(const std::string& executable,
                                                  const std::vector<std::string>& arguments,
                                                  const std::optional<Environment>& environment,
                                                  Seconds timeLimit) override;

    ProcessResult runCancellable(const std::string& executable,
                                 const std::vector<std::string>& arguments,
                                 const std::optional<Environment>& environment,
                                 std::shared_ptr<LiveProcessCancellation> cancellation) override;

    EventStream<ProcessStreamEvent>
    streamLines(const std::string& executable, const std::vector<std::string>& arguments,
                const std::optional<Environment>& environment,
                std::shared_ptr<LiveProcessCancellation> cancellation) override;

    // How long the output of a stream may still arrive after the program has ended.
    static constexpr double outputGraceAfterExit = 2.0;
    // How long `run` still reads the pipes after the program has ended (a descendant may hold
    // them open).
    static constexpr double pipeWaitAfterExit = 1.0;
    // What `run` keeps of each output; the rest is read and dropped.
    static constexpr std::size_t outputLimit = std::size_t{64} << 20;
    // About how much text a stream holds for a consumer that has fallen behind; the reader, and
    // so the program, waits when it is full.
    static constexpr std::size_t streamQueueCapacity = std::size_t{8} << 20;

private:
    std::optional<ProcessResult>
    runCollecting(const std::string& executable, const std::vector<std::string>& arguments,
                  const std::optional<Environment>& environment, std::optional<Seconds> timeLimit,
                  std::shared_ptr<LiveProcessCancellation> cancellation = nullptr);

    std::shared_ptr<Clock> clock_;
};

} // namespace qrvn
