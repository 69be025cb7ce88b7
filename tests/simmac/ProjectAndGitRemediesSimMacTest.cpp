// The Jupyter project, the Git configuration and the GitHub sign-in, run by the remediation
// runner with the live services on a developer's simulated Mac (uv, git and gh from Homebrew).

#include "SimMac.h"
#include "SimulatedInternet.h"

#include "configuration/GitGlobalConfig.h"
#include "model/JupyterProject.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"
#include "services/LiveProcessRunner.h"

#include "fakes/StreamReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using Event = SetupRemediationRunner::Event;
using test::homeFolder;
using test::readTextFile;
using test::writeTextFile;

// The tests compare these sentences with the remedy's output in full, so a change to the wording
// in the app must be copied here. The first two are matched with the last output line, while
// kNotOurs is matched with the entire output and so also proves that nothing else was said.
constexpr const char* kSignedIn =
    "Signed in to GitHub. Git won't ask for a password when you send your work to GitHub.";
constexpr const char* kNotFinished =
    "GitHub sign-in isn't finished. To finish later, type gh auth login in a terminal.";
constexpr const char* kNotOurs =
    "Your Projects folder already has a folder named Jupyter-Notebooks that isn't a Jupyter "
    "project, so this app leaves it as it is.";

// Builds a fresh runner for each call, so no state passes from one remedy to the next except
// through the simulated Mac's disk. Just the process runner and the file system are set, and the
// other members keep their defaults.
SetupRemediationRunner liveRunner() {
    SetupRemediationRunner runner;
    runner.process = AppServices::live().processRunner;
    runner.fs = AppServices::live().fs;
    return runner;
}

// Runs one remedy and gathers its events into a vector, in order, so the tests can check the last
// event for the exit code and the earlier ones for output.
std::vector<Event> runRemedy(const SetupRemediation& remedy) {
    auto stream = liveRunner().run(remedy, "");
    return test::readAll(stream, std::chrono::seconds(60));
}

using test::outputLines;

// Keeps the events for which as<OpenBrowser>() gives a pointer, in their order. Comparing the
// result with a one-element vector therefore checks that the page was opened once as well as which
// address and code it was given.
std::vector<Event> browserEvents(const std::vector<Event>& events) {
    std::vector<Event> opened;
    std::copy_if(events.begin(), events.end(), std::back_inserter(opened),
                 [](const Event& e) { return e.as<Event::OpenBrowser>() != nullptr; });
    return opened;
}

