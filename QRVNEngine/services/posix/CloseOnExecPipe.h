#pragma once
// A pipe whose two ends are closed in every program this process starts. Linux makes it in
// one call (services/linux/); the Mac's C library has no pipe2, so there it is pipe and fcntl
// (services/mac/).

namespace qrvn {

// Fills fds with the read and write ends, both close-on-exec, both non-blocking when asked.
// Returns 0, or -1 with errno set, as pipe(2) does.
int openCloseOnExecPipe(int fds[2], bool nonBlocking);

} // namespace qrvn
