/*
 * Checks the arithmetic and the verdict on free disk space. The space required is the worst-case
 * footprint plus a rounded-up share of headroom, raised to a fixed floor of 12,000,000,000 bytes
 * while the command line tools are pending. Free space is then compared with the critical limit
 * and the requirement, and the result records which of the two needs set the limit. Further tests
 * cover a headroom that is not a number, the verdicts that warn, and the stored names.
 */
#include "probing/DiskReadinessConfig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(DiskReadinessEvaluate, RequiredSpaceLimitAndVerdict) {
    // The config holds footprint, headroom share and critical limit. For 10 GB at 0.25 the
    // requirement is 12.5 GB, so 11 GB is low. 4 GB at 0.5 needs 6 GB, which the tools' floor
    // lifts to 12; 8 GB at 0.5 reaches 12 itself, and on that tie the footprint is named. Free
    // space equal to the requirement is enough, as the 5 GB row shows. For 3 bytes at 0.5 the
    // headroom of 1.5 becomes 2, so 4 free bytes fall short of 5.
    struct Case {
        const char* name;
        DiskReadinessConfig config;
        std::optional<std::int64_t> available;
        bool toolsPending;
        DiskReadinessResult expected;
    } cases[] = {
        {"worst case with headroom is short",
         {10'000'000'000, 0.25, 2'000'000'000},
         11'000'000'000,
         false,
         {DiskVerdict::low, 11'000'000'000, 10'000'000'000, 2'500'000'000, DiskLimit::footprint,
          12'500'000'000}},
        {"the tools' floor is higher",
         {4'000'000'000, 0.5, 1'000'000'000},
         10'000'000'000,
         true,
         {DiskVerdict::low, 10'000'000'000, 4'000'000'000, 2'000'000'000,
          DiskLimit::commandLineTools, 12'000'000'000}},
        {"a footprint equal to the floor sets the limit",
         {8'000'000'000, 0.5, 1'000'000'000},
         13'000'000'000,
         true,
         {DiskVerdict::ok, 13'000'000'000, 8'000'000'000, 4'000'000'000, DiskLimit::footprint,
          12'000'000'000}},
        {"critical wins over low and over the tools' floor",
         {4'000'000'000, 0.5, 3'000'000'000},
         2'900'000'000,
         true,
         {DiskVerdict::critical, 2'900'000'000, 4'000'000'000, 2'000'000'000,
          DiskLimit::commandLineTools, 12'000'000'000}},
        {"a negative headroom counts as none",
         {5'000'000'000, -0.5, 1'000'000'000},
         5'000'000'000,
         false,
         {DiskVerdict::ok, 5'000'000'000, 5'000'000'000, 0, DiskLimit::footprint, 5'000'000'000}},
        {"headroom rounds up to whole bytes",
         {3, 0.5, 0},
         4,
         false,
         {DiskVerdict::low, 4, 3, 2, DiskLimit::footprint, 5}},
        {"unreadable free space",
         {10'000'000'000, 0.25, 2'000'000'000},
         std::nullopt,
         true,
         {DiskVerdict::unmeasured, std::nullopt, 10'000'000'000, 2'500'000'000,
          DiskLimit::footprint, 12'500'000'000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = c.config.evaluate(c.available, c.toolsPending);
        // Compared field by field, so that a failure names the number that is off.
        EXPECT_EQ(result.verdict, c.expected.verdict);
        EXPECT_EQ(result.availableBytes, c.expected.availableBytes);
        EXPECT_EQ(result.worstCaseBytes, c.expected.worstCaseBytes);
        EXPECT_EQ(result.headroomBytes, c.expected.headroomBytes);
        EXPECT_EQ(result.limit, c.expected.limit);
        EXPECT_EQ(result.requiredBytes, c.expected.requiredBytes);
    }
}

// NaN compares false with everything, so a plain test for a negative headroom would let it
// through, and converting it to an integer is undefined behaviour.
TEST(DiskReadinessEvaluate, ANaNHeadroomCountsAsNone) {
    DiskReadinessConfig config{7'000'000'000, std::nan(""), 0};
    EXPECT_EQ(config.worstCaseWithHeadroom(), 7'000'000'000);
}

TEST(DiskReadinessEvaluate, OnlyLowAndCriticalNeedAWarning) {
    // The first pair spells out its type because the list's element type is deduced from it; the
    // bare braces after it convert to that type. An unmeasured disk gives no warning, since
    // nothing is known to be short.
    for (auto [verdict, warns] : {std::pair{DiskVerdict::ok, false},
                                  {DiskVerdict::low, true},
                                  {DiskVerdict::critical, true},
                                  {DiskVerdict::unmeasured, false}}) {
        DiskReadinessResult result;
        result.verdict = verdict;
        EXPECT_EQ(result.needsWarning(), warns) << verdict;
        EXPECT_EQ(fromRawValue<DiskVerdict>(rawValue(verdict)), verdict);
    }
    EXPECT_EQ(rawValue(DiskLimit::commandLineTools), "command_line_tools");
    EXPECT_EQ(fromRawValue<DiskLimit>("footprint"), DiskLimit::footprint);
    // Stored names are in snake case and matched exactly, so neither the enumerator's spelling nor
    // a change of case is accepted.
    EXPECT_EQ(fromRawValue<DiskLimit>("commandLineTools"), std::nullopt);
    EXPECT_EQ(fromRawValue<DiskVerdict>("LOW"), std::nullopt);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
