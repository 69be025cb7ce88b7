#include "services/ProcessTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

class FixedTable final : public ProcessTableReading {
public:
    explicit FixedTable(std::vector<ProcessTableEntry> t) : table(std::move(t)) {}
    std::vector<ProcessTableEntry> readProcessTable() const override { return table; }
    std::vector<ProcessTableEntry> table;
};

TEST(DescendantsToInterrupt, ChildrenBeforeGrandchildrenLowerIdsFirstOutsideTheOwnGroup) {
    // 100 is the program (group 100). 120 and 110 are its children; 110 stayed in group 100.
    // 130 is a grandchild under 120, 105 one under 110; 140 is a great-grandchild.
    const std::vector<ProcessTableEntry> table = {
        {1, 0, 1},       {100, 1, 100},   {120, 100, 120}, {110, 100, 100}, {130, 120, 120},
        {105, 110, 105}, {140, 130, 120}, {999, 1, 999},   {50, 50, 50}, // its own parent: skipped
    };
    EXPECT_EQ(descendantsToInterrupt(100, table), (std::vector<int32_t>{120, 105, 130, 140}));
}

TEST(DescendantsToInterrupt, UnknownGroupsKeepTheDescendant) {
    // The program itself is missing from the table (it may have just exited).
    const std::vector<ProcessTableEntry> table = {{201, 200, 200}, {202, 201, 200}};
    EXPECT_EQ(descendantsToInterrupt(200, table), (std::vector<int32_t>{201, 202}));
    EXPECT_TRUE(descendantsToInterrupt(200, {}).empty());
}

TEST(InterruptProcessTree, DoesNothingForIdsOneAndBelow) {
    FixedTable table({{2, 1, 2}, {3, 0, 3}});
    std::vector<int32_t> sent;
    for (int32_t pid : {0, 1, -5})
        interruptProcessTree(pid, table, [&](int32_t p) { sent.push_back(p); });
    EXPECT_TRUE(sent.empty());
    interruptProcessTree(2, FixedTable({{3, 2, 3}, {1, 2, 1}}),
                         [&](int32_t p) { sent.push_back(p); });
    EXPECT_EQ(sent, std::vector<int32_t>{3}) << "process 1 is never signalled";
}

// A table that the test changes between reads.
class ChangingTable final : public ProcessTableReading {
public:
    std::vector<ProcessTableEntry> readProcessTable() const override { return table; }
    std::vector<ProcessTableEntry> table;
};

TEST(ProcessTreeOf, TheGroupAndTheDescendantsOfTheProgramAndOfItsMembers) {
    // 100 leads group 100. 110 (group 100) was orphaned and adopted by init, its child 111 left
    // the group; 120 is a child in a new group with child 121; 130 is a zombie in the group;
    // 200 is unrelated.
    const std::vector<ProcessTableEntry> table = {
        {100, 1, 100},   {110, 1, 100},         {111, 110, 111}, {120, 100, 120},
        {121, 120, 120}, {130, 100, 100, true}, {200, 1, 200},
    };
    const auto members = processTreeOf(100, table);
    EXPECT_EQ(members.outsideGroup, (std::vector<int32_t>{120, 111, 121}));
    EXPECT_EQ(members.inGroup, (std::vector<int32_t>{110}));
}

TEST(ProcessTreeOf, ListsTheGroupsTheTreeAloneMakesUp) {
    // 120 started a session (group 120) with child 121; 130 joined group 300, which 301 outside
    // the tree shares; 140 joined group 500, the caller's own; 150 leads group 150 but has ended.
    const std::vector<ProcessTableEntry> table = {
        {100, 1, 100},   {120, 100, 120}, {121, 120, 120},       {130, 100, 300}, {301, 1, 300},
        {140, 100, 500}, {501, 1, 500},   {150, 100, 150, true}, {110, 100, 100},
    };
    EXPECT_EQ(processTreeOf(100, table, {}, 500).ownGroups, (std::vector<int32_t>{120}));
    EXPECT_EQ(processTreeOf(100, table).ownGroups, (std::vector<int32_t>{120}))
        << "500 has a member outside the tree";
}

TEST(ProcessTreeFollower, KillsTheGroupsTheTreeAloneMakesUpAsWholes) {
    // 400 started a session with child 401; 600 is no part of the program's tree.
    auto table = std::make_shared<ChangingTable>();
    table->table = {{50, 1, 50}, {100, 50, 100}, {400, 100, 400}, {401, 400, 400}, {600, 50, 600}};
    ProcessTreeFollower tree(table);
    std::vector<std::pair<int32_t, int>> sent, groups;
    auto send = [&](int32_t pid, int s) { sent.emplace_back(pid, s); };
    auto sendToGroup = [&](int32_t group, int s) { groups.emplace_back(group, s); };

    tree.signal(100, SIGINT, send, sendToGroup);
    EXPECT_EQ(sent, (std::vector<std::pair<int32_t, int>>{{400, SIGINT}, {401, SIGINT}}));
    EXPECT_TRUE(groups.empty()) << "a catchable signal goes to each process once";
    sent.clear();
    tree.signal(100, SIGKILL, send, sendToGroup);
    EXPECT_EQ(sent, (std::vector<std::pair<int32_t, int>>{{400, SIGKILL}, {401, SIGKILL}}));
    EXPECT_EQ(groups, (std::vector<std::pair<int32_t, int>>{{400, SIGKILL}}));

    // An unreadable table never ends a stop early, and sends nothing.
    table->table.clear();
    sent.clear();
    EXPECT_TRUE(tree.runs(100));
    tree.signal(100, SIGKILL, send, sendToGroup);
    EXPECT_TRUE(sent.empty());
}

