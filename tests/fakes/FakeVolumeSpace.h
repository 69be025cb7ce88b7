#pragma once
// Free space of a volume for tests: one answer for every path (none: the read fails), and the
// paths asked about.

#include "services/VolumeSpaceReading.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qrvn::test {

class FakeVolumeSpace final : public VolumeSpaceReading {
public:
    explicit FakeVolumeSpace(std::optional<std::int64_t> available = std::nullopt)
        : available_(available) {}

    std::optional<std::int64_t> availableCapacity(const std::string& path) const override {
        std::lock_guard lock(mutex_);
        asked_.push_back(path);
        return available_;
    }
    void setAvailable(std::optional<std::int64_t> available) {
        std::lock_guard lock(mutex_);
        available_ = available;
    }
    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::int64_t> available_;
    mutable std::vector<std::string> asked_;
};

} // namespace qrvn::test
