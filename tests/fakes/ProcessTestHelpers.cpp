/*
 * Supports tests that start real programs and must know what those programs did and whether they
 * are gone. The programs append lines to a temporary file, which is read afresh on each query, so
 * nothing is cached between calls. Process state and ancestry come from kill and from /proc, which
 * ties these helpers to Linux. Waiting is done by polling in real time with a limit, while
 * finishStops also moves the virtual clock.
 */
#include "fakes/ProcessTestHelpers.h"

#include "fakes/ManualClock.h"
#include "services/ProcessStops.h"
#include "support/TemporaryFiles.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qrvn::test {

// Blocks until the stream yields no further event, so the stream has to end for this to return.
std::vector<ProcessStreamEvent> drain(EventStream<ProcessStreamEvent>& stream) {
    std::vector<ProcessStreamEvent> events;
    while (auto e = stream.next())
        events.push_back(*e);
    return events;
}

RecordFile::RecordFile() : path_(makeTemporaryFile("qrvn-record-", ".txt").string()) {}

RecordFile::~RecordFile() {
    std::remove(path_.c_str());
}

std::vector<std::string> RecordFile::lines() const {
    std::ifstream in(path_);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            result.push_back(line);
    return result;
}

// The file is counted before the deadline is looked at, so lines already present succeed even with
// a zero timeout.
bool RecordFile::waitForLines(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (lines().size() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<int> PidFile::pids() const {
    std::vector<int> result;
    // Takes the text after the last space: "bg 412" gives 412. A line with no space works too,
    // because npos + 1 wraps to 0 and the whole line is parsed.
    for (const auto& line : lines())
        result.push_back(std::stoi(line.substr(line.find_last_of(' ') + 1)));
    return result;
}

int PidFile::pidOf(const std::string& label) const {
    // The space is part of the match, so the label "bg" does not pick up a line such as "bg2 412".
    // The first match wins.
    for (const auto& line : lines())
        if (line.rfind(label + " ", 0) == 0)
            return std::stoi(line.substr(label.size() + 1));
    return 0;
}

void PidFile::killAll() const {
    // Ids of 1 and below are skipped because kill treats 0 and negative values as process groups,
    // and 1 is the init process.
    for (int pid : pids())
        if (pid > 1 && descendsFromThisProcess(pid))
            ::kill(pid, SIGKILL);
}

// Runs before the base destructor removes the file, so the ids can still be read.
PidFile::~PidFile() {
    killAll();
}

std::string SignalRecorder::perlProgram(const std::string& name, bool ignoreInterrupt) const {
    // The file is opened and closed for each record, so a line is written out at once and several
    // programs can append to the same file.
    const std::string rec =
        "sub rec { open(my $f, '>>', '" + path() + "'); print $f \"$_[0]\\n\"; close $f } ";
    std::string program = rec;
    // The exit codes follow the shell's 128 + signal number: 130 for INT (2), 143 for TERM (15).
    // With ignoreInterrupt the INT is recorded and the program carries on, but TERM still ends it.
    if (ignoreInterrupt)
        program += "$SIG{INT} = sub { rec('" + name + " INT') }; ";
    else
        program += "$SIG{INT} = sub { rec('" + name + " INT'); exit 130 }; ";
    program += "$SIG{TERM} = sub { rec('" + name + " TERM'); exit 143 }; ";
    program += "rec('" + name + " ready'); ";
    return program;
}

std::vector<std::string> SignalRecorder::signalLines() const {
    std::vector<std::string> result;
    for (const auto& line : lines())
        if (line.find(" ready") == std::string::npos)
            result.push_back(line);
    return result;
}

std::size_t SignalRecorder::readyCount() const {
    return lines().size() - signalLines().size();
}

namespace {

// The fields of /proc/<pid>/stat after the name: state, parent, group, session; the name apart.
struct StatLine {
    std::string name;
    std::vector<std::string> fields;
};

std::optional<StatLine> readStat(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // The name may itself contain spaces or parentheses, so it runs from the first "(" to the last
    // ")": "7 (a) b) S 1 7 7" gives the name "a) b".
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    StatLine result{line.substr(open + 1, close - open - 1), {}};
    std::istringstream rest(line.substr(close + 1));
    for (std::string field; result.fields.size() < 4 && rest >> field;)
        result.fields.push_back(field);
    if (result.fields.size() < 4)
        return std::nullopt;
    return result;
}

int parentOf(int pid) {
    const auto stat = readStat(pid);
    return stat ? std::atoi(stat->fields[1].c_str()) : 0;
}

std::string describe(int pid) {
    const auto stat = readStat(pid);
    if (!stat)
        return std::to_string(pid) + " (gone)";
    return std::to_string(pid) + " " + stat->name + " state " + stat->fields[0] + " group " +
           stat->fields[2] + " session " + stat->fields[3];
}

} // namespace

bool descendsFromThisProcess(int pid) {
    const int self = ::getpid();
    // The walk starts at the parent, so this process is not its own descendant. It ends at init,
    // at a process that is gone (parent 0) or after 64 steps.
    for (int step = 0, at = pid; step < 64 && at > 1; ++step) {
        at = parentOf(at);
        if (at == self)
            return true;
    }
    return false;
}

bool processIsAlive(int pid) {
    if (::kill(pid, 0) != 0)
        return false;
    // A zombie no longer runs.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    // The state letter stands two places after the last ")", as in "7 (perl) Z". A line that is
    // missing or too short counts as alive, since kill has just found the process.
    return close == std::string::npos || line.size() < close + 3 || line[close + 2] != 'Z';
}

std::string stubbornTreeScript(const PidFile& pids) {
    // Each perl writes its own line once its signals are set, so a test that has read the lines
    // knows the tree is as stubborn as it will be.
    const std::string p = "'" + pids.path() + "'";
    // The Perl text sits in single quotes, which keep the shell from expanding its $ signs, so
    // neither argument may contain a single quote. The record file's path is passed as the
    // argument that shift takes.
    const auto stubborn = [&](const std::string& name, const std::string& ignore) {
        return "/usr/bin/perl -e '" + ignore + "; open(my $f, \">>\", shift) or die; print $f \"" +
               name + " $$\\n\"; close $f; sleep 60' " + p;
    };
    const std::string intTerm = "$SIG{INT}=$SIG{TERM}=\"IGNORE\"";
    // The setsid child cannot write its own line, so the script records $! for it. The loop then
    // waits for the bg, setsid and stubborn lines, for at most about 3000 * 0.01 = 30 seconds,
    // before the foreground job starts.
    return "( " + stubborn("bg", intTerm) +
           " & wait ) &\n"
           "setsid /usr/bin/perl -e 'sleep 60' & echo \"setsid $!\" >> " +
           p + "\n" + stubborn("stubborn", "$SIG{$_}=\"IGNORE\" for keys %SIG") +
           " &\n"
           "n=0; while [ \"$(wc -l < " +
           p +
           ")\" -lt 3 ] && [ $n -lt 3000 ]; do n=$((n + 1)); sleep 0.01; done\n"
           "( " +
           stubborn("fg", intTerm) + " & echo ready; wait )\n";
}

::testing::AssertionResult processesEnd(const std::vector<int>& pids) {
    // The last signal may still be on its way, on a machine that is busy.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::any_of(pids.begin(), pids.end(), processIsAlive)) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            auto failure = ::testing::AssertionFailure() << "still running (this process is "
                                                         << ::getpid() << "):";
            for (int pid : pids)
                if (processIsAlive(pid)) {
                    failure << "\n  " << describe(pid);
                    // Up to this process, or to the process that adopted it.
                    for (int step = 0, at = parentOf(pid); step < 8 && at > 0; ++step) {
                        failure << "\n    below " << describe(at);
                        // Stops after describing init or this process; otherwise moves one level
                        // up.
                        at = at > 1 && at != ::getpid() ? parentOf(at) : 0;
                    }
                }
            return failure;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ::testing::AssertionSuccess();
}

bool finishStops(ManualClock& clock) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Each round waits up to 50 ms for a sleeper and then advances at most one step of 0.1 s, so
    // the stop tasks get real time to run between steps.
    while (ProcessStops::shared().count() && std::chrono::steady_clock::now() < giveUp)
        clock.advanceInSteps(0.1, 0.1, std::chrono::milliseconds(50));
    return ProcessStops::shared().count() == 0;
}

std::vector<int> processesWithArgument(const std::string& word) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string argument;
        // Arguments in cmdline are separated by NUL bytes. The word must equal a whole argument,
        // and the break lists a process once even if the word occurs twice.
        while (std::getline(cmdline, argument, '\0'))
            if (argument == word) {
                if (processIsAlive(std::stoi(name)))
                    found.push_back(std::stoi(name));
                break;
            }
    }
    return found;
}

} // namespace qrvn::test
