#pragma once
// Signalling a program's descendants, read from the process table.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace qrvn {

struct ProcessTableEntry {
    int32_t pid = 0;
    int32_t parentPid = 0;
    int32_t groupId = 0;
    bool zombie = false;    // ended, not yet reaped by its parent
    uint64_t startTime = 0; // tells a process from a later one that got its id
};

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
    bool empty() const { return outsideGroup.empty() && inGroup.empty(); }
};
// `alsoRoots` are processes counted in the tree with their descendants wherever they are.
ProcessTreeMembers processTreeOf(int32_t leader, const std::vector<ProcessTableEntry>& table,
                                 const std::set<int32_t>& alsoRoots = {});

// Follows the tree of one program while it is being stopped. Every process once seen in the
// tree stays in it, so that one whose parent ended meanwhile (adopted by init) is stopped with
// the rest; a later process that got the same id is not.
class ProcessTreeFollower {
public:
    explicit ProcessTreeFollower(std::shared_ptr<const ProcessTableReading> table);

    // Sends `signal` to the members of the leader's tree outside its group, in order. The group
    // itself (the leader included) is signalled by the leader's StoppableProcess operations.
    void signal(int32_t leader, int signal, const std::function<void(int32_t, int)>& send);
    // Whether a process of the leader's tree other than the leader still runs.
    bool runs(int32_t leader);

private:
    ProcessTreeMembers members(int32_t leader);

    const std::shared_ptr<const ProcessTableReading> table_;
    std::mutex lock_;
    std::map<int32_t, uint64_t> seen_; // process id to start time
};

} // namespace qrvn
