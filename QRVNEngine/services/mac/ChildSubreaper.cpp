#include "services/posix/ChildSubreaper.h"

namespace qrvn {

// No subreaper on the Mac: a stop finds an orphan only through the program's process group or
// because it was seen in the tree before its parent ended (services/ProcessTree.h).
bool adoptOrphanedDescendants() {
    return false;
}

} // namespace qrvn
