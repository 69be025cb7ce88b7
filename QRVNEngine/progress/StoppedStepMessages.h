#pragma once
// The line with which the progress panel's keep-alive ends a step that stopped responding (a
// stall) or ran too long (the cap). The login-shell switch is not something to install by hand,
// so its lines never send the user to a terminal.

#include "model/SetupRemediation.h"

#include <cstdint>
#include <string>

namespace qrvn::StoppedStepMessages {

// Whether a stopped step's lines may suggest installing it by hand in a terminal.
bool offersTerminalInstall(const SetupRemediation& remedy);

// "This step stopped responding for <duration>, so it was stopped. You can try again[, or install
// it yourself in a terminal]." The duration is durationWording (progress/RunStreamKeepAlive.h) of
// the whole seconds.
std::string stallWithTerminal(std::int64_t seconds);
std::string stallWithoutTerminal(std::int64_t seconds);
// "This step ran for <duration> and was stopped, so the rest of the setup could continue. You can
// try again[, or install it yourself in a terminal]."
std::string capWithTerminal(std::int64_t seconds);
std::string capWithoutTerminal(std::int64_t seconds);

// The form of each for `remedy`.
std::string stall(const SetupRemediation& remedy, std::int64_t seconds);
std::string cap(const SetupRemediation& remedy, std::int64_t seconds);

} // namespace qrvn::StoppedStepMessages
