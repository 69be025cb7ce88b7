#pragma once
// The spawn settings of a started program. It inherits no descriptor beyond 0-2. Linux closes the others
// with a file action (services/linux/); the Mac has a spawn flag for it (services/mac/).

#include <csignal>
#include <spawn.h>

namespace qrvn {

// Sets initialised `attributes` for a started program: every signal at its default action, none
// blocked, a process group of its own, and `flags` besides. Allocates nothing, so a forked child
// of a threaded process may call it.
inline void setProgramSpawnAttributes(posix_spawnattr_t& attributes, short flags) {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGDEF |
                                                             POSIX_SPAWN_SETSIGMASK |
                                                             POSIX_SPAWN_SETPGROUP | flags));
}

// Adds to `actions` what closes the descriptors from 3 up in the child, and returns the spawn
// flags to add to the attributes for the same end (0 when none are needed).
short limitInheritedDescriptors(posix_spawn_file_actions_t& actions);

} // namespace qrvn
