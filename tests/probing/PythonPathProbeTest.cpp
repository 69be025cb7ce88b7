#include "probing/PythonPathProbe.h"
#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace {

using test::FakeProcessRunner;
using test::InMemoryFileSystem;

const std::string kWhichPython = "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; /usr/bin/which python";
const std::string kWhichPython3 = "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; /usr/bin/which python3";

class PythonPathProbeTest : public ::testing::Test {
  protected:
    PythonPathProbe probe() const { return {ShellRunner{runner_}, fs_}; }
    std::shared_ptr<FakeProcessRunner> runner_ = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<InMemoryFileSystem> fs_ = std::make_shared<InMemoryFileSystem>();
};

TEST_F(PythonPathProbeTest, ResolvesWhatWhichFindsBehindTheMarker) {
    fs_->addExecutable("/opt/homebrew/bin/python3");
    fs_->addExecutable("/usr/bin/python3");
    struct Case {
        const char* name;
        ProcessResult which;
        std::optional<std::string> expected;
    } cases[] = {
        {"plain",
         {0, "__QRVN_CMD_OUTPUT__\n/opt/homebrew/bin/python3\n", ""},
         "/opt/homebrew/bin/python3"},
        {"start-up files print first",
         {0, "Welcome!\n/usr/bin/python3\n__QRVN_CMD_OUTPUT__\n/opt/homebrew/bin/python3\n", ""},
         "/opt/homebrew/bin/python3"},
        {"leading blanks",
         {0, "__QRVN_CMD_OUTPUT__\n \t/usr/bin/python3\n", ""},
         "/usr/bin/python3"},
        {"first existing path wins",
         {0, "__QRVN_CMD_OUTPUT__\n/gone/python3\n/usr/bin/python3\n", ""},
         "/usr/bin/python3"},
        {"not found", {1, "__QRVN_CMD_OUTPUT__\npython3 not found\n", ""}, std::nullopt},
        {"status 1 whatever it prints",
         {1, "__QRVN_CMD_OUTPUT__\n/usr/bin/python3\n", ""},
         std::nullopt},
        {"a path that does not exist",
         {0, "__QRVN_CMD_OUTPUT__\n/gone/python3\n", ""},
         std::nullopt},
        {"an alias, not a path",
         {0, "__QRVN_CMD_OUTPUT__\npython3: aliased to python\n", ""},
         std::nullopt},
        {"marker with no line break",
         {0, "/usr/bin/python3\n__QRVN_CMD_OUTPUT__", ""},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner_->on(kWhichPython3, c.which);
        EXPECT_EQ(probe().resolve("python3"), (PythonCommandResolution{"python3", c.expected}));
    }
}

TEST_F(PythonPathProbeTest, ProbesBothCommands) {
    fs_->addExecutable("/opt/homebrew/bin/python3");
    runner_->on(kWhichPython, {1, "__QRVN_CMD_OUTPUT__\npython not found\n", ""});
    runner_->on(kWhichPython3, {0, "__QRVN_CMD_OUTPUT__\n/opt/homebrew/bin/python3\n", ""});
    EXPECT_EQ(probe().probe(), (PythonPathVerdict{{"python", std::nullopt},
                                                  {"python3", "/opt/homebrew/bin/python3"}}));

    runner_->on(kWhichPython, {0, "__QRVN_CMD_OUTPUT__\n/opt/homebrew/bin/python3\n", ""});
    EXPECT_EQ(probe().probe(), (PythonPathVerdict{{"python", "/opt/homebrew/bin/python3"},
                                                  {"python3", "/opt/homebrew/bin/python3"}}));
}

TEST_F(PythonPathProbeTest, AShellThatCannotStartResolvesNothing) {
    // The fake runner fails to start any unscripted program.
    EXPECT_EQ(probe().probe(),
              (PythonPathVerdict{{"python", std::nullopt}, {"python3", std::nullopt}}));
    for (const auto& call : runner_->calls()) {
        EXPECT_EQ(call.executable, "/bin/zsh");
        EXPECT_FALSE(call.environment.has_value());
    }
}

} // namespace
} // namespace qrvn
