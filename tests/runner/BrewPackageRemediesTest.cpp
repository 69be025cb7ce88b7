// The Homebrew package remedies over a scripted `brew`: Homebrew missing, the eleven fixed
// casks, the announcement of a running cask install, the Claude Code command-line tool with its
// automatic updates, a catalogue package by kind and the once-per-process index refresh.

#include "runner/SetupRemediationRunner.h"

#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"
#include "fakes/TemporaryHome.h"
#include "homebrew/ScriptedBrew.h"
#include "services/LiveFileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using BrewRun = test::ScriptedBrew::Run;
using test::outputLines;
using test::readAll;

// Serves twice: as the runner's brewPath and as the front of the scripted command lines. The two
// have to be the same text, or the scripted answers would not match what the runner starts.
constexpr const char* kBrew = "/opt/homebrew/bin/brew";
constexpr const char* kReason = "Quorvane needs your Mac password to install software.";
// Compared word for word. With no brewPath the remedies below send this line and then
// completed(-1).
constexpr const char* kHomebrewMissing =
    "Homebrew isn't installed yet, so this step can't run. Install Homebrew first.";
const std::string kRefreshing = "Refreshing Homebrew's list of software…";

// Gives a test its own home folder, clock and scripted brew, plus helpers that turn a remedy into
// the list of its events. A test scripts brew's answers first, runs the remedy, then compares the
// events and the commands that reached brew.
class BrewPackageRemediesTest : public ::testing::Test {
protected:
    // Builds a fresh runner from the fixture's present fields, so a test that swaps brew has to do
    // it before this call. claimBrewIndexRefresh stays unset, and the exact event lists below show
    // no refresh in that state.
    Runner runner() const {
        Runner r;
        r.brewPath = kBrew;
        r.process = brew;
        r.fs = std::make_shared<LiveFileSystem>();
        r.clock = clock;
        return r;
    }
    std::vector<Event> run(const Runner& r, const SetupRemediation& remedy) {
        auto stream = r.run(remedy, kReason);
        return readAll(stream);
    }
    std::vector<Event> run(const SetupRemediation& remedy) { return run(runner(), remedy); }
    // The key is the full command line, for example "install gh" becomes "/opt/homebrew/bin/brew
    // install gh". The answer holds the output lines and the exit status.
    void brewAnswers(const std::string& arguments, BrewRun answer) {
        brew->on(std::string(kBrew) + " " + arguments, {std::move(answer)});
    }
    // The `brew` command lines that ran, without the program.
    std::vector<std::string> brewCommands() const {
        std::vector<std::string> commands;
        // The program path has 22 characters, so cutting 23 drops it and the space:
        // "/opt/homebrew/bin/brew update" becomes "update".
        for (const auto& call : brew->callsOf(std::string(kBrew) + " "))
            commands.push_back(call.commandLine.substr(std::string(kBrew).size() + 1));
        return commands;
    }
    // No value when the file doesn't exist, which lets a test tell a missing file from an empty
    // one.
    std::optional<std::string> zprofile() const { return home.contents(".zprofile"); }

    // No runner field carries this folder, yet the Claude Code tests find the edited .zprofile in
    // it, so it has to live as long as the test.
    test::TemporaryHome home;
    // Declared before brew, because members are initialised in this order and brew's initialiser
    // reads the clock.
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::ScriptedBrew> brew = std::make_shared<test::ScriptedBrew>(clock);
};

TEST_F(BrewPackageRemediesTest, WithoutHomebrewTheCaskRemediesEndAtOnceWithMinusOne) {
    const BrewPackage cask{"firefox", BrewPackage::Kind::cask, "Firefox", {"Firefox.app"}, {}};
    using R = SetupRemediation;
    const std::vector<SetupRemediation> remedies{
        R::installWarp(),           R::installRoruVO(),
        R::installClaudeDesktop(),  R::installZed(),
        R::installCursor(),         R::installDevinDesktop(),
        R::installVSCode(),         R::installObsidian(),
        R::installTolaria(),        R::installCodexCLI(),
        R::installChatGPTDesktop(), R::installClaudeCLI(),
        R::installBrewPackage(cask)};
    auto r = runner();
    r.brewPath = std::nullopt;
    for (const auto& remedy : remedies) {
        SCOPED_TRACE(remedy);
        auto stream = r.run(remedy, kReason);
        // Both events were sent, and the stream finished, before run returned.
        std::vector<Event> events;
        bool ended = false;
        // A wait of zero takes just what is already queued. No event can mean an empty queue or a
        // finished stream, and ended tells the two apart.
        while (auto event = stream.nextFor(std::chrono::nanoseconds(0), &ended))
            events.push_back(*event);
        EXPECT_TRUE(ended);
        EXPECT_EQ(events,
                  (std::vector<Event>{Event::output(kHomebrewMissing), Event::completed(-1)}));
    }
    EXPECT_TRUE(brew->calls().empty());
}

