#include "fakes/ProcessTestHelpers.h"

#include "support/TemporaryFiles.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qrvn::test {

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
    for (const auto& line : lines())
        result.push_back(std::stoi(line.substr(line.find_last_of(' ') + 1)));
    return result;
}

int PidFile::pidOf(const std::string& label) const {
    for (const auto& line : lines())
        if (line.rfind(label + " ", 0) == 0)
            return std::stoi(line.substr(label.size() + 1));
    return 0;
}

void PidFile::killAll() const {
    for (int pid : pids())
        if (pid > 1)
            ::kill(pid, SIGKILL);
}

PidFile::~PidFile() {
    killAll();
}

std::string SignalRecorder::perlProgram(const std::string& name, bool ignoreInterrupt) const {
    const std::string rec =
        "sub rec { open(my $f, '>>', '" + path() + "'); print $f \"$_[0]\\n\"; close $f } ";
    std::string program = rec;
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

bool processIsAlive(int pid) {
    if (::kill(pid, 0) != 0)
        return false;
    // A zombie no longer runs.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || line.size() < close + 3 || line[close + 2] != 'Z';
}

std::string stubbornTreeScript(const PidFile& pids) {
    // Each perl writes its own line once its signals are set, so a test that has read the lines
    // knows the tree is as stubborn as it will be.
    const std::string p = "'" + pids.path() + "'";
    const auto stubborn = [&](const std::string& name, const std::string& ignore) {
        return "/usr/bin/perl -e '" + ignore + "; open(my $f, \">>\", shift) or die; print $f \"" +
               name + " $$\\n\"; close $f; sleep 60' " + p;
    };
    const std::string intTerm = "$SIG{INT}=$SIG{TERM}=\"IGNORE\"";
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

bool processesEnd(const std::vector<int>& pids) {
    // The last signal may still be on its way, on a machine that is busy.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::any_of(pids.begin(), pids.end(), processIsAlive)) {
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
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
