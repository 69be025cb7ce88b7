#pragma once
// The process's file-creation mask, read without changing it for other threads: from the
// kernel's status file on Linux (services/linux/), by setting and restoring it under a lock
// on the Mac, which has no call that only reads it (services/mac/).

namespace qrvn {

// The process's file-creation mask (022 when it cannot be read).
unsigned currentUmask();

} // namespace qrvn