// A global Git setting as git reads it; empty when unset.
std::string gitSetting(const std::string& key) {
    // The exit code is ignored on purpose: git prints nothing and ends non-zero for a key that
    // isn't set, so an unset key and an empty value both come back as an empty string.
    const auto result =
        LiveProcessRunner().run("/usr/bin/git", {"config", "--global", "--get", key});
    auto value = result.standardOutput;
    // git ends the value with a newline, which has to go before the value can equal a plain
    // literal such as "main".
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

// ---- Git ------------------------------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(GitRemedyOnDeveloperMac, "developer-mac");
// The two runs share one simulated Mac, and the second relies on the settings and ignore file left
// by the first. The apostrophe in the first name checks that the name reaches git as typed, with
// no shell quoting left in it.
TEST(GitRemedyOnDeveloperMac, SavesTheNameAsTypedAndARerunKeepsTheUsersOwnChoices) {
    auto events = runRemedy(SetupRemediation::configureGit("O'Brien", "ob@example.com"));
    ASSERT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    EXPECT_EQ(outputLines(events).back(), "Saved in ~/.gitconfig, with a list of files for Git to "
                                          "ignore in ~/.config/git/ignore.");
    EXPECT_EQ(gitSetting("user.name"), "O'Brien");
    EXPECT_EQ(gitSetting("user.email"), "ob@example.com");
    EXPECT_EQ(gitSetting("init.defaultBranch"), "main");
    EXPECT_EQ(gitSetting("push.autoSetupRemote"), "true");
    EXPECT_EQ(gitSetting("pull.rebase"), "false");
    EXPECT_EQ(gitSetting("fetch.prune"), "true");
    const auto ignore = homeFolder() / ".config/git/ignore";
    // The file holds the ignore text plus one closing newline, and the comparison is exact.
    EXPECT_EQ(readTextFile(ignore), globalIgnoreText() + "\n");

    // The user changes their mind on rebasing and keeps their own ignore list.
    ASSERT_EQ(LiveProcessRunner()
                  .run("/usr/bin/git", {"config", "--global", "pull.rebase", "true"})
                  .exitCode,
              0);
    // Replaces the whole list, so if the second run appended to the file or wrote it again, the
    // last check would see more than this one line.
    writeTextFile(ignore, "*.log\n");
    // A shell that expanded this name would run the touch and create /tmp/owned, and would also
    // lose the double quotes. The checks below look for both signs: the stored name must be
    // identical and the file must be absent.
    events = runRemedy(
        SetupRemediation::configureGit("Dana $(touch /tmp/owned) \"D\"", "dana@example.com"));
    ASSERT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    EXPECT_EQ(gitSetting("user.name"), "Dana $(touch /tmp/owned) \"D\"");
    EXPECT_FALSE(fs::exists("/tmp/owned"));
    // The first run set this to "false" and the user then chose "true". The rerun replaces the
    // name, but a preference that already has a value must stay.
    EXPECT_EQ(gitSetting("pull.rebase"), "true");
    EXPECT_EQ(gitSetting("fetch.prune"), "true");
    EXPECT_EQ(readTextFile(ignore), "*.log\n");
}

// ---- the GitHub sign-in ---------------------------------------------------------------------

// Signs gh out (the scenario's Mac is signed in) and says how the next sign-in goes.
void signedOutWith(const std::string& loginWords) {
    // Both the hosts file and the keychain file are removed, so neither can carry a sign-in over
    // from the scenario or the case before. fs::remove just returns false for a file that is
    // already gone, so this also works after a case that didn't sign in.
    fs::remove(homeFolder() / ".config/gh/hosts.yml");
    fs::remove(homeFolder() / "Library/Keychains/simmac-keychain");
    writeTextFile("/var/simmac/gh-login", loginWords);
}

// One sign-in attempt and what it must lead to. exitCode is what the remedy reports, which can
// differ from gh's own: in the "gh ends 1 after signing in" case gh fails, yet the remedy must
// complete with 0.
struct SignInCase {
    const char* name;
    const char* loginWords;
    bool online; // whether GitHub answers gh's status check
    std::vector<Event> browser;
    const char* lastLine;
    std::int32_t exitCode;
};

QRVN_SIMMAC_SCENARIO(GitHubSignInOnDeveloperMac, "developer-mac");
// Covers how the outcome is decided: by the status check afterwards and not by how gh ended. With
// gh ending 1 but the check confirming the sign-in, the result is kSignedIn and 0. With a sign-in
// that GitHub can't confirm, it is kNotFinished and 1.
TEST(GitHubSignInOnDeveloperMac, OpensThePageOnceAndTrustsOnlyTheStatusCheck) {
    const Event withCode = Event::openBrowser("https://github.com/login/device", "ABCD-1234");
    // When the page comes before the code there is no code to show yet, so the event carries
    // nullopt and not an empty string.
    const Event withoutCode = Event::openBrowser("https://github.com/login/device", std::nullopt);
    const std::vector<SignInCase> cases{
        {"code, then page", "", true, {withCode}, kSignedIn, 0},
        {"page first: no code", "page-first\n", true, {withoutCode}, kSignedIn, 0},
        {"gh ends 1 after signing in", "fails-after-sign-in\n", true, {withCode}, kSignedIn, 0},
        {"the code expired", "expired\n", true, {withCode}, kNotFinished, 1},
        {"signed in, GitHub out of reach", "", false, {withCode}, kNotFinished, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signedOutWith(c.loginWords);
        // Held by pointer so that the simulated internet exists just for the online cases. It is
        // destroyed at the end of each pass, so it can't still be answering when the offline case
        // runs.
        std::unique_ptr<test::SimulatedInternet> internet;
        if (c.online)
            internet = std::make_unique<test::SimulatedInternet>();
        const auto events = runRemedy(SetupRemediation::githubAuth());
        EXPECT_EQ(browserEvents(events), c.browser);
        // Ends the test here if there are too few events, before back() is called on the list
        // below.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(outputLines(events).back(), c.lastLine);
        EXPECT_EQ(events.back(), Event::completed(c.exitCode));
        // Git takes its GitHub credentials from gh only after a confirmed sign-in.
        const auto helper = gitSetting("credential.https://github.com.helper");
        // Compares two truths, so it checks both directions: the helper must be there when the
        // exit code is 0 and absent otherwise. For the expired code that is false == false.
        EXPECT_EQ(helper.find("auth git-credential") != std::string::npos, c.exitCode == 0)
            << helper;
        // Clears the helper so that the next case can't pass on this one's setting. After a failed
        // sign-in there is no such section and git reports an error, which is why the result isn't
        // checked.
        LiveProcessRunner().run("/usr/bin/git", {"config", "--global", "--remove-section",
                                                 "credential.https://github.com"});
    }
}

// ---- the Jupyter project --------------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(JupyterRemedyOnDeveloperMac, "developer-mac");
// Passes the Desktop as the folder to show that the Jupyter template doesn't use it: the project
// must appear under projectFolder(), and the Desktop must stay without one.
TEST(JupyterRemedyOnDeveloperMac, CopiesSetsUpWithUvAndIsReady) {
    const auto project = JupyterProject::projectFolder(homeFolder());
    const auto events =
        runRemedy(SetupRemediation::createProject(ProjectTemplate::jupyter, "/Users/dana/Desktop"));
    ASSERT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    EXPECT_EQ(outputLines(events).back(),
              "Jupyter is ready. To start it, open the Jupyter-Notebooks folder in your Projects "
              "folder and double-click Start-Jupyter.command.");
    EXPECT_EQ(readTextFile(project / JupyterProject::serverConfigRelativePath),
              JupyterProject::serverConfigJSON());
    // Asks the app's own detection to judge the folder from disk, so the remedy and the detection
    // must agree on what a finished project looks like.
    EXPECT_EQ(JupyterProject::detectState(homeFolder(), *AppServices::live().fs),
              JupyterProject::State::ready);
    EXPECT_FALSE(fs::exists("/Users/dana/Desktop/Jupyter-Notebooks"));
    // uv synced the project in its own folder, then registered its kernel there.
    const auto uvLog = readTextFile("/var/simmac/uv.log");
    // Each search joins the folder and the arguments with a tab, as the log does, so one match
    // proves both what uv ran and where it ran.
    EXPECT_NE(uvLog.find(project.string() + "\tsync"), std::string::npos) << uvLog;
    EXPECT_NE(uvLog.find(project.string() +
                         "\trun --frozen python -m ipykernel install --sys-prefix --name "
                         "jupyter-notebooks --display-name Jupyter-Notebooks"),
              std::string::npos)
        << uvLog;

    // Set up, it is left alone: uv does not run again.
    writeTextFile("/var/simmac/uv.log", "");
    const auto again =
        runRemedy(SetupRemediation::createProject(ProjectTemplate::jupyter, std::nullopt));
    EXPECT_EQ(outputLines(again), std::vector<std::string>{kNotOurs});
    EXPECT_EQ(again.back(), Event::completed(1));
    EXPECT_EQ(readTextFile("/var/simmac/uv.log"), "");
}

// The folder has the expected name and even depends on jupyterlab, but its project is called
// "thesis". That likeness must not be enough for the remedy to take it over.
TEST(JupyterRemedyOnDeveloperMac, LeavesAnotherJupyterLabProjectAndRunsNoUv) {
    const auto project = JupyterProject::projectFolder(homeFolder());
    fs::create_directories(project);
    const std::string pyproject = "[project]\nname = \"thesis\"\nversion = \"1.0\"\n"
                                  "dependencies = [\"jupyterlab\", \"pandas\"]\n";
    writeTextFile(project / "pyproject.toml", pyproject);
    const auto events =
        runRemedy(SetupRemediation::createProject(ProjectTemplate::jupyter, std::nullopt));
    EXPECT_EQ(outputLines(events), std::vector<std::string>{kNotOurs});
    EXPECT_EQ(events.back(), Event::completed(1));
    EXPECT_EQ(readTextFile("/var/simmac/uv.log"), "");
    // Compares the whole file, so an added dependency or a changed version would be noticed. The
    // missing .venv shows that no environment was built beside it.
    EXPECT_EQ(readTextFile(project / "pyproject.toml"), pyproject);
    EXPECT_FALSE(fs::exists(project / ".venv"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
