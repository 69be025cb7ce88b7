// The RTF reader of the licence agreement.
#include "support/RTFText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::plainTextFromRTF(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
