#pragma once
// How `python` and `python3` resolve in a login shell.

#include "probing/PythonCommandResolution.h"

namespace qrvn {

struct PythonPathVerdict {
    PythonCommandResolution python;
    PythonCommandResolution python3;

    bool operator==(const PythonPathVerdict&) const = default;
};

} // namespace qrvn
