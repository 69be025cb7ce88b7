#pragma once

#include <cstdint>

namespace qrvn {

// Stops the process that the handle watches.
class ProcessCancellation {
public:
    virtual ~ProcessCancellation() = default;
    virtual void cancel() = 0;
};

// A running program that can be stopped. A program that leads its own process group gets the
// signals together with the rest of the group.
class StoppableProcess {
public:
    virtual ~StoppableProcess() = default;
    virtual void interrupt() = 0; // SIGINT
    virtual void terminate() = 0; // SIGTERM
    virtual void kill() = 0;      // SIGKILL
    virtual bool isRunning() const = 0;
    virtual int32_t processIdentifier() const = 0;
};

} // namespace qrvn
