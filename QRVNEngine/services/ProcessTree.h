#pragma once
// Signalling a program's descendants, read from the process table.

#include <cstdint>
#include <functional>
#include <vector>

namespace qrvn {

struct ProcessTableEntry {
    int32_t pid = 0;
    int32_t parentPid = 0;
    int32_t groupId = 0;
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
std::vector<int32_t> descendantsToInterrupt(int32_t root, const std::vector<ProcessTableEntry>& table);

// Sends SIGINT to the descendants of `pid` (not to `pid` itself). Nothing for pid <= 1.
void interruptProcessTree(int32_t pid);
void interruptProcessTree(int32_t pid, const ProcessTableReading& table,
                          const std::function<void(int32_t)>& sendInterrupt);

} // namespace qrvn
