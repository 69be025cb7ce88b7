#pragma once
// The Java editions' shell check: what `java -version` says in a fresh login shell, and what
// JAVA_HOME holds there, asked at the same time.

#include "services/ShellRunner.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qrvn {

// The marker in front of JAVA_HOME's value in the shell's output.
inline constexpr std::string_view kJavaHomeMarker = "__BKW_VERIFY_JAVA_HOME__:";

struct Verifier {
    struct JavaVersionOutput {
        std::string merged; // what `java -version` printed (its errors included), after the marker
        std::int32_t exitCode = 0; // -1 when the shell could not be started
        bool operator==(const JavaVersionOutput&) const = default;
    };

    ShellRunner shell;

    // The version output and JAVA_HOME (absent when unset or blank). Blocking; never throws: a
    // shell that cannot be started is reported on standard output and gives exit code -1 or an
    // unset JAVA_HOME.
    std::pair<JavaVersionOutput, std::optional<std::string>> run() const;
};

} // namespace qrvn
