#include "services/posix/FileCreationMask.h"

#include <fstream>
#include <string>

namespace qrvn {

// The "Umask:" line of /proc/self/status, in octal.
unsigned currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

} // namespace qrvn