TEST_F(BrewPackageRemediesTest, EachFixedCaskInstallsItsTokenUnderItsName) {
    struct Case {
        SetupRemediation remedy;
        const char* name;
        const char* token;
    };
    using R = SetupRemediation;
    // The token can't be derived from the name: VS Code installs visual-studio-code and RoruVO
    // installs homebrew-app. Hence both are spelled out.
    const std::vector<Case> cases{
        {R::installWarp(), "Warp", "warp"},
        {R::installRoruVO(), "RoruVO", "homebrew-app"},
        {R::installClaudeDesktop(), "Claude Desktop", "claude"},
        {R::installZed(), "Zed", "zed"},
        {R::installCursor(), "Cursor", "cursor"},
        {R::installDevinDesktop(), "Devin Desktop", "devin-desktop"},
        {R::installVSCode(), "VS Code", "visual-studio-code"},
        {R::installObsidian(), "Obsidian", "obsidian"},
        {R::installTolaria(), "Tolaria", "tolaria"},
        {R::installCodexCLI(), "ChatGPT Codex CLI", "codex"},
        {R::installChatGPTDesktop(), "ChatGPT Desktop", "chatgpt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        // A new brew per case keeps the command list below down to one entry; run then builds its
        // runner around this one.
        brew = std::make_shared<test::ScriptedBrew>(clock);
        brewAnswers(std::string("install --cask ") + c.token,
                    {{"==> Downloading " + std::string(c.token), "==> Installing"}, 0});
        const auto events = run(c.remedy);
        // The running announcement carries the token, not the name, and stands between the
        // introductory line and brew's first output.
        EXPECT_EQ(events,
                  (std::vector<Event>{
                      Event::output(std::string("Installing ") + c.name + " with Homebrew…"),
                      Event::caskInstallRunning(c.token),
                      Event::output("==> Downloading " + std::string(c.token)),
                      Event::output("==> Installing"),
                      Event::completed(0),
                  }));
        EXPECT_EQ(brewCommands(),
                  std::vector<std::string>{std::string("install --cask ") + c.token});
    }
}

// The announcement waits for brew's first line of output. With none, the stream goes from the
// introduction straight to the ending, here status 0.
TEST_F(BrewPackageRemediesTest, ACaskThatPrintsNothingIsNeverAnnounced) {
    brewAnswers("install --cask zed", {{}, 0});
    EXPECT_EQ(
        run(SetupRemediation::installZed()),
        (std::vector<Event>{Event::output("Installing Zed with Homebrew…"), Event::completed(0)}));
}

// The words decide here, not the status: brew ends with 1, yet the stream closes with canceled
// instead of completed(1).
TEST_F(BrewPackageRemediesTest, ARefusedPasswordEndsTheCaskAsCanceled) {
    brewAnswers("install --cask cursor", {{"sudo: a password is required"}, 1});
    const auto events = run(SetupRemediation::installCursor());
    EXPECT_EQ(events.back(), Event::canceled());
    EXPECT_EQ(std::count(events.begin(), events.end(), Event::caskInstallRunning("cursor")), 1);
    for (const auto& event : events)
        EXPECT_FALSE(event.as<Event::Completed>()) << event;
}

TEST_F(BrewPackageRemediesTest, ACatalogueCaskShowsItsDisplayNameAndInstallsItsToken) {
    brewAnswers("install --cask firefox", {{"==> Installing"}, 0});
    const BrewPackage cask{"firefox", BrewPackage::Kind::cask, "Firefox", {"Firefox.app"}, {}};
    const auto events = run(SetupRemediation::installBrewPackage(cask));
    EXPECT_EQ(outputLines(events).front(), "Installing Firefox with Homebrew…");
    EXPECT_EQ(brewCommands(), std::vector<std::string>{"install --cask firefox"});
    EXPECT_EQ(events.back(), Event::completed(0));
}

// ---- the Claude Code command-line tool -----------------------------------------------------

TEST_F(BrewPackageRemediesTest, TheClaudeCLITurnsOnAutomaticUpdatesAfterASuccess) {
    brewAnswers("install --cask claude-code@latest", {{"==> Installing claude-code"}, 0});
    home.write(".zprofile", "export A=1\n");
    const auto events = run(SetupRemediation::installClaudeCLI());
    const auto backup = (home.path() / ".zprofile.bak").string();
    // The line about automatic updates comes after brew's output and before the completion, so the
    // edit is reported while the stream is still open.
    EXPECT_EQ(events,
              (std::vector<Event>{
                  Event::output("Installing the Claude Code CLI with Homebrew…"),
                  Event::caskInstallRunning("claude-code@latest"),
                  Event::output("==> Installing claude-code"),
                  Event::output("Turned on automatic updates for Claude Code in ~/.zprofile "
                                "(backup copy at " +
                                backup + ")."),
                  Event::completed(0),
              }));
    const auto text = zprofile().value_or("");
    // Looks for the tail of the comment line and the whole export line, and leaves open what
    // precedes them.
    EXPECT_NE(
        text.find("Claude Code auto-update\nexport CLAUDE_CODE_PACKAGE_MANAGER_AUTO_UPDATE=1\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(home.contents(".zprofile.bak"), "export A=1\n");
}

TEST_F(BrewPackageRemediesTest, TheClaudeCLIThatFailsLeavesZprofileUntouched) {
    // A checksum mismatch is never retried: the install ends with Homebrew's code.
    brewAnswers("install --cask claude-code@latest",
                {{"Error: SHA256 mismatch", "Cask reports different checksum"}, 1});
    home.write(".zprofile", "export A=1\n");
    const auto events = run(SetupRemediation::installClaudeCLI());
    EXPECT_EQ(events.back(), Event::completed(1));
    for (const auto& line : outputLines(events))
        EXPECT_EQ(line.find("automatic updates"), std::string::npos) << line;
    EXPECT_EQ(zprofile(), "export A=1\n");
    EXPECT_EQ(home.contents(".zprofile.bak"), std::nullopt);
}

// Nothing writes a .zprofile beforehand, so a missing file at the end proves that the canceled
// install didn't create one.
TEST_F(BrewPackageRemediesTest, TheClaudeCLIWithARefusedPasswordEndsCanceledWithoutTheLine) {
    brewAnswers("install --cask claude-code@latest", {{"sudo: a password is required"}, 1});
    const auto events = run(SetupRemediation::installClaudeCLI());
    EXPECT_EQ(events.back(), Event::canceled());
    EXPECT_EQ(zprofile(), std::nullopt);
}

// ---- formulae and the index refresh ---------------------------------------------------------

TEST_F(BrewPackageRemediesTest, ACatalogueFormulaShowsItsDisplayNameButHomebrewGetsItsToken) {
    // A formula is installed without --cask. Its last field, rg, differs from its token, ripgrep,
    // and the command must use the token.
    brewAnswers("install ripgrep", {{"==> Pouring ripgrep"}, 0});
    const BrewPackage formula{"ripgrep", BrewPackage::Kind::formula, "Ripgrep search", {}, "rg"};
    // Formulae get no running announcement, even though brew prints a line.
    EXPECT_EQ(run(SetupRemediation::installBrewPackage(formula)),
              (std::vector<Event>{Event::output("Installing Ripgrep search with Homebrew…"),
                                  Event::output("==> Pouring ripgrep"), Event::completed(0)}));
    EXPECT_EQ(brewCommands(), std::vector<std::string>{"install ripgrep"});
}

TEST_F(BrewPackageRemediesTest, TheFormulaRemediesPassHomebrewsEndingOn) {
    struct Case {
        const char* name;
        std::optional<BrewRun> answer; // nothing: no Homebrew at all
        std::vector<Event> events;     // after the introductory line, where there is one
    };
    const std::vector<Case> cases{
        {"installed",
         BrewRun{{"==> Pouring gh"}, 0},
         {Event::output("==> Pouring gh"), Event::completed(0)}},
        {"failed",
         BrewRun{{"Error: gh: no bottle available!"}, 1},
         {Event::output("Error: gh: no bottle available!"), Event::completed(1)}},
        {"no Homebrew", std::nullopt, {Event::output(kHomebrewMissing), Event::completed(-1)}},
    };
    const BrewPackage gh{"gh", BrewPackage::Kind::formula, "GitHub CLI", {}, "gh"};
    // One set of expected events serves two remedies: installGh as it stands, and the same formula
    // from the catalogue with one line in front.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        brew = std::make_shared<test::ScriptedBrew>(clock);
        auto r = runner();
        if (c.answer)
            brewAnswers("install gh", *c.answer);
        else
            r.brewPath = std::nullopt;
        // installGh has no line of its own.
        EXPECT_EQ(run(r, SetupRemediation::installGh()), c.events);
        // The introduction also precedes the missing-Homebrew message: that case expects the
        // introduction, kHomebrewMissing and completed(-1). A catalogue cask differs, as it ends
        // without an introduction when Homebrew is missing.
        auto withIntro = c.events;
        withIntro.insert(withIntro.begin(), Event::output("Installing GitHub CLI with Homebrew…"));
        EXPECT_EQ(run(r, SetupRemediation::installBrewPackage(gh)), withIntro);
    }
}

TEST_F(BrewPackageRemediesTest, OnlyTheFirstHomebrewRemedyAfterAcceptanceRefreshesTheIndex) {
    brewAnswers("update", {{"Already up-to-date."}, 0});
    brewAnswers("install --cask warp", {{"==> Installing Cask warp"}, 0});
    brewAnswers("install --cask zed", {{"==> Installing Cask zed"}, 0});
    brewAnswers("install gh", {{"==> Pouring gh"}, 0});
    brewAnswers("install --cask claude-code@latest", {{"==> Installing Cask claude-code"}, 0});
    auto accepted = std::make_shared<std::atomic<bool>>(true);
    auto r = runner();
    // True stands for a refresh still owed. exchange(false) hands out that true once; later claims
    // get false, whichever remedy asks.
    r.claimBrewIndexRefresh = [accepted] { return accepted->exchange(false); };

    const auto first = run(r, SetupRemediation::installWarp());
    // The refresh comes before the remedy's own introduction, so the first three events are enough
    // to fix the order.
    EXPECT_EQ(std::vector<Event>(first.begin(), first.begin() + 3),
              (std::vector<Event>{Event::output(kRefreshing), Event::output("Already up-to-date."),
                                  Event::output("Installing Warp with Homebrew…")}));
    EXPECT_EQ(first.back(), Event::completed(0));
    // A cask, a formula and the Claude Code tool go through the same runner and claim, to show
    // that the refresh isn't tied to one kind of remedy.
    for (const auto& remedy : {SetupRemediation::installZed(), SetupRemediation::installGh(),
                               SetupRemediation::installClaudeCLI()}) {
        SCOPED_TRACE(remedy);
        const auto later = run(r, remedy);
        for (const auto& line : outputLines(later))
            EXPECT_NE(line, kRefreshing);
        EXPECT_EQ(later.back(), Event::completed(0));
    }
    const auto commands = brewCommands();
    // Checks the commands as well as the lines: a refresh that ran silently would leave a second
    // update here.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "update"), 1);
    EXPECT_EQ(commands.front(), "update");
}

TEST_F(BrewPackageRemediesTest, WithoutAcceptanceNoRemedyRefreshesTheIndex) {
    brewAnswers("install --cask warp", {{}, 0});
    auto r = runner();
    // The claim is present but refuses, which differs from leaving it unset. No update answer is
    // scripted, and the command list confirms that brew wasn't asked for one.
    r.claimBrewIndexRefresh = [] { return false; };
    EXPECT_EQ(
        run(r, SetupRemediation::installWarp()),
        (std::vector<Event>{Event::output("Installing Warp with Homebrew…"), Event::completed(0)}));
    EXPECT_EQ(brewCommands(), std::vector<std::string>{"install --cask warp"});
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
