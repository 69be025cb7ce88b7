#pragma once
// How often something was shown in this process: the source of "display_in_run". Safe from any
// thread.

#include "support/Guarded.h"

#include <cstdint>
#include <map>
#include <string>

namespace qrvn {

class DisplayCounter {
public:
    DisplayCounter() = default;
    DisplayCounter(const DisplayCounter&) = delete;
    DisplayCounter& operator=(const DisplayCounter&) = delete;

    // Counts one more showing of `what` in `run` (callers pass the telemetry run identifier and
    // the name of what was shown) and returns the new count, 1 the first time. The key is
    // run + "|" + what, so two pairs that join to the same text share one count.
    std::int64_t increment(const std::string& run, const std::string& what);

    // The counter of the process (that of ProcessWideState::shared()).
    static DisplayCounter& shared();

private:
    Guarded<std::map<std::string, std::int64_t>> counts_;
};

} // namespace qrvn
