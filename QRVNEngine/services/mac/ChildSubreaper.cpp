#include "services/posix/ChildSubreaper.h"

#include "support/PlatformError.h"

namespace qrvn {

// The Mac has no child subreaper: programs start directly, and an orphan goes to launchd. A stop
// finds it only while it stays in the program's process group, in a group the tree alone makes
// up, or once it was seen in the tree before its parent ended.
bool programsHaveReapers() {
    return false;
}

ReaperStart startUnderReaper(const char* executable, char* const[], char* const[], int, int) {
    throw PlatformError::fromErrno(ENOSYS, executable);
}

void sendReaperRequest(int, unsigned char) {}

} // namespace qrvn
