#include "services/posix/ChildSubreaper.h"

#include <sys/prctl.h>

namespace qrvn {

bool adoptOrphanedDescendants() {
    static const bool adopting = ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
    return adopting;
}

} // namespace qrvn
