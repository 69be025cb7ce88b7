#include "services/ProcessStops.h"

#include <vector>

namespace qrvn {

ProcessStops& ProcessStops::shared() {
    // Never destroyed: stop tasks may still use it while the application exits.
    static ProcessStops* registry = new ProcessStops();
    return *registry;
}

void ProcessStops::add(const std::shared_ptr<StoppableProcess>& process) {
    std::lock_guard lock(lock_);
    pending_[process.get()] = process;
}

void ProcessStops::remove(const StoppableProcess* process) {
    std::lock_guard lock(lock_);
    pending_.erase(process);
}

bool ProcessStops::contains(const StoppableProcess* process) const {
    std::lock_guard lock(lock_);
    return pending_.count(process) != 0;
}

std::size_t ProcessStops::count() const {
    std::lock_guard lock(lock_);
    return pending_.size();
}

void ProcessStops::stopAll() {
    std::vector<std::shared_ptr<StoppableProcess>> programs;
    {
        std::lock_guard lock(lock_);
        for (auto& [id, process] : pending_)
            programs.push_back(process);
    }
    for (auto& process : programs)
        if (process->isRunning())
            process->terminate();
}

} // namespace qrvn
