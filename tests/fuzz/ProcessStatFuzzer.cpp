// A line of /proc/<pid>/stat: the name inside it is the program's own choice.
#include "services/ProcessTree.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::parseProcessStat(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
