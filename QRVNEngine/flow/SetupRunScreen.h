#pragma once
// The workflow's screen on show: written by the flow model on every change of step, read by the
// root view's screen function (which names the last screen in lifecycle events). Main thread
// only.

#include <optional>
#include <string>

namespace qrvn {

struct SetupRunState {
    std::optional<std::string> stepID; // the screen identifier of the current step
    bool reachedDone = false;          // the "done" screen was shown in this process
    bool operator==(const SetupRunState&) const = default;
};

class SetupRunScreen {
public:
    SetupRunState state;

    // The run screen of the process, used by a flow model made without one of its own. Its
    // state is kept for the whole process.
    static SetupRunScreen& shared();
};

} // namespace qrvn
