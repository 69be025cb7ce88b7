#pragma once
// An edition's machine probes, which gather the probe bundle its stages read.

#include "probing/SetupProbeBundle.h"
#include "services/FileSystemOperating.h"
#include "services/ShellRunner.h"

#include <memory>

namespace qrvn {

class SetupProber {
public:
    virtual ~SetupProber() = default;

    // Blocking; never fails: a probe that cannot tell yields its negative or absent value.
    virtual SetupProbeBundle probe(const ShellRunner& shell,
                                   const std::shared_ptr<FileSystemOperating>& fs) const = 0;
};

} // namespace qrvn
