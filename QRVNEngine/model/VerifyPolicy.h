#pragma once
// How a finished action is confirmed: by a check on this Mac, or by its install run completing.

#include "support/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace qrvn {

enum class VerifyPolicy { localVerification, installCompletion };

template <> struct RawValues<VerifyPolicy> {
    static constexpr std::array<std::pair<VerifyPolicy, std::string_view>, 2> table{{
        {VerifyPolicy::localVerification, "localVerification"},
        {VerifyPolicy::installCompletion, "installCompletion"},
    }};
};

} // namespace qrvn
