#pragma once
// The Java probes: which `java` a plain `which` finds, the installed JDKs (the system's list,
// then the JDK folders it left out), the entries of the system JDK folder and JAVA_HOME in a
// fresh login shell.

#include "probing/ProbeBundle.h"
#include "services/FileSystemOperating.h"
#include "services/ShellRunner.h"

#include <memory>

namespace qrvn {

struct Probes {
    ShellRunner shell; // its process runner runs which, java_home and the login shell
    std::shared_ptr<FileSystemOperating> fs;

    // Runs the four probes concurrently and assembles the Java picture. Never fails.
    ProbeBundle javaState() const;
};

} // namespace qrvn
