/*
 * Keeps one process-wide reader behind a mutex; install replaces it and current calls a copy of
 * it.
 */
#include "telemetry/TelemetryEdition.h"

#include <mutex>

namespace qrvn {

namespace {

struct ReaderSlot {
    std::mutex mutex;
    std::function<TelemetryEdition()> reader;
};

ReaderSlot& readerSlot() {
    static ReaderSlot slot;
    return slot;
}

} // namespace

TelemetryEdition TelemetryEdition::current() {
    std::function<TelemetryEdition()> reader;
    {
        auto& slot = readerSlot();
        std::lock_guard lock(slot.mutex);
        // The copy is called after the lock is released, so a reader may itself call current or
        // install without deadlock.
        reader = slot.reader;
    }
    return reader ? reader() : TelemetryEdition{};
}

void TelemetryEdition::install(std::function<TelemetryEdition()> reader) {
    auto& slot = readerSlot();
    std::lock_guard lock(slot.mutex);
    std::swap(slot.reader, reader); // the replaced reader is released after the lock
}

} // namespace qrvn
