/*
 * Lets one claim win per key: insertion under the lock reports whether the key was new.
 */
#include "flow/EmitGuard.h"

#include "flow/ProcessWideState.h"

namespace qrvn {

bool EmitGuard::claim(const std::string& key) {
    return claimed_.withLock(
        [&](std::set<std::string>& claimed) { return claimed.insert(key).second; });
}

EmitGuard& EmitGuard::shared() {
    return ProcessWideState::shared().emitGuard;
}

} // namespace qrvn