// Reapers as a test gives them: program 100 has one, which lives while `treeRunning`.
class FixedReapers final : public ProgramReapers {
public:
    std::optional<bool> treeRuns(int32_t leader) const override {
        return leader == 100 ? std::optional(treeRunning) : std::nullopt;
    }
    bool signalTree(int32_t leader, int signal) const override {
        if (leader != 100)
            return false;
        requests.emplace_back(leader, signal);
        return true;
    }
    bool treeRunning = true;
    mutable std::vector<std::pair<int32_t, int>> requests;
};

TEST(ProcessTreeFollower, AProgramUnderAReaperIsStoppedThroughItAndRunsWhileItLives) {
    auto table = std::make_shared<ChangingTable>();
    table->table = {{100, 1, 100}, {120, 100, 120}, {200, 1, 200}, {220, 200, 220}};
    auto reapers = std::make_shared<FixedReapers>();
    ProcessTreeFollower tree(table, reapers);
    std::vector<int32_t> sent;
    auto send = [&](int32_t pid, int) { sent.push_back(pid); };

    tree.signal(100, SIGKILL, send);
    EXPECT_TRUE(sent.empty()) << "the reaper signals its tree";
    EXPECT_EQ(reapers->requests, (std::vector<std::pair<int32_t, int>>{{100, SIGKILL}}));
    EXPECT_TRUE(tree.runs(100));
    reapers->treeRunning = false;
    EXPECT_FALSE(tree.runs(100)) << "a reaper lives exactly as long as its tree";

    tree.signal(200, SIGINT, send);
    EXPECT_EQ(sent, std::vector<int32_t>{220}) << "a program without a reaper: the table";
    EXPECT_TRUE(tree.runs(200));
}

TEST(ProcessTreeFollower, KeepsFollowingWhatItSawWhenItsParentEnds) {
    auto table = std::make_shared<ChangingTable>();
    table->table = {{100, 1, 100, false, 7}, {120, 100, 120, false, 8}, {121, 120, 120, false, 9}};
    ProcessTreeFollower tree(table);
    std::vector<int32_t> sent;
    auto send = [&](int32_t pid, int) { sent.push_back(pid); };
    tree.signal(100, 2, send);
    EXPECT_EQ(sent, (std::vector<int32_t>{120, 121}));

    // The program and 120 ended; 121 was adopted by init; 121's child was born since.
    table->table = {{121, 1, 120, false, 9}, {122, 121, 120, false, 10}, {300, 1, 300, false, 11}};
    sent.clear();
    tree.signal(100, 15, send);
    EXPECT_EQ(sent, (std::vector<int32_t>{121, 122}));
    EXPECT_TRUE(tree.runs(100));

    // 121 and 122 ended and a later process got 121's id.
    table->table = {{121, 1, 121, false, 50}};
    sent.clear();
    tree.signal(100, 9, send);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(tree.runs(100));
}

TEST(ParseProcessStat, ReadsTheFieldsAroundAnyName) {
    const std::string tail = " 17071 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 1131387 3133440 408";
    const auto parsed = [](const std::string& line) { return parseProcessStat(line); };
    EXPECT_EQ(parsed("18802 (cat) R 18798 18796" + tail),
              (ProcessTableEntry{18802, 18798, 18796, false, 1131387}));
    // A name may hold blanks, parentheses and a whole fake line.
    EXPECT_EQ(parsed("7 (a) Z 1 2 3 (b) Z 9 9" + tail + ") S 5 6" + tail),
              (ProcessTableEntry{7, 5, 6, false, 1131387}));
    EXPECT_EQ(parsed("8 (zed) Z 1 8" + tail + "\n"), (ProcessTableEntry{8, 1, 8, true, 1131387}));
    for (const std::string& damaged :
         {std::string(), std::string("18802 (cat"), "18802 cat) R 1 2" + tail,
          std::string("18802 (cat) R 1 2 0 -1"), "x (cat) R 1 2" + tail,
          "18802 (cat) RR 1 2" + tail, "18802 (cat) R 1x 2" + tail,
          "99999999999 (cat) R 1 2" + tail})
        EXPECT_EQ(parsed(damaged), std::nullopt) << damaged;
}

TEST(SystemProcessTable, FindsThisProcessWithItsParentAndGroup) {
    const auto table = SystemProcessTable().readProcessTable();
    bool found = false;
    for (const auto& e : table)
        if (e.pid == getpid()) {
            found = true;
            EXPECT_EQ(e.parentPid, getppid());
            EXPECT_EQ(e.groupId, getpgrp());
            EXPECT_GT(e.startTime, 0u);
            EXPECT_FALSE(e.zombie);
        }
    EXPECT_TRUE(found);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
