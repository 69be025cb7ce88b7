#pragma once
// Runs a program that may hang: when the time limit passes first, the program and its
// descendants are stopped and the caller learns that the run did not finish.

#include "services/ProcessRunning.h"
#include "support/Clock.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace qrvn {

// A one-way switch: whoever sets `done` first under the lock wins.
struct OnceLatch {
    std::mutex lock;
    bool done = false;
};

struct TimedRunResult {
    int32_t status = -1; // the exit status when the run finished in time; -1 otherwise
    std::string output;  // the lines received, joined with line feeds
    bool finished = false;
    bool operator==(const TimedRunResult&) const = default;
};

// How long the output is still read after the stop sequence's SIGKILL, both counted from the call.
// The call returns by the time limit + 5.0 s (grace) + 2.0 s (until SIGKILL) + 1 s: this, and
// the time the caller's thread takes to wake on a busy machine.
inline constexpr double readingAfterKill = 0.9;

// The output kept of a timed run: whole lines up to this many bytes; later lines are read and
// dropped.
inline constexpr std::size_t timedRunOutputLimit = std::size_t{64} << 20;

TimedRunResult runProcessWithTimeout(ProcessRunning& runner, const std::string& executable,
                                     const std::vector<std::string>& arguments,
                                     const std::optional<Environment>& environment,
                                     double timeLimitSeconds,
                                     std::shared_ptr<Clock> clock = Clock::system(),
                                     std::size_t outputLimit = timedRunOutputLimit);

} // namespace qrvn
