#pragma once
// Signalling a program's descendants, read from the process table.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace qrvn {

struct ProcessTableEntry {
    int32_t pid = 0;
    int32_t parentPid = 0;
    int32_t groupId = 0;
    bool zombie = false;    // ended, not yet reaped by its parent
    uint64_t startTime = 0; // tells a process from a later one that got its id
    bool operator==(const ProcessTableEntry&) const = default;
};

// The entry of one line of Linux's /proc/<pid>/stat ("pid (comm) state ppid pgrp ..."; comm may
// hold blanks and parentheses); none when the line is damaged.
std::optional<ProcessTableEntry> parseProcessStat(std::string_view line);

class ProcessTableReading {
public:
    virtual ~ProcessTableReading() = default;
    // Every process of the machine; empty when the table cannot be read.
    virtual std::vector<ProcessTableEntry> readProcessTable() const = 0;
};

// The kernel's process table (/proc on Linux, sysctl KERN_PROC_ALL on macOS; read in
// services/linux/ and services/mac/).
class SystemProcessTable final : public ProcessTableReading {
public:
    std::vector<ProcessTableEntry> readProcessTable() const override;
};

// What the reapers of the programs started here know (services/posix/ChildSubreaper.h): each
// program's reaper adopts whatever the program leaves behind, and nothing else.
class ProgramReapers {
public:
    virtual ~ProgramReapers() = default;
    // Whether anything of the program's tree, the program included, still runs: its reaper
    // lives exactly as long. None when the program has no reaper.
    virtual std::optional<bool> treeRuns(int32_t leader) const = 0;
    // Has the program's reaper send `signal` to the tree as a stop does
    // (ChildSubreaper.h, `signalTreeRequest`); false when the program has no reaper.
    virtual bool signalTree(int32_t leader, int signal) const = 0;
};

// The descendants of `root` to interrupt, children before grandchildren, lower ids first
// within a family, leaving out those known to share root's process group.
std::vector<int32_t> descendantsToInterrupt(int32_t root,
                                            const std::vector<ProcessTableEntry>& table);

// Sends SIGINT to the descendants of `pid` (not to `pid` itself). Nothing for pid <= 1.
void interruptProcessTree(int32_t pid);
void interruptProcessTree(int32_t pid, const ProcessTableReading& table,
                          const std::function<void(int32_t)>& sendInterrupt);

// The tree of a program that leads its own process group: the members of the group and the
// descendants of the program and of those members. A process that has left the tree (its parent
// ended and init adopted it) is not part of it; ended processes not yet reaped are left out.
struct ProcessTreeMembers {
    // Outside the program's group: children before grandchildren, lower ids first in a family.
    std::vector<int32_t> outsideGroup;
    // In the group, the program itself excepted.
    std::vector<int32_t> inGroup;
    // Other process groups whose every running member is in the tree (made in it with setsid or
    // setpgid), ascending: a signal to such a group also reaches what it forks meanwhile.
    std::vector<int32_t> ownGroups;
    bool empty() const { return outsideGroup.empty() && inGroup.empty(); }
};
// `alsoRoots` are processes counted in the tree with their descendants wherever they are;
// `foreignGroup` (this process's own group) is never one of the tree's own groups.
ProcessTreeMembers processTreeOf(int32_t leader, const std::vector<ProcessTableEntry>& table,
                                 const std::set<int32_t>& alsoRoots = {}, int32_t foreignGroup = 0);

// Follows the tree of one program while it is being stopped. Every process once seen in the
// tree stays in it, so that one whose parent ended meanwhile (adopted by init) is stopped with
// the rest; a later process that got the same id is not. With `reapers`, a program that runs
// under a reaper of its own is signalled through its reaper, which finds its whole tree, and
// runs exactly while the reaper does; for one without, the table is read.
class ProcessTreeFollower {
public:
    explicit ProcessTreeFollower(std::shared_ptr<const ProcessTableReading> table,
                                 std::shared_ptr<const ProgramReapers> reapers = nullptr);

    // Sends `signal` to the members of the leader's tree outside its group, in order; SIGKILL
    // then also goes, through `sendToGroup`, to each of the tree's own groups as a whole. The
    // leader's group itself (the leader included) is signalled by the leader's StoppableProcess
    // operations; this process's own group never is.
    void signal(int32_t leader, int signal, const std::function<void(int32_t, int)>& send,
                const std::function<void(int32_t, int)>& sendToGroup = nullptr);
    // Whether a process of the leader's tree other than the leader still runs; true when the
    // process table cannot be read.
    bool runs(int32_t leader);

private:
    // None when the process table cannot be read.
    std::optional<ProcessTreeMembers> members(int32_t leader);

    const std::shared_ptr<const ProcessTableReading> table_;
    const std::shared_ptr<const ProgramReapers> reapers_;
    std::mutex lock_;
    std::map<int32_t, uint64_t> seen_; // process id to start time
};

} // namespace qrvn
