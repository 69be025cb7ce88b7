#include "services/posix/FileCreationMask.h"

#include <mutex>
#include <sys/stat.h>

namespace qrvn {

// umask(2) is the only way to read the mask, and it sets one. While it is changed, the mask in
// force is 077, so a file another thread creates in that moment is only more private. The lock
// keeps two readers from restoring each other's value.
unsigned currentUmask() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return static_cast<unsigned>(mask);
}

} // namespace qrvn
