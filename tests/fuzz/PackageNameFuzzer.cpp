// Package names the user types.
#include "model/UserPackageInput.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The view spans exactly the input's bytes with no closing NUL, and the results are dropped, so
// only a crash or escaping exception counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qrvn::UserPackageInput::validate(text);
    qrvn::UserPackageInput::isTapQualifiedName(text);
    qrvn::UserPackageInput::isVersionedName(text);
    return 0;
}
