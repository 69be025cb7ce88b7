#pragma once
// The help offered when a step is slow or stuck: why (the cause), what the user may do (the
// options) and, when an interrupted download cannot resume, a warning that starting over begins
// it again. Also the commands a user can paste into a terminal to do a step by hand.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

struct InstallEscalation {
    enum class Cause { slowConnection, slowServer, stalled, unknown };
    enum class Option { keepWaiting, tryAgain, skip, showCommand };

    Cause cause = Cause::unknown;
    std::vector<Option> options{};
    std::optional<std::string> restartWarning{};

    bool operator==(const InstallEscalation&) const = default;

    // Every option, in their order.
    static constexpr std::array<Option, 4> allOptions{Option::keepWaiting, Option::tryAgain,
                                                      Option::skip, Option::showCommand};

    // "slow_connection", "slow_server", "stalled", "unknown".
    static std::string_view telemetryName(Cause cause);
    // "keep_waiting", "try_again", "skip", "show_command".
    static std::string_view rawValue(Option option);
    // Exactly the four raw values; nothing for any other text.
    static std::optional<Option> option(std::string_view rawValue);

    static constexpr const char* restartWarningText =
        "Starting over won't help here. This download can't continue from where it stopped, so "
        "it would begin again from the start.";
};

// What a user can paste into a terminal to do a step by hand, by remedy identifier: "clt" and
// "homebrew". Nothing for any other remedy. The address of Homebrew's install script in it is
// the program's fixed one (`DefaultAddresses::homebrewInstallScript`, https): only ever shown
// for pasting, never taken from what a probe or a feed says.
std::optional<std::string> manualInstallCommand(std::string_view remedyID);

} // namespace qrvn
