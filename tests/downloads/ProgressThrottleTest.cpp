#include "downloads/ProgressThrottle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Progress = ProgressThrottle::Progress;

// The received counts, out of `readings`, that a fresh throttle lets through.
std::vector<std::int64_t> reported(const std::vector<std::int64_t>& readings,
                                   std::optional<std::int64_t> total) {
    ProgressThrottle throttle;
    std::vector<std::int64_t> passed;
    for (auto received : readings)
        if (throttle.shouldReport(received, total))
            passed.push_back(received);
    return passed;
}

TEST(ProgressThrottle, StepsByTheTotal) {
    using ::testing::ElementsAre;
    constexpr std::int64_t MiB = 1'048'576;
    // Without a total: every 5 MiB.
    EXPECT_THAT(reported({MiB, 5 * MiB - 1, 5 * MiB, 9 * MiB, 10 * MiB}, std::nullopt),
                ElementsAre(5 * MiB, 10 * MiB));
    // A total of 10,000,000: the twentieth (500,000) is below 1 MiB, so 1 MiB steps; the end
    // is always reported.
    EXPECT_THAT(reported({500'000, MiB, 2 * MiB - 1, 2 * MiB, 9'999'999, 10'000'000}, 10'000'000),
                ElementsAre(MiB, 2 * MiB, 9'999'999, 10'000'000));
    // A total of 100,000,000: steps of 5,000,000.
    EXPECT_THAT(reported({4'999'999, 5'000'000, 9'999'999, 10'000'000}, 100'000'000),
                ElementsAre(5'000'000, 10'000'000));
}

TEST(ProgressThrottle, ReachingTheTotalIsAlwaysReported) {
    ProgressThrottle throttle;
    EXPECT_FALSE(throttle.shouldReport(6, std::nullopt)); // records 6 as latest, not reported
    EXPECT_TRUE(throttle.shouldReport(7, 7));
}

TEST(ProgressThrottle, TakesTheUnreportedEndOnce) {
    ProgressThrottle throttle;
    EXPECT_EQ(throttle.takeUnreportedProgress(), std::nullopt); // nothing seen yet
    EXPECT_FALSE(throttle.shouldReport(300'000, std::nullopt));
    EXPECT_EQ(throttle.takeUnreportedProgress(), (Progress{300'000, std::nullopt}));
    EXPECT_EQ(throttle.takeUnreportedProgress(), std::nullopt);

    ProgressThrottle finished;
    EXPECT_TRUE(finished.shouldReport(100, 100));
    EXPECT_EQ(finished.takeUnreportedProgress(), std::nullopt); // the end was reported already
}

TEST(ProgressThrottle, GateHandsOnOnlyWhatPasses) {
    ProgressThrottle throttle;
    std::vector<std::int64_t> seen;
    const auto progress = throttle.gate(
        [&](std::int64_t received, std::optional<std::int64_t>) { seen.push_back(received); });
    // A total of 2,100,000: 1 MiB steps.
    for (std::int64_t received : {262'144, 524'288, 2'000'000, 2'050'000, 2'100'000})
        progress(received, 2'100'000);
    EXPECT_THAT(seen, ::testing::ElementsAre(2'000'000, 2'100'000));
    EXPECT_EQ(throttle.takeUnreportedProgress(), std::nullopt);
}

TEST(DownloadProgressText, MegabytesWithOneDecimal) {
    struct Case {
        std::int64_t received;
        std::optional<std::int64_t> total;
        const char* text;
    } cases[] = {
        {1'572'864, std::nullopt, "Downloaded 1.5 MB"},
        {1'572'864, 0, "Downloaded 1.5 MB"},
        {1'572'864, -1, "Downloaded 1.5 MB"},
        {1'572'864, 10'485'760, "Downloaded 1.5 MB of 10.0 MB"},
        {0, 104'857, "Downloaded 0.0 MB of 0.1 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloadProgressText(c.received, c.total), c.text);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
