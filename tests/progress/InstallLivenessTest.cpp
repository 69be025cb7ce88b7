/*
 * Checks how free-space readings become the size of each change, first on a tracker alone and then
 * through diskMovement, which takes its readings from a volume. A change needs two good readings
 * in a row, so a tracker carries state from call to call and the order of calls in a test decides
 * its results. The last test shares one tracker between threads.
 */
#include "progress/InstallLiveness.h"

#include "fakes/FakeVolumeSpace.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Reading = std::optional<std::int64_t>;

struct TrackerCase {
    const char* name;
    std::vector<Reading> readings;
    // One entry per reading. It is nullopt when that reading or the one before it failed, and for
    // the first reading, which has nothing to compare with.
    std::vector<Reading> changes;
};

void PrintTo(const TrackerCase& c, std::ostream* os) {
    *os << c.name;
}

class TrackerCases : public testing::TestWithParam<TrackerCase> {};

TEST_P(TrackerCases, ReportsTheMagnitudeOfEachChange) {
    InstallLiveness::Tracker tracker;
    std::vector<Reading> changes;
    for (const auto& reading : GetParam().readings)
        changes.push_back(tracker.recordReading(reading));
    EXPECT_EQ(changes, GetParam().changes);
}

constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
// From kMin to kMax is a distance of 2^64 - 1, which std::int64_t can't hold, so the saturating
// case expects kMax in both directions.
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    InstallLiveness, TrackerCases,
    testing::Values(TrackerCase{"FreedAndUsedCountAlike", {100, 90, 95}, {std::nullopt, 10, 5}},
                    TrackerCase{"AFailedReadingClearsThePrevious",
                                {100, std::nullopt, 100},
                                {std::nullopt, std::nullopt, std::nullopt}},
                    TrackerCase{"TwoGoodReadingsAfterAFailure",
                                {100, std::nullopt, 100, 130},
                                {std::nullopt, std::nullopt, std::nullopt, 30}},
                    TrackerCase{"UnchangedIsZero", {7, 7}, {std::nullopt, 0}},
                    TrackerCase{"AChangePastTheRangeSaturates",
                                {kMin, kMax, kMin},
                                {std::nullopt, kMax, kMax}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstallLivenessTest, DiskMovementReadsTheWatchedPathsVolume) {
    const auto space = std::make_shared<test::FakeVolumeSpace>(1000);
    const InstallLiveness liveness{space, "/Users/ann"};
    InstallLiveness::Tracker tracker;

    EXPECT_EQ(liveness.diskMovement(tracker), std::nullopt);
    space->setAvailable(400);
    EXPECT_EQ(liveness.diskMovement(tracker), 600);
    space->setAvailable(std::nullopt); // unreadable: no movement, and the next one starts over
    EXPECT_EQ(liveness.diskMovement(tracker), std::nullopt);
    space->setAvailable(400);
    EXPECT_EQ(liveness.diskMovement(tracker), std::nullopt);
    // Four calls of diskMovement asked for the path four times: a failed reading is asked for once
    // and not retried.
    EXPECT_EQ(space->asked(), std::vector<std::string>(4, "/Users/ann"));
}

TEST(InstallLivenessTest, NoReaderIsAnUnreadableVolume) {
    const InstallLiveness liveness{nullptr, "/Users/ann"};
    InstallLiveness::Tracker tracker;
    // Gives the tracker a baseline first. Had the missing reader left it in place, the last
    // reading of 5 would report 0 and not nullopt.
    tracker.recordReading(5);
    EXPECT_EQ(liveness.diskMovement(tracker), std::nullopt);
    EXPECT_EQ(tracker.recordReading(5), std::nullopt);
}

// Readings from several threads at once (the panel and its ticker): each call is one
// read-compare-store (the sanitizer build checks the sharing).
TEST(InstallLivenessTest, ReadingsFromSeveralThreadsStayConsistent) {
    InstallLiveness::Tracker tracker;
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&tracker] {
            for (int i = 0; i < 500; ++i) {
                const auto change = tracker.recordReading(50);
                // Whichever thread comes first gets nullopt, and the other 1999 readings compare
                // 50 with 50.
                ASSERT_TRUE(!change || *change == 0);
            }
        });
    // Destroying the jthreads joins them, so the reading of 80 comes after all the others and is
    // compared with 50.
    threads.clear();
    EXPECT_EQ(tracker.recordReading(80), 30);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
