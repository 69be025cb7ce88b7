// The language-runtime remedies run by the remediation runner with the live services in a
// simulated Mac: rustup's installer fetched from the simulated internet (also as a 404 and cut
// short), and tools installed through the mise stand-in.

#include "SimMac.h"
#include "SimulatedInternet.h"

#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"
#include "services/LiveProcessRunner.h"
#include "services/ShellRunner.h"

#include "fakes/StreamReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using Event = SetupRemediationRunner::Event;
using test::homeFolder;
using test::outputLines;
using test::readTextFile;

constexpr const char* kRustup = "sh.rustup.rs/";

// Sets the process and file services and leaves the rest at their defaults, so a test that needs
// Homebrew has to add its path itself, as brewRunnerAtUsrLocal does.
SetupRemediationRunner liveRunner() {
    SetupRemediationRunner runner;
    runner.process = AppServices::live().processRunner;
    runner.fs = AppServices::live().fs;
    return runner;
}

std::vector<Event> runRemedy(const SetupRemediationRunner& runner, const SetupRemediation& remedy) {
    auto stream = runner.run(remedy, "");
    return test::readAll(stream, std::chrono::seconds(60));
}

// The rustup script folders left in the private temporary folder.
int scriptFoldersLeft() {
    int left = 0;
    // Looks at the top level of the folder and needs TMPDIR set, because a path can't be built
    // from the null that getenv returns otherwise.
    for (const auto& entry : fs::directory_iterator(std::getenv("TMPDIR")))
        if (entry.path().filename().string().starts_with("qrvn-rustup-"))
            ++left;
    return left;
}

// The marker keeps a missing file apart from an empty one, so a run that merely created an empty
// ~/.zprofile would show as a change.
std::string zprofileOrNothing() {
    const auto file = homeFolder() / ".zprofile";
    return fs::exists(file) ? readTextFile(file) : "<none>";
}

TEST(RustupOnNewMac, InstallsCargoAndPutsItsFolderOnPathForNewShells) {
    test::SimulatedInternet internet;
    const auto events = runRemedy(liveRunner(), SetupRemediation::installRustup());
    ASSERT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    const auto lines = outputLines(events);
    EXPECT_EQ(lines.front(), "Installing Rust with rustup, Rust's official installer…");
    EXPECT_EQ(lines.back(), "Configured Rust (cargo) on PATH (~/.zprofile).");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Rust is installed now. Great!"), lines.end());
    EXPECT_TRUE(fs::exists(homeFolder() / ".cargo/bin/cargo"));
    // The file holds $HOME unexpanded; the shell fills in the home folder each time it reads the
    // line.
    EXPECT_NE(
        readTextFile(homeFolder() / ".zprofile").find("export PATH=\"$HOME/.cargo/bin:$PATH\""),
        std::string::npos);
    // A new login shell finds cargo.
    ShellRunner shell{std::make_shared<LiveProcessRunner>()};
    EXPECT_EQ(shell.run("cargo --version"),
              (ShellRunner::Output{"cargo 1.83.0 (90b35a623 2024-11-26)\n", 0}));
    EXPECT_EQ(scriptFoldersLeft(), 0);
    EXPECT_EQ(internet.requests(), std::vector<std::string>{"GET https://sh.rustup.rs/ 200"});
}

// A failed download never runs anything: curl's status is the remedy's, nothing is installed
// and ~/.zprofile stays as it was.
TEST(RustupOnNewMac, AMissingOrCutShortScriptFailsWithCurlsStatusAndChangesNothing) {
    struct Case {
        const char* rule;
        std::int32_t status;
    };
    // curl ends with 22 when it is told to fail on an HTTP error such as 404, and with 18 when the
    // transfer stops before the promised length.
    for (const Case c : {Case{"status 404", 22}, Case{"truncated 300", 18}}) {
        SCOPED_TRACE(c.rule);
        test::SimulatedInternet internet;
        internet.control(kRustup, c.rule);
        // Taken before the run rather than assumed missing, so the check holds whether or not a
        // ~/.zprofile is already there.
        const auto before = zprofileOrNothing();
        const auto events = runRemedy(liveRunner(), SetupRemediation::installRustup());
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), Event::completed(c.status)) << testing::PrintToString(events);
        EXPECT_FALSE(fs::exists(homeFolder() / ".cargo"));
        EXPECT_EQ(zprofileOrNothing(), before);
        EXPECT_EQ(scriptFoldersLeft(), 0);
    }
}

