#pragma once
// The engine's user-interface thread on Qt: work posted from any thread runs on the thread of
// the application object, in the order posted; delayed work runs from a single-shot timer
// there. Work posted while no application object exists, or still queued when it goes, is
// dropped.

#include "support/MainDispatcher.h"

namespace qrvn {

class QtMainDispatcher final : public MainDispatcher {
public:
    void post(std::function<void()> work) override;
    // The delay is rounded up to whole milliseconds, so the work never runs early.
    void postAfter(std::chrono::nanoseconds delay, std::function<void()> work) override;
};

} // namespace qrvn
