#include "services/posix/CloseOnExecPipe.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qrvn {

// A program started between pipe and fcntl cannot inherit the ends: every program is started
// with POSIX_SPAWN_CLOEXEC_DEFAULT (services/mac/SpawnDescriptors.cpp).
int openCloseOnExecPipe(int fds[2], bool nonBlocking) {
    if (pipe(fds) != 0)
        return -1;
    for (int i = 0; i < 2; ++i) {
        const int statusFlags = fcntl(fds[i], F_GETFL);
        if (fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0 || statusFlags < 0 ||
            (nonBlocking && fcntl(fds[i], F_SETFL, statusFlags | O_NONBLOCK) != 0)) {
            const int error = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            errno = error;
            return -1;
        }
    }
    return 0;
}

} // namespace qrvn
