#pragma once
// The application-wide registry of programs whose stop has begun. When the application quits
// it terminates those still running, so none outlives it in its grace period.

#include "services/ProcessCancellation.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

namespace qrvn {

class ProcessStops {
public:
    static ProcessStops& shared();

    void add(const std::shared_ptr<StoppableProcess>& process);
    void remove(const StoppableProcess* process);
    bool contains(const StoppableProcess* process) const;
    std::size_t count() const;
    // Terminates every registered program that still runs; entries stay registered.
    void stopAll();

private:
    mutable std::mutex lock_;
    std::map<const StoppableProcess*, std::shared_ptr<StoppableProcess>> pending_;
};

} // namespace qrvn
