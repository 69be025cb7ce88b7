/*
 * Creates pipes whose ends are close-on-exec from the start, leaving no gap for a concurrent exec.
 */
#include "services/posix/CloseOnExecPipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace qrvn {

int openCloseOnExecPipe(int fds[2], bool nonBlocking) {
    return pipe2(fds, O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
}

} // namespace qrvn
