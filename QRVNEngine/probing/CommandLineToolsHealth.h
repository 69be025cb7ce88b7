/*
 * Tells missing developer tools from present but damaged ones, and pairs each state with its fixed
 * text.
 */
#pragma once
// The state of Apple's stand-alone developer tools.

#include "support/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace qrvn {

enum class CommandLineToolsHealth { absent, healthy, damaged };

template <> struct RawValues<CommandLineToolsHealth> {
    // A new state needs its own row here and a larger array size.
    static constexpr std::array<std::pair<CommandLineToolsHealth, std::string_view>, 3> table{{
        {CommandLineToolsHealth::absent, "absent"},
        {CommandLineToolsHealth::healthy, "healthy"},
        {CommandLineToolsHealth::damaged, "damaged"},
    }};
};

} // namespace qrvn
