/*
 * Checks the accepted flag before claiming the index-refresh event, so a call that comes too early
 * does not use up the single claim.
 */
#include "flow/ProcessWideState.h"

namespace qrvn {

bool ProcessWideState::claimBrewIndexRefreshedEvent() {
    if (!brewIndexRefreshAcceptedFlag.get())
        return false;
    return emitGuard.claim("brew_index_refreshed");
}

ProcessWideState& ProcessWideState::shared() {
    static ProcessWideState state;
    return state;
}

bool claimBrewIndexRefreshedEvent() {
    return ProcessWideState::shared().claimBrewIndexRefreshedEvent();
}

} // namespace qrvn
