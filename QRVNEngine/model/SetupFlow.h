#pragma once
// The kind of run an edition performs.

#include "support/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace qrvn {

enum class SetupFlow { diagnose, setupWorkflow };

template <> struct RawValues<SetupFlow> {
    static constexpr std::array<std::pair<SetupFlow, std::string_view>, 2> table{{
        {SetupFlow::diagnose, "diagnose"},
        {SetupFlow::setupWorkflow, "setupWorkflow"},
    }};
};

} // namespace qrvn
