/*
 * Translates escalation causes and options to fixed text, reads options back from that text, and
 * looks up the command for doing a step by hand.
 */
#include "progress/InstallEscalation.h"

#include "services/DefaultAddresses.h"

#include <map>

namespace qrvn {

// The switch has no default, so a compiler can warn when a new cause lacks a case.
std::string_view InstallEscalation::telemetryName(Cause cause) {
    switch (cause) {
    case Cause::slowConnection:
        return "slow_connection";
    case Cause::slowServer:
        return "slow_server";
    case Cause::stalled:
        return "stalled";
    case Cause::unknown:
        break;
    }
    return "unknown";
}

std::string_view InstallEscalation::rawValue(Option option) {
    switch (option) {
    case Option::keepWaiting:
        return "keep_waiting";
    case Option::tryAgain:
        return "try_again";
    case Option::skip:
        return "skip";
    case Option::showCommand:
        break;
    }
    return "show_command";
}

// Searches through rawValue, so both directions share one set of names. The match is
// case-sensitive, and an option missing from allOptions would never be found.
std::optional<InstallEscalation::Option> InstallEscalation::option(std::string_view text) {
    for (const auto candidate : allOptions)
        if (rawValue(candidate) == text)
            return candidate;
    return std::nullopt;
}

std::optional<std::string> manualInstallCommand(std::string_view remedyID) {
    // Built once (a function-local static), never changed.
    static const std::map<std::string, std::string, std::less<>> commands{
        {"clt", "xcode-select --install"},
        {"homebrew",
         "/bin/bash -c \"$(curl -fsSL " + DefaultAddresses::shared().homebrewInstallScript + ")\""},
    };
    // The map's transparent comparison lets a string view be looked up without building a string.
    const auto found = commands.find(remedyID);
    if (found == commands.end())
        return std::nullopt;
    return found->second;
}

} // namespace qrvn
