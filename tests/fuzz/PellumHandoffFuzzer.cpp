// The editor hand-off record decoded from any bytes: a record that decodes encodes again and
// decodes to itself.
#include "configuration/PellumHandoff.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto record =
        qrvn::PellumHandoff::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!record)
        return 0;
    const auto bytes = record->encoded();
    if (!bytes || qrvn::PellumHandoff::decode(*bytes) != record)
        std::abort();
    return 0;
}