TEST(RustupOnNewMac, APlainHttpAddressIsRefusedBeforeAnythingRuns) {
    test::SimulatedInternet internet;
    auto runner = liveRunner();
    // The host stays the same and http replaces https. The refusal gives -1, not a curl status,
    // and the empty request list shows that nothing was asked of the network.
    runner.rustupInstallScript = "http://sh.rustup.rs";
    const auto events = runRemedy(runner, SetupRemediation::installRustup());
    EXPECT_EQ(events.back(), Event::completed(-1));
    EXPECT_TRUE(internet.requests().empty());
    EXPECT_FALSE(fs::exists(homeFolder() / ".cargo"));
    EXPECT_EQ(scriptFoldersLeft(), 0);
}

// ---- uv and mise from Homebrew, and tools through mise ------------------------------------------

SetupRemediationRunner brewRunnerAtUsrLocal() {
    auto runner = liveRunner();
    // Homebrew's folder on Intel Macs; on Apple silicon it is /opt/homebrew.
    runner.brewPath = "/usr/local/bin/brew";
    return runner;
}

QRVN_SIMMAC_SCENARIO(RuntimesOnIntelHomebrew, "intel-homebrew");
TEST(RuntimesOnIntelHomebrew, UvGoesOnPathAndItsPythonBecomesTheDefault) {
    const auto events = runRemedy(brewRunnerAtUsrLocal(), SetupRemediation::installUv(false));
    ASSERT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    const auto lines = outputLines(events);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Configured uv on PATH (~/.zprofile)."),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Installing the latest Python with uv…"),
              lines.end());
    ShellRunner shell{std::make_shared<LiveProcessRunner>()};
    // Each command prints the first match on PATH, so the second line shows ~/.local/bin winning
    // over any other folder that holds a python3. The 0 is the status of the last command; uv's
    // success shows in its own line.
    EXPECT_EQ(
        shell.run("command -v uv; command -v python3"),
        (ShellRunner::Output{
            "/usr/local/bin/uv\n" + (homeFolder() / ".local/bin/python3").string() + "\n", 0}));
}

TEST(RuntimesOnIntelHomebrew, MiseIsActivatedAndItsToolsAnswerInNewShells) {
    const auto runner = brewRunnerAtUsrLocal();
    auto events = runRemedy(runner, SetupRemediation::installMise());
    ASSERT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    auto lines = outputLines(events);
    ASSERT_GE(lines.size(), 2u);
    // zsh reads ~/.zprofile in login shells and ~/.zshrc in interactive ones, so the two lines
    // cover different shells: shims for the first, activate for the second.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Configured mise shims (~/.zprofile).",
                                        "Configured mise activate (~/.zshrc)."}));

    // Both need the mise installed above. The ASSERT stops at the first failure, so a broken Node
    // install isn't reported again as a failed shell check.
    for (const auto& remedy :
         {SetupRemediation::installNodeViaMise(), SetupRemediation::installRubyViaMise()}) {
        events = runRemedy(runner, remedy);
        ASSERT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    }
    // The setting makes mise use a ready-built Ruby instead of compiling one from source.
    const auto config = readTextFile(homeFolder() / ".config/mise/config.toml");
    EXPECT_NE(config.find("ruby.compile = false"), std::string::npos) << config;
    ShellRunner shell{std::make_shared<LiveProcessRunner>()};
    EXPECT_EQ(shell.run("node --version; ruby --version"),
              (ShellRunner::Output{"node 22.12.0\nruby 3.3.6\n", 0}));

    // mise's own complaint and status pass through.
    auto [stream, continuation] = SetupRemediationRunner::Stream::make();
    runner.installToolWithMise(continuation, "cobol", std::nullopt, {});
    const auto failed = test::readAll(stream);
    // 1 comes from mise; the runner's own refusals, such as the one for a plain http address, give
    // -1 instead.
    EXPECT_EQ(failed.back(), Event::completed(1));
    const auto failedLines = outputLines(failed);
    EXPECT_TRUE(std::any_of(failedLines.begin(), failedLines.end(), [](const std::string& line) {
        return line.starts_with("mise ERROR Failed to install cobol");
    })) << testing::PrintToString(failed);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
