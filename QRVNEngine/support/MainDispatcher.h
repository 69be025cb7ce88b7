#pragma once
// The user-interface thread, as the engine sees it. The Qt layer posts onto its event loop;
// tests use a manual queue.

#include <chrono>
#include <functional>

namespace qrvn {

class MainDispatcher {
public:
    virtual ~MainDispatcher() = default;
    // Runs the work on the user-interface thread, after the work already posted.
    virtual void post(std::function<void()> work) = 0;
    // Runs the work on the user-interface thread once the delay has passed.
    virtual void postAfter(std::chrono::nanoseconds delay, std::function<void()> work) = 0;
};

} // namespace qrvn
