#pragma once
// Every Python installation found on the Mac.

#include "probing/PythonInstall.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qrvn {

struct PythonInventory {
    std::vector<PythonInstall> installs;
    std::filesystem::path homeDirectory; // the user's home folder at the time of the scan

    bool operator==(const PythonInventory&) const = default;

    // No installs, and the process's home folder; made once on first use.
    static const PythonInventory& empty();

    // The names of the competing managers' installs, in inventory order (repeats kept).
    std::vector<std::string> competingOwners() const;

    // The install that a resolved `python`/`python3` path belongs to: the install of exactly
    // that path, else the first install of the manager whose folder holds the path (a shim or a
    // link), else none.
    std::optional<PythonInstall> installForPath(const std::optional<std::string>& path) const;
};

} // namespace qrvn
