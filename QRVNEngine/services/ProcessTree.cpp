#include "services/ProcessTree.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <csignal>
#include <map>
#include <set>
#include <unistd.h>

namespace qrvn {

std::optional<ProcessTableEntry> parseProcessStat(std::string_view line) {
    const auto open = line.find(" (");
    const auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    // Fields 1, then 3 onwards after the name: state ppid pgrp session tty tpgid flags minflt
    // cminflt majflt cmajflt utime stime cutime cstime priority nice threads itrealvalue start.
    std::array<std::string_view, 21> fields{line.substr(0, open)};
    std::string_view rest = line.substr(close + 1);
    for (std::size_t field = 1; field < fields.size(); ++field) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(start);
        const auto end = std::min(rest.find(' '), rest.size());
        fields[field] = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    const auto number = [](std::string_view text, auto& out) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return error == std::errc() && end == text.data() + text.size();
    };
    ProcessTableEntry entry;
    if (!number(fields[0], entry.pid) || !number(fields[2], entry.parentPid) ||
        !number(fields[3], entry.groupId) || !number(fields[20], entry.startTime) ||
        fields[1].size() != 1)
        return std::nullopt;
    entry.zombie = fields[1] == "Z";
    return entry;
}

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
                                 const std::set<int32_t>& alsoRoots, int32_t foreignGroup) {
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
    std::map<int32_t, bool> wholly; // group to whether each running member is in the tree
    for (const auto& [pid, entry] : byPid)
        if (!entry->zombie && entry->groupId != leader && entry->groupId > 1 &&
            entry->groupId != foreignGroup) {
            auto [it, added] = wholly.emplace(entry->groupId, true);
            it->second = it->second && visited.count(pid) > 0;
        }
    for (const auto& [group, inTree] : wholly)
        if (inTree)
            members.ownGroups.push_back(group);
    return members;
}

ProcessTreeFollower::ProcessTreeFollower(std::shared_ptr<const ProcessTableReading> table,
                                         std::shared_ptr<const ProgramReapers> reapers)
    : table_(std::move(table)), reapers_(std::move(reapers)) {}

std::optional<ProcessTreeMembers> ProcessTreeFollower::members(int32_t leader) {
    const auto table = table_->readProcessTable();
    if (table.empty())
        return std::nullopt; // a readable table holds this process at least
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
    auto found = processTreeOf(leader, table, remembered, ::getpgrp());
    for (const auto* list : {&found.outsideGroup, &found.inGroup})
        for (int32_t pid : *list)
            seen_.emplace(pid, byPid.at(pid)->startTime);
    return found;
}

void ProcessTreeFollower::signal(int32_t leader, int signal,
                                 const std::function<void(int32_t, int)>& send,
                                 const std::function<void(int32_t, int)>& sendToGroup) {
    if (leader <= 1 || (reapers_ && reapers_->signalTree(leader, signal)))
        return;
    const auto found = members(leader);
    if (!found)
        return;
    for (int32_t pid : found->outsideGroup)
        send(pid, signal);
    if (signal == SIGKILL && sendToGroup)
        for (int32_t group : found->ownGroups)
            sendToGroup(group, signal);
}

bool ProcessTreeFollower::runs(int32_t leader) {
    if (leader <= 1)
        return false;
    if (const auto known = reapers_ ? reapers_->treeRuns(leader) : std::nullopt)
        return *known;
    const auto found = members(leader);
    return !found || !found->empty();
}

} // namespace qrvn
