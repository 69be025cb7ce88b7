/*
 * Counts showings under one joined text key, in a map reached through its lock.
 */
#include "flow/DisplayCounter.h"

#include "flow/ProcessWideState.h"

namespace qrvn {

std::int64_t DisplayCounter::increment(const std::string& run, const std::string& what) {
    const std::string key = run + "|" + what;
    // A missing key starts at zero, so the first call returns 1.
    return counts_.withLock(
        [&](std::map<std::string, std::int64_t>& counts) { return ++counts[key]; });
}

DisplayCounter& DisplayCounter::shared() {
    return ProcessWideState::shared().displayCounter;
}

} // namespace qrvn
