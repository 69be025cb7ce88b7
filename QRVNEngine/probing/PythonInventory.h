#pragma once
// Every Python installation found on the Mac.

#include "probing/PythonInstall.h"

#include <filesystem>
#include <vector>

namespace qrvn {

struct PythonInventory {
    std::vector<PythonInstall> installs;
    std::filesystem::path homeDirectory; // the user's home folder at the time of the scan

    bool operator==(const PythonInventory&) const = default;
};

} // namespace qrvn
