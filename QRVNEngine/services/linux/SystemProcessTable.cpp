#include "services/ProcessTree.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

namespace qrvn {

// One /proc/<pid>/stat per process.
std::vector<ProcessTableEntry> SystemProcessTable::readProcessTable() const {
    std::vector<ProcessTableEntry> table;
    DIR* proc = opendir("/proc");
    if (!proc)
        return table;
    while (dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        std::ifstream stat("/proc/" + name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue; // the process ended meanwhile
        // pid (comm) state ppid pgrp ...; comm may hold blanks and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state, skipped;
        long ppid = 0, pgrp = 0;
        if (!(rest >> state >> ppid >> pgrp))
            continue;
        for (int field = 6; field <= 21 && rest >> skipped; ++field) {
        }
        unsigned long long started = 0;
        rest >> started; // field 22, in clock ticks since boot
        table.push_back({static_cast<int32_t>(std::stol(name)), static_cast<int32_t>(ppid),
                         static_cast<int32_t>(pgrp), state == "Z", started});
    }
    closedir(proc);
    return table;
}

} // namespace qrvn
