#pragma once
// What the login-shell notice decided, written as the words reported with telemetry.

#include "support/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace qrvn {

enum class LoginShellChoice {
    switched,        // the switch to zsh succeeded
    keptBash,        // bash stays: kept by choice or after a failed switch
    standardAccount, // bash on an account without administrator rights
    fish,            // fish: the user went on
};

template <> struct RawValues<LoginShellChoice> {
    using E = LoginShellChoice;
    static constexpr std::array<std::pair<E, std::string_view>, 4> table{{
        {E::switched, "switch_to_zsh"},
        {E::keptBash, "keep_bash"},
        {E::standardAccount, "standard_account"},
        {E::fish, "continue"},
    }};
};

} // namespace qrvn
