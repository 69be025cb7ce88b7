#include "services/LiveProcessRunner.h"
#include "services/ShellRunner.h"
#include "fakes/FakeProcessRunner.h"
#include "support/TemporaryFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace qrvn {
namespace {

TEST(TextAfterMarker, CutsAtTheFirstLineBreakAfterTheFirstMarker) {
    struct Case {
        std::string output, expected;
    } cases[] = {
        {"Welcome!\n__QRVN_CMD_OUTPUT__\n3.2.1\n", "3.2.1\n"},
        {"__QRVN_CMD_OUTPUT__", ""},
        {"greeting only\n", "greeting only\n"},
        {"__QRVN_CMD_OUTPUT__\r\nx", "x"},
        {"__QRVN_CMD_OUTPUT__\rx", "x"},
        {"__QRVN_CMD_OUTPUT__ trailing\u2028x", "x"},
        {"__QRVN_CMD_OUTPUT__\u0085x", "x"},
        {"__QRVN_CMD_OUTPUT__\na\n__QRVN_CMD_OUTPUT__\nb", "a\n__QRVN_CMD_OUTPUT__\nb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textAfterMarker(c.output), c.expected) << c.output;
}

} // namespace
} // namespace qrvn

namespace qrvn {
namespace {

class ShellRunnerLoginShell : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = makeTemporaryFolder("qrvn-home-");
        const char* old = std::getenv("HOME");
        oldHome_ = old ? old : "";
        setenv("HOME", home_.c_str(), 1);
        std::ofstream(home_ / ".zprofile") << "echo 'Welcome to your Mac!'\nexport QRVN_GREETED=yes\n";
    }
    void TearDown() override {
        setenv("HOME", oldHome_.c_str(), 1);
        std::filesystem::remove_all(home_);
    }
    std::filesystem::path home_;
    std::string oldHome_;
};

TEST_F(ShellRunnerLoginShell, ReadsTheStartUpFilesAndDropsWhatTheyPrint) {
    ShellRunner shell{std::make_shared<LiveProcessRunner>()};
    EXPECT_EQ(shell.run("echo 5.9; echo $QRVN_GREETED"), (ShellRunner::Output{"5.9\nyes\n", 0}));
    EXPECT_EQ(shell.run("exit 3"), (ShellRunner::Output{"", 3}));
    EXPECT_EQ(shell.run("echo only-stderr >&2"), (ShellRunner::Output{"", 0}));
}

TEST(ShellRunner, AShellThatCannotStartGivesEmptyTextAndMinusOne) {
    auto runner = std::make_shared<test::FakeProcessRunner>(); // knows no program: launch fails
    ShellRunner shell{runner};
    EXPECT_EQ(shell.run("brew --version"), (ShellRunner::Output{"", -1}));
    ASSERT_EQ(runner->calls().size(), 1u);
    EXPECT_EQ(runner->calls()[0].commandLine(), "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; brew --version");
    EXPECT_FALSE(runner->calls()[0].environment) << "the login shell inherits the environment";
}

} // namespace
} // namespace qrvn
