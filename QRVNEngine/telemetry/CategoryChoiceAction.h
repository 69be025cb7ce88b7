#pragma once
// The user's action on a catalogue stage: install the chosen items or skip the stage.

#include "support/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace qrvn {

namespace TelemetryEvents {
enum class CategoryChoiceAction { install, skip };
} // namespace TelemetryEvents

// "install" and "skip"; made from text by exact match only ("Install" makes none).
template <> struct RawValues<TelemetryEvents::CategoryChoiceAction> {
    static constexpr std::array<std::pair<TelemetryEvents::CategoryChoiceAction, std::string_view>,
                                2>
        table{{
            {TelemetryEvents::CategoryChoiceAction::install, "install"},
            {TelemetryEvents::CategoryChoiceAction::skip, "skip"},
        }};
};

} // namespace qrvn
