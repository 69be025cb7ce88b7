#include "services/ProcessTree.h"

#include <algorithm>
#include <csignal>
#include <map>
#include <set>

namespace qrvn {

namespace {

// Appends the descendants of `level` not yet visited, children before grandchildren, each
// generation in the order of `children`.
void appendDescendantsByGeneration(std::vector<int32_t> level,
                                   const std::map<int32_t, std::vector<int32_t>>& children,
                                   std::set<int32_t>& visited, std::vector<int32_t>& out) {
    while (!level.empty()) {
        std::vector<int32_t> next;
        for (int32_t pid : level) {
            auto it = children.find(pid);
            if (it == children.end())
                continue;
            for (int32_t child : it->second)
                if (visited.insert(child).second) {
                    out.push_back(child);
                    next.push_back(child);
                }
        }
        level = std::move(next);
    }
}

} // namespace

std::vector<int32_t> descendantsToInterrupt(int32_t root,
                                            const std::vector<ProcessTableEntry>& table) {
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
    appendDescendantsByGeneration({root}, children, visited, result);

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

ProcessTreeMembers processTreeOf(int32_t leader, const std::vector<ProcessTableEntry>& table,
                                 const std::set<int32_t>& alsoRoots) {
    std::map<int32_t, std::vector<int32_t>> children;
    std::map<int32_t, const ProcessTableEntry*> byPid;
    std::vector<int32_t> level{leader};
    std::set<int32_t> visited{leader};
    for (const auto& e : table) {
        byPid[e.pid] = &e;
        if (e.parentPid != e.pid)
            children[e.parentPid].push_back(e.pid);
    }
    // The group's members are roots too: a member whose parent ended still belongs to the tree.
    for (const auto& [pid, entry] : byPid)
        if ((entry->groupId == leader || alsoRoots.count(pid)) && visited.insert(pid).second)
            level.push_back(pid);
    std::vector<int32_t> order(level.begin() + 1, level.end());
    for (auto& [parent, kids] : children)
        std::sort(kids.begin(), kids.end());
    appendDescendantsByGeneration(std::move(level), children, visited, order);

    ProcessTreeMembers members;
    for (int32_t pid : order) {
        const auto* entry = byPid.at(pid);
        if (entry->zombie || pid <= 1)
            continue;
        (entry->groupId == leader ? members.inGroup : members.outsideGroup).push_back(pid);
    }
    return members;
}

ProcessTreeFollower::ProcessTreeFollower(std::shared_ptr<const ProcessTableReading> table)
    : table_(std::move(table)) {}

ProcessTreeMembers ProcessTreeFollower::members(int32_t leader) {
    const auto table = table_->readProcessTable();
    std::lock_guard lock(lock_);
    std::map<int32_t, const ProcessTableEntry*> byPid;
    for (const auto& e : table)
        byPid[e.pid] = &e;
    std::set<int32_t> remembered;
    for (const auto& [pid, started] : seen_) {
        const auto it = byPid.find(pid);
        if (it != byPid.end() && it->second->startTime == started)
            remembered.insert(pid);
    }
    auto found = processTreeOf(leader, table, remembered);
    for (const auto* list : {&found.outsideGroup, &found.inGroup})
        for (int32_t pid : *list)
            seen_.emplace(pid, byPid.at(pid)->startTime);
    return found;
}

void ProcessTreeFollower::signal(int32_t leader, int signal,
                                 const std::function<void(int32_t, int)>& send) {
    if (leader <= 1)
        return;
    for (int32_t pid : members(leader).outsideGroup)
        send(pid, signal);
}

bool ProcessTreeFollower::runs(int32_t leader) {
    return leader > 1 && !members(leader).empty();
}

} // namespace qrvn
