#pragma once
// Where one Python command name leads in a login shell.

#include <optional>
#include <string>

namespace qrvn {

struct PythonCommandResolution {
    std::string command;                     // "python" or "python3"
    std::optional<std::string> resolvedPath; // what the login shell's `which` finds

    bool operator==(const PythonCommandResolution&) const = default;
};

} // namespace qrvn
