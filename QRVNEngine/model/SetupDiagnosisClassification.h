#pragma once
// How a stage's diagnosis classifies its domain. Everything but `ready` needs attention.

#include "support/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace qrvn {

enum class SetupDiagnosisClassification { ready, fixable, blocked, unknown };

template <> struct RawValues<SetupDiagnosisClassification> {
    using E = SetupDiagnosisClassification;
    static constexpr std::array<std::pair<E, std::string_view>, 4> table{{
        {E::ready, "ready"},
        {E::fixable, "fixable"},
        {E::blocked, "blocked"},
        {E::unknown, "unknown"},
    }};
};

} // namespace qrvn
