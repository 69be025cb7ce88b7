#pragma once
// The band of a workflow stage: main setup, offers after verification, or optional extras.

#include "support/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace qrvn {

enum class DomainPlacement { primary, offer, optional };

template <> struct RawValues<DomainPlacement> {
    static constexpr std::array<std::pair<DomainPlacement, std::string_view>, 3> table{{
        {DomainPlacement::primary, "primary"},
        {DomainPlacement::offer, "offer"},
        {DomainPlacement::optional, "optional"},
    }};
};

} // namespace qrvn
