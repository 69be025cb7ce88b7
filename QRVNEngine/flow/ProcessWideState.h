#pragma once
// The values that live for the whole process rather than for one workflow, shared by the flow
// model, the workflow screens, the step progress view and the remediation runner, which run on
// different threads. Each value has a lock of its own that guards it and nothing else; no
// operation holds two of these locks at once. A reader copies the value under its lock and
// uses the copy after releasing it.
//
// Code that uses them takes a ProcessWideState (shared() by default), so that each test can
// start from a fresh one.

#include "flow/DisplayCounter.h"
#include "flow/EmitGuard.h"
#include "flow/LoginShellChoice.h"
#include "probing/QRVNLanguage.h"
#include "support/Guarded.h"

#include <optional>
#include <set>
#include <string>

namespace qrvn {

struct ProcessWideState {
    ProcessWideState() = default;
    ProcessWideState(const ProcessWideState&) = delete;
    ProcessWideState& operator=(const ProcessWideState&) = delete;

    EmitGuard emitGuard;
    DisplayCounter displayCounter;
    // Added to by the languages picker; read by the outcome audit.
    Guarded<std::set<QRVNLanguage>> chosenLanguages;
    // Remedies whose last run stopped because no password was entered ("password_not_entered");
    // an id leaves the set when its remedy starts again. Read by the outcome audit.
    Guarded<std::set<std::string>> passwordNotEnteredRemediationIDs;
    // The login-shell notice's decision; none until it decides.
    Guarded<std::optional<LoginShellChoice>> loginShellChoice;
    // The user accepted the Homebrew index refresh, or a remedy asked for it.
    Guarded<bool> brewIndexRefreshAcceptedFlag;

    // False, claiming nothing, while the refresh was not accepted; afterwards claims
    // "brew_index_refreshed" in emitGuard and returns the claim's result: true at most once.
    // Releases the flag's lock before it takes the guard's.
    bool claimBrewIndexRefreshedEvent();

    // The values of the process, made on first use.
    static ProcessWideState& shared();
};

// claimBrewIndexRefreshedEvent of the shared values.
bool claimBrewIndexRefreshedEvent();

} // namespace qrvn
