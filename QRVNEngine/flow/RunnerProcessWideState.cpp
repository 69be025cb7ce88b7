/*
 * Gives the runner two callbacks that capture the state by reference: one claims the refresh, one
 * accepts it.
 */
#include "flow/RunnerProcessWideState.h"

namespace qrvn {

void attachProcessWideState(SetupRemediationRunner& runner, ProcessWideState& state) {
    runner.claimBrewIndexRefresh = [&state] { return state.claimBrewIndexRefreshedEvent(); };
    runner.acceptBrewIndexRefresh = [&state] { state.brewIndexRefreshAcceptedFlag.set(true); };
}

} // namespace qrvn
