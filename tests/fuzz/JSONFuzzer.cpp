// JSON documents decoded into JSONValue, and the way back.
#include "support/PlatformError.h"
#include "telemetry/JSONValue.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto value =
            qrvn::JSONValue::decoded(std::string_view(reinterpret_cast<const char*>(data), size));
        value.encoded();
    } catch (const qrvn::PlatformError&) {
    }
    return 0;
}
