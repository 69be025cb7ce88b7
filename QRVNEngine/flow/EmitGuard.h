#pragma once
// Once-only event keys. An event that may be sent once per process claims its key first (the
// event's name, often followed by "." and what it is about) and is sent only when the claim
// wins. Keys live until the process ends; nothing gives them back. Safe from any thread.

#include "support/Guarded.h"

#include <set>
#include <string>

namespace qrvn {

class EmitGuard {
public:
    EmitGuard() = default;
    EmitGuard(const EmitGuard&) = delete;
    EmitGuard& operator=(const EmitGuard&) = delete;

    // True for the first claim of the key, false for every later one.
    bool claim(const std::string& key);

    // The guard of the process (that of ProcessWideState::shared()).
    static EmitGuard& shared();

private:
    Guarded<std::set<std::string>> claimed_;
};

} // namespace qrvn
