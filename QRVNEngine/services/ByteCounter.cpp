#include "services/ByteCounter.h"

#include <algorithm>

namespace qrvn {

std::int64_t ByteCounter::countUpTo(std::int64_t available, std::int64_t limit) {
    std::lock_guard guard(lock_);
    if (available <= 0)
        return count_;
    // The limit is checked after each byte, so the first byte always counts.
    const std::int64_t remaining = limit - count_;
    count_ += remaining >= 1 ? std::min(available, remaining) : 1;
    return count_;
}

std::int64_t ByteCounter::count() const {
    std::lock_guard guard(lock_);
    return count_;
}

} // namespace qrvn
