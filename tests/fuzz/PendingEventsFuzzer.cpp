// The pending-events file read back into events; what reads back must write and read again
// unchanged.
#include "support/PlatformError.h"
#include "telemetry/TelemetryRecords.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<qrvn::Event> events;
    try {
        events = qrvn::decodedEvents(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const qrvn::PlatformError&) {
        return 0;
    }
    std::string text;
    try {
        text = qrvn::encodedEvents(events);
    } catch (const qrvn::PlatformError&) {
        return 0; // a number too large for a double reads as infinite, which JSON cannot write
    }
    if (qrvn::decodedEvents(text) != events)
        __builtin_trap();
    return 0;
}
