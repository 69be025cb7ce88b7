#pragma once
// Helpers for tests that run real programs: reading a whole stream, recording which signals
// programs received, and making sure no test leaves a process behind.

#include "services/ProcessRunning.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace qrvn::test {

class ManualClock;

std::vector<ProcessStreamEvent> drain(EventStream<ProcessStreamEvent>& stream);

// A file that the programs of a test append lines to.
class RecordFile {
public:
    RecordFile();
    ~RecordFile();
    const std::string& path() const { return path_; }
    std::vector<std::string> lines() const;
    // Waits (real time, at most `timeout`) until the file holds at least `count` lines.
    bool waitForLines(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    std::string path_;
};

// Process ids written by test programs, one a line, optionally after a label
// ("<label> <pid>"); killAll sends SIGKILL to each that lives and descends from this process
// (through a reaper), so an id that another program got meanwhile is left alone.
class PidFile : public RecordFile {
public:
    std::vector<int> pids() const;
    int pidOf(const std::string& label) const; // 0 when absent
    void killAll() const;
    ~PidFile();
};

// Perl snippets that record the SIGINT and SIGTERM a program receives (and then exit), and
// "<name> ready" once the handlers are in place.
class SignalRecorder : public RecordFile {
public:
    std::string perlProgram(const std::string& name, bool ignoreInterrupt = false) const;
    std::vector<std::string> signalLines() const; // without the "ready" lines
    std::size_t readyCount() const;
};

bool processIsAlive(int pid);
// Whether `pid` is this process's child, grandchild and so on.
bool descendsFromThisProcess(int pid);

// A bash script that builds a tree hard to stop and then prints "ready": a background job whose
// child ignores INT and TERM, a child in a session of its own, a child that ignores every signal
// it can, and a foreground job whose child ignores INT and TERM. Every process but the script
// writes "<label> <pid>" to `pids` (labels bg, setsid, stubborn, fg).
std::string stubbornTreeScript(const PidFile& pids);
// Waits (real time, at most 10 s) until none of the processes runs. A failure names each that
// still runs with its state, group, session and line of ancestors.
::testing::AssertionResult processesEnd(const std::vector<int>& pids);
// Moves the virtual clock on until the stop tasks of stopped programs have ended; true when
// they have. Bounded by real time (two minutes), not by steps: on a busy machine each of a
// stop's looks may take a while before its thread sleeps on the clock again.
bool finishStops(ManualClock& clock);
// The processes that run (zombies left out) with `word` among their arguments.
std::vector<int> processesWithArgument(const std::string& word);

} // namespace qrvn::test
