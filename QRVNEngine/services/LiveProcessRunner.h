#pragma once

#include "services/ProcessRunning.h"
#include "support/Clock.h"

#include <memory>

namespace qrvn {

class LiveProcessRunner final : public ProcessRunning {
public:
    explicit LiveProcessRunner(std::shared_ptr<Clock> clock = Clock::system()) : clock_(std::move(clock)) {}

    ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::optional<Environment>& environment = std::nullopt) override;

    EventStream<ProcessStreamEvent>
    streamLines(const std::string& executable, const std::vector<std::string>& arguments,
                const std::optional<Environment>& environment,
                std::shared_ptr<LiveProcessCancellation> cancellation) override;

    // How long the output may still arrive after the program has ended.
    static constexpr double outputGraceAfterExit = 2.0;

private:
    std::shared_ptr<Clock> clock_;
};

} // namespace qrvn
