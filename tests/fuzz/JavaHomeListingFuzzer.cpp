// The output of "java_home -V".
#include "probing/JavaHomeListing.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Feeds the whole input, unsplit, to the parser and checks no result, so a run fails only inside
// the parser, as by a crash or an escaping exception.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::parseJavaHomeListing(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
