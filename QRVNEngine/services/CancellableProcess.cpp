#include "services/CancellableProcess.h"

namespace qrvn {

void CancellableProcess::attach(std::shared_ptr<ProcessCancellation> handle) {
    std::lock_guard lock(lock_);
    current_ = std::move(handle);
    if (canceled_ && current_)
        current_->cancel(); // still under the lock: lock order is this, then the handle's
}

void CancellableProcess::cancel() {
    std::shared_ptr<ProcessCancellation> handle;
    {
        std::lock_guard lock(lock_);
        canceled_ = true;
        handle = current_;
    }
    if (handle)
        handle->cancel();
}

bool CancellableProcess::isCanceled() const {
    std::lock_guard lock(lock_);
    return canceled_;
}

} // namespace qrvn
