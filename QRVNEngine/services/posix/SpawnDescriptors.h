#pragma once
// Keeps a started program from inheriting any descriptor beyond 0-2. Linux closes the others
// with a file action (services/linux/); the Mac has a spawn flag for it (services/mac/).

#include <spawn.h>

namespace qrvn {

// Adds to `actions` what closes the descriptors from 3 up in the child, and returns the spawn
// flags to add to the attributes for the same end (0 when none are needed).
short limitInheritedDescriptors(posix_spawn_file_actions_t& actions);

} // namespace qrvn
