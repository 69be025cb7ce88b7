#include "model/ProductConfig.h"

#include "services/FileAppendWriter.h"

#include <mutex>

namespace qrvn {

namespace {

struct CurrentSlot {
    std::mutex mutex;
    std::shared_ptr<const ProductConfig> config; // unset until the first read or install
};

CurrentSlot& currentSlot() {
    static CurrentSlot slot;
    return slot;
}

} // namespace

// The configuration read before any is installed: the Java-repair edition's, which its floor
// (above this one) registers here when it is linked in; an empty one otherwise.
ProductConfig (*productConfigBeforeInstall)() = nullptr;

ProductConfig ProductConfig::current() {
    auto& slot = currentSlot();
    std::shared_ptr<const ProductConfig> config;
    {
        std::lock_guard lock(slot.mutex);
        if (!slot.config)
            slot.config = std::make_shared<const ProductConfig>(
                productConfigBeforeInstall ? productConfigBeforeInstall() : ProductConfig{});
        config = slot.config;
    }
    return *config; // the shared value never changes, so the copy needs no lock
}

void ProductConfig::install(ProductConfig config) {
    std::shared_ptr<const ProductConfig> installed =
        std::make_shared<const ProductConfig>(std::move(config));
    auto& slot = currentSlot();
    std::lock_guard lock(slot.mutex);
    slot.config.swap(installed); // the replaced value is released after the lock
}

bool isAIEditionInForce() {
    return ProductConfig::current().appID == kAIEditionAppID;
}

std::string ProductConfig::shellMarkerComment(const std::string& label,
                                              std::chrono::system_clock::time_point date) {
    const ProductConfig config = current();
    std::string comment = "# ";
    if (config.datedShellMarker)
        comment += dayStamp(date) + " ";
    return comment + config.shellConfigMarker + " \u2014 " + label;
}

} // namespace qrvn
