#pragma once
// The Java fix a Java edition offers. The case order is relied on by the editions' remedy
// tables: javaHomeUnset leads to setting JAVA_HOME, needsJDK to installing a JDK, the others to
// nothing.

#include "support/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace qrvn {

enum class JavaPackageState {
    ready,            // JAVA_HOME names a modern JDK, or nothing is wrong
    javaHomeUnset,    // a modern JDK is installed but JAVA_HOME names none
    needsJDK,         // no JDK, only legacy ones, or JDK folder entries that make no JDK
    managedByVarnock, // Varnock owns Java and has its own JDK
};

template <> struct RawValues<JavaPackageState> {
    using E = JavaPackageState;
    static constexpr std::array<std::pair<E, std::string_view>, 4> table{{
        {E::ready, "ready"},
        {E::javaHomeUnset, "javaHomeUnset"},
        {E::needsJDK, "needsJDK"},
        {E::managedByVarnock, "managedByVarnock"},
    }};
};

} // namespace qrvn
