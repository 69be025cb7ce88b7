/*
 * Checks which web addresses count as openable and how the opener hands an accepted one to
 * /usr/bin/open. A scripted fake runner answers in place of real programs and records calls and
 * time limits, so nothing is opened.
 */
#include "services/LiveURLOpener.h"

#include "fakes/FakeProcessRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(LiveURLOpenerTest, OnlyWebAddressesAreOpenable) {
    struct Case {
        std::string url;
        bool openable;
    };
    // The scheme is compared without regard to case, and a host is required. The last address is
    // too long by its prefix alone: 22 characters plus kMaxOpenedURLLength letters.
    const Case cases[] = {
        {"https://guide.example/x", true},
        {"HTTP://guide.example", true},
        {"http://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/Applications/Calculator.app", false},
        {"-a Calculator", false},
        {"https://guide.example/a b", false},
        {"https://guide.example/\n--args", false},
        {"https://guide.example/" + std::string(kMaxOpenedURLLength, 'a'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOpenableWebAddress(c.url), c.openable) << c.url;
}

TEST(LiveURLOpenerTest, RunsOpenWithTheAddressAsItsOneArgumentWithinItsBound) {
    auto runner = std::make_shared<test::FakeProcessRunner>();
    // The & and $(id) stay plain text because the address travels as one element of an argument
    // list, which no shell reads.
    runner->on("/usr/bin/open https://guide.example/x?a=1&b=$(id)", {});
    LiveURLOpener opener(runner);

    EXPECT_TRUE(opener.open("https://guide.example/x?a=1&b=$(id)"));

    const auto calls = runner->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].executable, "/usr/bin/open");
    EXPECT_EQ(calls[0].arguments, std::vector<std::string>{"https://guide.example/x?a=1&b=$(id)"});
    EXPECT_EQ(runner->timeLimits(), std::vector<double>{LiveURLOpener::kOpenTimeLimitSeconds});
}

TEST(LiveURLOpenerTest, RefusedAddressesFailuresAndTimeOutsOpenNothing) {
    auto runner = std::make_shared<test::FakeProcessRunner>();
    runner->on("/usr/bin/open https://fails.example/", ProcessResult{1, "", "no application"});
    runner->onTimeLimitPassed("/usr/bin/open https://hangs.example/");
    LiveURLOpener opener(runner);

    EXPECT_FALSE(opener.open("file:///tmp/x"));
    EXPECT_TRUE(runner->calls().empty()) << "a refused address never reaches the runner";
    EXPECT_FALSE(opener.open("https://fails.example/"));
    EXPECT_FALSE(opener.open("https://hangs.example/"));
    // The fake has no answer for this address, which stands for a program that cannot be started.
    // The opener turns that into false, like a nonzero exit or a time-out.
    EXPECT_FALSE(opener.open("https://unscripted.example/")) << "a start failure is no throw";
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
