#include "services/posix/SpawnDescriptors.h"

namespace qrvn {

// With this flag the child keeps only the descriptors that the file actions name (0-2).
short limitInheritedDescriptors(posix_spawn_file_actions_t&) {
    return POSIX_SPAWN_CLOEXEC_DEFAULT;
}

} // namespace qrvn
