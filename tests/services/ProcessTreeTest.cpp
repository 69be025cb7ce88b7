#include "services/ProcessTree.h"

#include <gtest/gtest.h>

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
