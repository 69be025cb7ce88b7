#include "services/posix/ChildSubreaper.h"

namespace qrvn {

// The Mac has no child subreaper: a stop finds an orphan through the program's process group,
// a group the tree alone makes up, or because it was seen in the tree before its parent ended.
bool adoptOrphanedDescendants() {
    return false;
}

} // namespace qrvn
