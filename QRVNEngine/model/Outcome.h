#pragma once
// The user's self-assessment behind a next-step answer.

#include "support/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace qrvn {

enum class Outcome { ready, unsure };

template <> struct RawValues<Outcome> {
    static constexpr std::array<std::pair<Outcome, std::string_view>, 2> table{{
        {Outcome::ready, "ready"},
        {Outcome::unsure, "unsure"},
    }};
};

} // namespace qrvn
