#include "services/ProcessTree.h"

#include <algorithm>
#include <csignal>
#include <map>
#include <set>

namespace qrvn {

std::vector<int32_t> descendantsToInterrupt(int32_t root, const std::vector<ProcessTableEntry>& table) {
    std::map<int32_t, int32_t> groupOf;
    std::map<int32_t, std::vector<int32_t>> children;
    for (const auto& e : table) {
        groupOf[e.pid] = e.groupId;
        if (e.parentPid != e.pid)
            children[e.parentPid].push_back(e.pid);
    }
    for (auto& [parent, kids] : children)
        std::sort(kids.begin(), kids.end());

    std::vector<int32_t> result;
    std::set<int32_t> visited{root};
    std::vector<int32_t> level{root};
    while (!level.empty()) {
        std::vector<int32_t> next;
        for (int32_t pid : level) {
            auto it = children.find(pid);
            if (it == children.end())
                continue;
            for (int32_t child : it->second)
                if (visited.insert(child).second) {
                    result.push_back(child);
                    next.push_back(child);
                }
        }
        level = std::move(next);
    }

    const auto rootGroup = groupOf.find(root);
    std::erase_if(result, [&](int32_t pid) {
        const auto group = groupOf.find(pid);
        return rootGroup != groupOf.end() && group != groupOf.end() &&
               group->second == rootGroup->second;
    });
    return result;
}

void interruptProcessTree(int32_t pid, const ProcessTableReading& table,
                          const std::function<void(int32_t)>& sendInterrupt) {
    if (pid <= 1)
        return;
    for (int32_t descendant : descendantsToInterrupt(pid, table.readProcessTable()))
        if (descendant > 1)
            sendInterrupt(descendant);
}

void interruptProcessTree(int32_t pid) {
    static const SystemProcessTable table;
    interruptProcessTree(pid, table, [](int32_t p) { ::kill(p, SIGINT); });
}

} // namespace qrvn
