#pragma once
// The Java picture of the Mac that the Java diagnosis reads.

#include "probing/JDKInfo.h"

#include <optional>
#include <string>
#include <vector>

namespace qrvn {

struct ProbeBundle {
    std::optional<std::string> whichJava; // what `which java` printed; absent when nothing
    std::vector<JDKInfo> installedJDKs;   // in discovery order
    // Raw entry names of /Library/Java/JavaVirtualMachines, hidden ones included, as listed.
    std::vector<std::string> jvmDirContents;
    std::optional<std::string> javaHomeInActiveShell; // JAVA_HOME in a fresh login shell

    bool operator==(const ProbeBundle&) const = default;
};

} // namespace qrvn
