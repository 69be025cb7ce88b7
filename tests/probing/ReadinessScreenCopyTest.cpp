/*
 * Compares the full wording of the readiness screens with fixed strings, so a change to a text or
 * to the rounding of a number in it fails here. Each test calls one factory of ReadinessScreenCopy
 * with a verdict and measured values, then checks the window title, headline, body and two button
 * labels. The number rules differ from screen to screen: some round to the nearest whole number,
 * one cuts. Measurements that could not be taken arrive as nullopt and turn into a vague phrase or
 * a default number.
 */
#include "probing/ReadinessScreenCopy.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(ReadinessScreenCopy, GigabytesKeepOneDecimalBelowTen) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {1'500'000'000, "1.5 GB"}, {9'940'000'000, "9.9 GB"}, {9'960'000'000, "10 GB"},
        {12'345'678'901, "12 GB"}, {12'500'000'000, "13 GB"}, {0, "0.0 GB"},
        {250'000'000, "0.3 GB"},   {9'950'000'000, "10 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadinessScreenCopy::gigabytesText(c.bytes), c.text) << c.bytes;
}

// The major version passed in is the number in the sentence, so 14 must come out as "On macOS 14".
TEST(ReadinessScreenCopy, OldMacOS) {
    const auto copy = ReadinessScreenCopy::macOSTooOld(14);
    EXPECT_EQ(copy, (ReadinessScreenCopy{
                        "Your macOS version", "This Mac has an older version of macOS",
                        "On macOS 14, the tools this app installs have no ready-made downloads. "
                        "Each one has to be built on your Mac instead, which is much slower and "
                        "doesn't always work. If you can, update macOS first. Nothing has changed "
                        "on your Mac yet.",
                        "Continue anyway", "Stop and update macOS"}));
}

// The 300 seconds and 2 GB passed in must leave no trace in the text, because an estimate means
// nothing when the servers do not answer.
TEST(ReadinessScreenCopy, NetworkUnreachable) {
    const auto copy = ReadinessScreenCopy::network(NetworkVerdict::unreachable, 300, 2'000'000'000);
    EXPECT_EQ(copy, (ReadinessScreenCopy{
                        "Your connection", "Can't reach the download servers",
                        "Apple's and Homebrew's download servers aren't answering right now. Check "
                        "that your Mac is online, then continue. If you continue anyway, downloads "
                        "may stop partway. Nothing has changed on your Mac yet.",
                        "Continue now", "Stop and try later"}));
}

// Seconds become whole minutes by rounding to the nearest, with halves going up and a minimum of
// 1. So 89 s gives 1, 90 s gives 2, 150 s (2.5 minutes) gives 3, and 0 s still gives 1.
TEST(ReadinessScreenCopy, NetworkSlowGivesMinutes) {
    struct Case {
        // With no estimate, the text falls back to 10 minutes.
        std::optional<std::int64_t> seconds;
        const char* minutes;
    } cases[] = {{80, "1"},     {150, "3"}, {0, "1"}, {std::nullopt, "10"},
                 {1'500, "25"}, {89, "1"},  {90, "2"}};
    for (const auto& c : cases) {
        const auto copy =
            ReadinessScreenCopy::network(NetworkVerdict::slow, c.seconds, 1'500'000'000);
        EXPECT_EQ(copy.windowTitle, "Your connection");
        EXPECT_EQ(copy.headline, "Your internet connection is slow");
        EXPECT_EQ(copy.body,
                  std::string("Setup needs downloads of about 1.5 GB. On this connection, "
                              "that could take about ") +
                      c.minutes +
                      " minutes. You can continue now, or stop and come back on a "
                      "faster connection. Nothing has changed on your Mac yet.");
        EXPECT_EQ(copy.continueLabel, "Continue now");
        EXPECT_EQ(copy.stopLabel, "Stop and try later");
    }
}

// Free space is rounded to the nearest gigabyte but not below 1, so 1.4 GB reads "1", 2.5 GB reads
// "3" and a full disk still reads "1". An unknown amount reads "a few". The 30 GB worst case
// passed in does not appear in the text.
TEST(ReadinessScreenCopy, DiskCritical) {
    const std::string tail =
        " GB free. With this little space, installs are likely to stop partway, and your Mac can "
        "slow down. Free up some space first. To see what's using it, open System Settings, then "
        "General, then Storage. Nothing has changed on your Mac yet.";
    struct Case {
        std::optional<std::int64_t> available;
        std::string free;
    } cases[] = {{1'400'000'000, "1"}, {2'500'000'000, "3"}, {0, "1"}, {std::nullopt, "a few"}};
    for (const auto& c : cases) {
        // The critical text is shown whatever set the limit.
        for (auto limit : {DiskLimit::footprint, DiskLimit::commandLineTools}) {
            const auto copy = ReadinessScreenCopy::disk(DiskVerdict::critical, c.available,
                                                        30'000'000'000, limit);
            EXPECT_EQ(copy,
                      (ReadinessScreenCopy{"Your disk space", "Your Mac is almost out of space",
                                           "Your Mac has about " + c.free + tail, "Continue anyway",
                                           "Stop and free up space"}));
        }
    }
}

// Here the free space is cut, not rounded: 11.9 GB must read "11", since "12" would seem to meet
// the 12 GB that the same sentence asks for.
TEST(ReadinessScreenCopy, DiskShortOfTheToolsFloorCutsTheFreeSpace) {
    struct Case {
        std::optional<std::int64_t> available;
        std::string free;
    } cases[] = {{11'900'000'000, "11"},
                 {10'000'000'000, "10"},
                 {1'900'000'000, "1"},
                 {std::nullopt, "a little"}};
    for (const auto& c : cases) {
        // The 4 GB worst case is passed but not shown; the tools' 12 GB is the figure that matters
        // for this limit.
        const auto copy = ReadinessScreenCopy::disk(DiskVerdict::low, c.available, 4'000'000'000,
                                                    DiskLimit::commandLineTools);
        EXPECT_EQ(copy,
                  (ReadinessScreenCopy{
                      "Your disk space", "Not enough space for Apple's developer tools",
                      "Apple's installer for the Command Line Tools needs up to 12 GB of free "
                      "space, and your Mac has about " +
                          c.free +
                          " GB free. With less, the installer may refuse, and the steps after "
                          "it depend on these tools. Free up some space first, or stop and "
                          "come back later. Nothing has changed on your Mac yet.",
                      "Continue anyway", "Stop and free up space"}));
    }
}

TEST(ReadinessScreenCopy, DiskLowNamesTheWorstCaseWithoutHeadroom) {
    struct Case {
        std::optional<std::int64_t> available;
        std::int64_t worstCase;
        std::string free, worst;
    } cases[] = {{11'000'000'000, 10'000'000'000, "11", "10"},
                 {11'600'000'000, 1'000'000'000, "12", "1"},
                 {std::nullopt, 2'500'000'000, "a little", "3"}};
    for (const auto& c : cases) {
        const auto copy = ReadinessScreenCopy::disk(DiskVerdict::low, c.available, c.worstCase,
                                                    DiskLimit::footprint);
        EXPECT_EQ(copy, (ReadinessScreenCopy{
                            "Your disk space", "You may run short of disk space",
                            "Installing everything this app offers can use up to about " + c.worst +
                                " GB, and your Mac has about " + c.free +
                                " GB free. You can continue and choose fewer items, free up some "
                                "space first, or stop and come back later. Nothing has changed on "
                                "your Mac yet.",
                            "Continue anyway", "Stop and free up space"}));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
