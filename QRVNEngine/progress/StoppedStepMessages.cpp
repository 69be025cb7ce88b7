/*
 * Builds the sentence shown when a step is ended early, from two parts: a lead that tells what
 * happened, with the duration put into words, and a tail that tells the user what to do next.
 * stall and cap pick the tail by asking offersTerminalInstall about the remedy, then call the
 * matching fixed form. Nothing is stored between calls.
 */
#include "progress/StoppedStepMessages.h"

#include "progress/RunStreamKeepAlive.h" // durationWording

#include <string_view>

namespace qrvn::StoppedStepMessages {

namespace {

// Both tails begin with a space because they are appended straight after the full stop that closes
// a lead.
constexpr std::string_view kTryAgain = " You can try again.";
constexpr std::string_view kTryAgainOrTerminal =
    " You can try again, or install it yourself in a terminal.";

std::string stallLead(std::int64_t seconds) {
    return "This step stopped responding for " + durationWording(seconds) + ", so it was stopped.";
}

std::string capLead(std::int64_t seconds) {
    return "This step ran for " + durationWording(seconds) +
           " and was stopped, so the rest of the setup could continue.";
}

} // namespace

bool offersTerminalInstall(const SetupRemediation& remedy) {
    // A remedy of any other kind gets the terminal wording, so a new kind that can't be installed
    // by hand has to be excluded here.
    return remedy.as<SetupRemediation::SwitchLoginShellToZsh>() == nullptr;
}

std::string stallWithTerminal(std::int64_t seconds) {
    return stallLead(seconds) + std::string(kTryAgainOrTerminal);
}

std::string stallWithoutTerminal(std::int64_t seconds) {
    return stallLead(seconds) + std::string(kTryAgain);
}

std::string capWithTerminal(std::int64_t seconds) {
    return capLead(seconds) + std::string(kTryAgainOrTerminal);
}

std::string capWithoutTerminal(std::int64_t seconds) {
    return capLead(seconds) + std::string(kTryAgain);
}

std::string stall(const SetupRemediation& remedy, std::int64_t seconds) {
    return offersTerminalInstall(remedy) ? stallWithTerminal(seconds)
                                         : stallWithoutTerminal(seconds);
}

std::string cap(const SetupRemediation& remedy, std::int64_t seconds) {
    return offersTerminalInstall(remedy) ? capWithTerminal(seconds) : capWithoutTerminal(seconds);
}

} // namespace qrvn::StoppedStepMessages
