#pragma once
// The count of body bytes that one endpoint sample has read, shared between its reader and
// whoever reads the result. Every change and read happens under the lock.

#include <cstdint>
#include <mutex>

namespace qrvn {

class ByteCounter {
public:
    // Counts `available` newly arrived bytes one at a time, stopping as soon as the count reaches
    // `limit` (so at least one byte counts whenever any arrived). Returns the new count.
    std::int64_t countUpTo(std::int64_t available, std::int64_t limit);
    std::int64_t count() const;

private:
    mutable std::mutex lock_;
    std::int64_t count_ = 0;
};

} // namespace qrvn
