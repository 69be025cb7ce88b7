#include "services/ProcessTree.h"

#include <cerrno>
#include <sys/sysctl.h>
#include <vector>

namespace qrvn {

namespace {
uint64_t startTimeOfRecord(const kinfo_proc& record) {
    return uint64_t(record.kp_proc.p_starttime.tv_sec) * 1000000 +
           uint64_t(record.kp_proc.p_starttime.tv_usec);
}
} // namespace

// sysctl KERN_PROC_ALL. The table can grow between the size query and the read: a read that
// finds it grew (ENOMEM) tries again, three times in all.
std::vector<ProcessTableEntry> SystemProcessTable::readProcessTable() const {
    int name[3] = {CTL_KERN, KERN_PROC, KERN_PROC_ALL};
    for (int attempt = 0; attempt < 3; ++attempt) {
        size_t size = 0;
        if (sysctl(name, 3, nullptr, &size, nullptr, 0) != 0 || size == 0)
            return {};
        std::vector<kinfo_proc> records(size / sizeof(kinfo_proc) + 64);
        size = records.size() * sizeof(kinfo_proc);
        if (sysctl(name, 3, records.data(), &size, nullptr, 0) != 0) {
            if (errno == ENOMEM)
                continue;
            return {};
        }
        std::vector<ProcessTableEntry> table;
        for (size_t i = 0; i < size / sizeof(kinfo_proc); ++i)
            table.push_back({records[i].kp_proc.p_pid, records[i].kp_eproc.e_ppid,
                             records[i].kp_eproc.e_pgid, records[i].kp_proc.p_stat == SZOMB,
                             startTimeOfRecord(records[i])});
        return table;
    }
    return {};
}

} // namespace qrvn
