/*
 * Checks how a command name such as python3 is resolved to an existing path by running which in a
 * login shell, and that a name that is not plain is refused before any shell starts. Most tests
 * script a fake runner with a command line and its output and put programs into an in-memory file
 * system; a path counts only if both agree. The last test pairs a real shell in a scratch home
 * with a fake that records calls, to show both that nothing ran and that nothing was started.
 */
#include "probing/PythonPathProbe.h"
#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"
#include "services/LiveFileSystem.h"
#include "services/LiveProcessRunner.h"
#include "support/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FakeProcessRunner;
using test::InMemoryFileSystem;

// Has to equal the probe's command line to the letter, since a line the fake does not know counts
// as a shell that cannot start. The echo runs after the shell's start-up files, so whatever they
// print lands before the marker.
const std::string kWhichPython = "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; /usr/bin/which python";
const std::string kWhichPython3 = "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; /usr/bin/which python3";

class PythonPathProbeTest : public ::testing::Test {
protected:
    PythonPathProbe probe() const { return {ShellRunner{runner_}, fs_}; }
    std::shared_ptr<FakeProcessRunner> runner_ = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<InMemoryFileSystem> fs_ = std::make_shared<InMemoryFileSystem>();
};

// Only lines after the marker count, and the first that names an existing file wins. In the
// start-up case /usr/bin/python3 exists too, so only its place before the marker keeps it from
// winning. A status of 1 discards even a valid path.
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
        // Scripts the same command line again, so this case's answer has to take over from the
        // previous one.
        runner_->on(kWhichPython3, c.which);
        EXPECT_EQ(probe().resolve("python3"), (PythonCommandResolution{"python3", c.expected}));
    }
}

// Each command is looked up on its own: a failed python leaves the python3 result intact, and both
// may lead to the same program.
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
    // The probe goes through zsh and passes no environment of its own.
    for (const auto& call : runner_->calls()) {
        EXPECT_EQ(call.executable, "/bin/zsh");
        EXPECT_FALSE(call.environment.has_value());
    }
}

TEST(PythonPathProbeHostile, ANameThatIsNoPlainNameNeverReachesTheShell) {
    // A real login shell in a scratch home: whatever a hostile name would run leaves a mark.
    const auto home = makeTemporaryFolder("qrvn-pyhome-");
    // The commands hidden in the names would create this file. It is looked for after each name,
    // so the trace tells which one got through.
    const auto mark = home / "ran";
    const std::string m = mark.string();
    const char* oldHome = std::getenv("HOME");
    // Copied because setenv may invalidate the text getenv points to. Later oldHome is only tested
    // for null, which tells an unset HOME from an empty one.
    const std::string savedHome = oldHome ? oldHome : "";
    // Set before any shell starts, so that the child inherits it and a login zsh looks for its
    // personal start-up files in the scratch folder.
    setenv("HOME", home.c_str(), 1);
    // Names such as 'python' in quotes, "python3 #" and the empty one would leave no mark even if
    // run; only the recorded calls can catch them. The explicit length 8 keeps the zero byte and
    // the x after it, where the plain constructor would stop early and yield a harmless "python".
    const std::vector<std::string> hostile{
        "python; touch " + m,
        "python && touch " + m,
        "python | touch " + m,
        "$(touch " + m + ")",
        "`touch " + m + "`",
        "python\ntouch " + m,
        "python > " + m,
        "python & touch " + m,
        "-c 'touch " + m + "'",
        "python3 #",
        "'python'",
        "py thon",
        "python$IFS;touch$IFS" + m,
        "python\rtouch " + m,
        std::string("python\0x", 8),
        "",
    };
    auto runner = std::make_shared<FakeProcessRunner>();
    const PythonPathProbe live{ShellRunner{std::make_shared<LiveProcessRunner>()},
                               std::make_shared<LiveFileSystem>()};
    const PythonPathProbe recorded{ShellRunner{runner}, std::make_shared<InMemoryFileSystem>()};
    for (const auto& name : hostile) {
        SCOPED_TRACE(name);
        EXPECT_EQ(live.resolve(name), (PythonCommandResolution{name, std::nullopt}));
        EXPECT_FALSE(std::filesystem::exists(mark));
        // The result does not matter here; the call only gives the recording runner a chance to
        // see a shell start.
        recorded.resolve(name);
    }
    EXPECT_TRUE(runner->calls().empty()) << "no shell was started for any of them";
    // HOME belongs to the whole process, so later tests would inherit the scratch folder. The
    // checks above are EXPECT, not ASSERT, so a failed one still reaches this clean-up.
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    std::filesystem::remove_all(home);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
