/*
 * Gives GoogleTest readable text for JDKInfo and ProbeBundle; it finds PrintTo through the
 * namespace of the argument, so both overloads must stay in qrvn.
 */
#pragma once
// Readable JDKs and Java pictures in test failure messages.

#include "probing/ProbeBundle.h"

#include <ostream>

namespace qrvn {

inline void PrintTo(const JDKInfo& jdk, std::ostream* os) {
    *os << "{" << jdk.version << " | " << jdk.vendor << " | " << jdk.architecture << " | "
        << jdk.path.string() << "}";
}

// An absent value prints as (absent), which keeps it apart from an empty string.
inline void PrintTo(const ProbeBundle& bundle, std::ostream* os) {
    *os << "{whichJava=" << bundle.whichJava.value_or("(absent)") << ", installedJDKs=[";
    for (const auto& jdk : bundle.installedJDKs)
        PrintTo(jdk, os);
    *os << "], jvmDirContents=[";
    for (const auto& entry : bundle.jvmDirContents)
        *os << entry << ";";
    *os << "], javaHomeInActiveShell=" << bundle.javaHomeInActiveShell.value_or("(absent)") << "}";
}

} // namespace qrvn
