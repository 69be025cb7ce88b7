#pragma once
// The holder a runner creates for one step: lets the step be cancelled before or while its
// current program runs. Once cancelled, every handle attached later is cancelled at once.

#include "services/ProcessCancellation.h"

#include <memory>
#include <mutex>

namespace qrvn {

class CancellableProcess {
public:
    void attach(std::shared_ptr<ProcessCancellation> handle);
    void cancel();
    bool isCanceled() const;

private:
    mutable std::mutex lock_;
    std::shared_ptr<ProcessCancellation> current_;
    bool canceled_ = false;
};

} // namespace qrvn
