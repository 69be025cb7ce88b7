#pragma once
// Whether a process is another running copy of this application. What counts as the same
// application differs by system (services/linux/, services/mac/).

#include <cstdint>

namespace qrvn {

// True when a process with that id exists, has not ended (a zombie has), and is this
// application: on Linux it runs the same program file (the device and inode of
// /proc/<pid>/exe equal those of /proc/self/exe); on the Mac it is a running application whose
// bundle identifier equals this build's. Ids of 0 or below are never a copy. Never fails: a
// process that cannot be inspected (another user's) is not a copy.
bool isRunningCopyOfThisApplication(int32_t pid);

} // namespace qrvn
