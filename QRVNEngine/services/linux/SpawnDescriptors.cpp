/*
 * Closes descriptors from 3 up in a spawned program.
 */
#include "services/posix/SpawnDescriptors.h"

namespace qrvn {

short limitInheritedDescriptors(posix_spawn_file_actions_t& actions) {
    // File actions run in the order they were added, so one that copies from a descriptor above 2
    // has to come before this.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    return 0;
}

} // namespace qrvn
