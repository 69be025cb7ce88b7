#include "services/ProcessTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace qrvn {
namespace {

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
        {1, 0, 1},       {100, 1, 100},   {120, 100, 120}, {110, 100, 100},
        {130, 120, 120}, {105, 110, 105}, {140, 130, 120}, {999, 1, 999},
        {50, 50, 50}, // its own parent: skipped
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
    interruptProcessTree(2, FixedTable({{3, 2, 3}, {1, 2, 1}}), [&](int32_t p) { sent.push_back(p); });
    EXPECT_EQ(sent, std::vector<int32_t>{3}) << "process 1 is never signalled";
}

TEST(SystemProcessTable, FindsThisProcessWithItsParentAndGroup) {
    const auto table = SystemProcessTable().readProcessTable();
    bool found = false;
    for (const auto& e : table)
        if (e.pid == getpid()) {
            found = true;
            EXPECT_EQ(e.parentPid, getppid());
            EXPECT_EQ(e.groupId, getpgrp());
        }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace qrvn
