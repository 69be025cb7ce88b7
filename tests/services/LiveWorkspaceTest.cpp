/*
 * Checks which paths may be handed to /usr/bin/open and which argument list each kind of request
 * builds from them. A fake runner scripted by command line stands in for the real program and
 * keeps the calls and time limits for comparison.
 */
#include "services/Workspace.h"

#include "fakes/FakeProcessRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Args = std::vector<std::string>;

TEST(LiveWorkspaceTest, OnlyAbsolutePathsWithoutControlCharactersAreHandedOver) {
    struct Case {
        std::string path;
        bool accepted;
    };
    // A leading slash is what rules out options and web addresses. Spaces and semicolons are
    // allowed, while a line feed or a length of 5001 characters is not.
    const Case cases[] = {
        {"/Applications/Calculator.app", true},
        {"/Users/ada/My Projects/notes; rm -rf ~", true}, // an argument, never shell text
        {"", false},
        {"Calculator.app", false},
        {"-R", false},
        {"--args", false},
        {"https://guide.example/", false},
        {"/tmp/a\nb", false},
        {"/" + std::string(5000, 'a'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWorkspacePath(c.path), c.accepted) << c.path;
}

TEST(LiveWorkspaceTest, EachRequestIsOneRunOfOpenWithItsOwnArguments) {
    auto runner = std::make_shared<test::FakeProcessRunner>();
    runner->on("/usr/bin/open /Users/ada/Projects", {});
    // This key joins the arguments with spaces, so it cannot show where one ends and the next
    // begins. The argument lists are therefore compared element by element below.
    runner->on("/usr/bin/open -a /Applications/Notes Tool.app /Users/ada/START HERE.md", {});
    runner->on("/usr/bin/open -R /Library/Developer/CommandLineTools", {});
    LiveWorkspace workspace(runner);

    EXPECT_TRUE(workspace.open("/Users/ada/Projects"));
    EXPECT_TRUE(
        workspace.openApplication("/Applications/Notes Tool.app", {"/Users/ada/START HERE.md"}));
    EXPECT_TRUE(workspace.reveal("/Library/Developer/CommandLineTools"));

    const auto calls = runner->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].arguments,
              (Args{"-a", "/Applications/Notes Tool.app", "/Users/ada/START HERE.md"}));
    EXPECT_EQ(calls[2].arguments, (Args{"-R", "/Library/Developer/CommandLineTools"}));
    EXPECT_EQ(runner->timeLimits(), std::vector<double>(3, LiveWorkspace::kOpenTimeLimitSeconds));
}

TEST(LiveWorkspaceTest, RefusalsFailuresAndTimeOutsReportFalse) {
    auto runner = std::make_shared<test::FakeProcessRunner>();
    runner->on("/usr/bin/open /missing", ProcessResult{1, "", "The file /missing does not exist."});
    runner->onTimeLimitPassed("/usr/bin/open -R /hangs");
    LiveWorkspace workspace(runner);

    // The application path is fine, but one relative document path refuses the whole request.
    EXPECT_FALSE(workspace.openApplication("/Applications/A.app", {"relative.txt"}));
    // Passed on as it is, this text would be read by open as an option.
    EXPECT_FALSE(workspace.reveal("-a"));
    EXPECT_TRUE(runner->calls().empty()) << "a refused path never reaches the runner";
    EXPECT_FALSE(workspace.open("/missing"));
    EXPECT_FALSE(workspace.reveal("/hangs"));
    // Without a runner the request reports false instead of using the null pointer.
    EXPECT_FALSE(LiveWorkspace(nullptr).open("/tmp"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
