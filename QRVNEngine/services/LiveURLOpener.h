#pragma once
// Opens web addresses with "/usr/bin/open", the address as its one argument, through a process
// runner (never a shell), bounded by kOpenTimeLimit.

#include "services/ProcessRunning.h"
#include "services/URLOpening.h"

#include <memory>

namespace qrvn {

class LiveURLOpener final : public URLOpening {
public:
    static constexpr double kOpenTimeLimitSeconds = 10;

    explicit LiveURLOpener(std::shared_ptr<ProcessRunning> runner);
    bool open(const std::string& url) override;

private:
    std::shared_ptr<ProcessRunning> runner_;
};

} // namespace qrvn
