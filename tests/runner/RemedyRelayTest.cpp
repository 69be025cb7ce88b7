/*
 * Tests two small helpers of the remedy runner: the text of a download's progress line, and the
 * relay that passes an inner stream's events on to an outer one. The relay has to give the outer
 * stream exactly one ending, whether the inner stream brought its own or just stopped.
 */
#include "fakes/StreamReading.h"
#include "runner/SetupRemediationRunner.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;

TEST(DownloadProgressLine, ShowsTheTotalOnlyWhenItIsKnownAndAboveZero) {
    struct Case {
        std::int64_t received;
        std::optional<std::int64_t> total;
        const char* line;
    };
    // One MB is 1048576 bytes: 5242880 gives 5.0 and 3000000000 gives 2861.0. A total of 0 or -1
    // counts as unknown, while a total of 1 byte is shown although it rounds to 0.0.
    for (const Case& c : {
             Case{5242880, 10485760, "Downloaded 5.0 MB of 10.0 MB"},
             Case{5242880, std::nullopt, "Downloaded 5.0 MB"},
             Case{5242880, 0, "Downloaded 5.0 MB"},
             Case{5242880, -1, "Downloaded 5.0 MB"},
             Case{0, 1, "Downloaded 0.0 MB of 0.0 MB"},
             Case{1100000, 3000000000, "Downloaded 1.0 MB of 2861.0 MB"},
         })
        EXPECT_EQ(downloadProgressLine(c.received, c.total), c.line) << c.received;
}

TEST(RelayEnding, AnInnerStreamEndingBareEndsWithCompletedMinusOne) {
    auto [stream, continuation] = Runner::Stream::make();
    RelayEnding relay(continuation);
    relay.send(Event::output("working"));
    EXPECT_FALSE(relay.ended());
    // No ending went through the relay, so finish adds completed(-1) before it closes the stream;
    // without that a reader would see the output stop with no result.
    relay.finish();
    EXPECT_EQ(test::readAll(stream),
              (std::vector<Event>{Event::output("working"), Event::completed(-1)}));
}

TEST(RelayEnding, AnEndingAlreadySentIsNotRepeated) {
    for (const Event& ending : {Event::completed(3), Event::canceled()}) {
        auto [stream, continuation] = Runner::Stream::make();
        RelayEnding relay(continuation);
        relay.send(ending);
        EXPECT_TRUE(relay.ended());
        relay.finish();
        EXPECT_EQ(test::readAll(stream), std::vector<Event>{ending});
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
