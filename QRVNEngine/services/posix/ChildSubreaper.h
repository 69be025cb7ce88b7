#pragma once
// Keeping what a started program leaves behind among this process's descendants.

namespace qrvn {

// Makes this process the reaper of orphans among its descendants (once; later calls only
// report): a process whose parent ends is re-parented to this process instead of init, so that
// the stop of the program that started it still finds it. True when orphans are adopted.
// Linux: prctl(PR_SET_CHILD_SUBREAPER). The Mac has no such switch: false, and an orphan goes to
// launchd (docs/ARCHITECTURE.md, "The platform split", says what a stop still finds then).
bool adoptOrphanedDescendants();

} // namespace qrvn
