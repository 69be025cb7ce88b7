#pragma once
// What a run of remedies on the step progress screen hands back to its owner: how it ended and,
// after a failure, the facts that the failure help is built from. Plain values, shared by the
// engine and the screen.

#include "model/AdministratorRefusal.h"
#include "model/CommandLineToolsFailure.h"
#include "model/HomebrewFailure.h"

#include <optional>
#include <string>

namespace qrvn::SetupActionProgressView {

// How a run of one or more remedies ended; deferred when the user put the step off.
enum class Outcome { success, failure, canceled, deferred };

// Why a run failed. Texts taken from the step's output are scrubbed; helpLink is a URL string.
struct FailureDetail {
    std::string errorText; // the scrubbed tail of the output
    bool requiresMacOSUpdate = false;
    bool requiresXcodeLicense = false;
    bool toolsStillDamagedAfterReinstall = false;
    std::optional<HomebrewFailure> homebrewCause;
    std::optional<std::string> screenText; // the text the failure help shows
    std::optional<CommandLineToolsFailure> toolsCause;
    std::optional<std::string> helpLink;
    bool passwordNotAccepted = false;
    bool isAdministrator = false;
    // A snake_case reason code; "password_not_accepted" and "password_not_entered" mark a
    // password that was refused or never typed.
    std::optional<std::string> reason;
    std::optional<AdministratorRefusal> administratorRefusal;

    bool operator==(const FailureDetail&) const = default;
};

} // namespace qrvn::SetupActionProgressView
