/*
 * Runs the outcome audit with real login shells in a temporary home, where small scripts stand in
 * for git, brew and the other tools. A test writes its scripts and any process-wide state first,
 * then calls audit, which passes the live runner, the live file system and a manual clock to
 * collectOutcomeAudit. The sections that come back are compared with the expected rows. Time
 * limits run on the manual clock, so a hanging check ends only when a test moves that clock. The
 * last two tests need no shell and check the Git line and the language order directly.
 */
#include "flow/SetupFlowModel.h"

#include "fakes/ManualClock.h"
#include "fakes/ProcessTestHelpers.h"
#include "fakes/TemporaryHome.h"
#include "model/QRVNLanguageRemediations.h"
#include "services/LiveFileSystem.h"
#include "services/LiveProcessRunner.h"
#include "services/ProcessStops.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Sections = std::vector<OutcomeAuditSection>;

// A home whose login shell greets the user, puts ~/bin first on the PATH and finds the stand-ins
// written there. "/usr/libexec/java_home" is a shell function (zsh allows the slashes), since
// nothing may be written to that folder of this machine.
class OutcomeAuditTest : public ::testing::Test {
protected:
    // Starts without the Java function; a test that wants Java calls writeProfile(true) before its
    // audit, which writes the whole profile anew.
    void SetUp() override { writeProfile(false); }
    void TearDown() override {
        // Let the stop tasks of stopped shells finish on the virtual clock.
        test::finishStops(*clock_);
    }

    void writeProfile(bool withJava) {
        std::string profile = "echo 'Good morning from .zprofile'\n"
                              "path=(\"$HOME/bin\" $path)\n";
        if (withJava)
            profile += "function /usr/libexec/java_home { echo /Library/Java/jdk-21/Home; }\n";
        home_.write(".zprofile", profile);
    }
    // A stand-in program in ~/bin.
    void standIn(const std::string& name, const std::string& body) {
        // Mode 0755 lets the shell run the script. Writing a name again replaces the earlier
        // script, which is how a test overrides one of the working tools.
        home_.write("bin/" + name, "#!/bin/sh\n" + body + "\n", 0755);
    }
    // The stand-ins of a Mac with working tools.
    void workingTools(const std::string& gitOutput = "git version 2.43.0") {
        standIn("xcode-select", "echo /Library/Developer/CommandLineTools");
        // The text goes between single quotes in the script, so it must not contain one itself.
        standIn("git", "echo '" + gitOutput + "'");
        standIn("brew", "echo 'Homebrew 4.2.0'");
    }

    Sections audit(const std::optional<SystemProfile>& profile) {
        return SetupFlowModel::collectOutcomeAudit(profile, runner_, fs_, processWide_,
                                                   {.clock = clock_});
    }
    // A section that is missing and one without items both give an empty list here; a test that
    // must tell them apart compares the whole result of audit.
    static std::vector<std::string> itemsOf(const Sections& sections, const std::string& title) {
        for (const auto& section : sections)
            if (section.title == title)
                return section.items;
        return {};
    }

    test::TemporaryHome home_;
    std::shared_ptr<test::ManualClock> clock_ = std::make_shared<test::ManualClock>();
    std::shared_ptr<ProcessRunning> runner_ = std::make_shared<LiveProcessRunner>();
    std::shared_ptr<FileSystemOperating> fs_ = std::make_shared<LiveFileSystem>();
    // GoogleTest builds a new fixture for each test, so languages and remedies set here do not
    // reach the next one.
    ProcessWideState processWide_;
};

TEST_F(OutcomeAuditTest, TheBasicsFromWhatTheLoginShellRuns) {
    SystemProfile healthy;
    healthy.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    // Keeps the path and changes the flag alone, so the missing rows in that case come from the
    // damage.
    SystemProfile damaged = healthy;
    damaged.commandLineToolsDamaged = true;
    // Each case names just the scripts that differ from the working tools. The version is the word
    // after "git version", kept if it starts with a digit: "2.39.3 (Apple Git-146)" gives 2.39.3,
    // while "dev.2.44" gives a row without a version. A row needs both exit status 0 and visible
    // output, so "Homebrew 4.2.0" with exit 1 gives none. Git depends on the developer tools: when
    // xcode-select fails, its row is absent although its script works.
    struct Case {
        const char* name;
        std::map<std::string, std::string> standIns;
        std::optional<SystemProfile> profile;
        std::vector<std::string> basics;
    } cases[] = {
        {"a version number",
         {{"git", "echo 'git version 2.43.0'"}},
         healthy,
         {"Command Line Tools installed", "Git installed (version 2.43.0)",
          "Homebrew installed (version 4.2.0)"}},
        {"more words after the version",
         {{"git", "echo 'git version 2.39.3 (Apple Git-146)'"}},
         healthy,
         {"Command Line Tools installed", "Git installed (version 2.39.3)",
          "Homebrew installed (version 4.2.0)"}},
        {"a version that starts with a letter",
         {{"git", "echo 'git version dev.2.44'"}},
         healthy,
         {"Command Line Tools installed", "Git installed", "Homebrew installed (version 4.2.0)"}},
        {"damaged tools give no tools row and no Git row",
         {},
         damaged,
         {"Homebrew installed (version 4.2.0)"}},
        {"no profile still runs the checks",
         {},
         std::nullopt,
         {"Command Line Tools installed", "Git installed (version 2.43.0)",
          "Homebrew installed (version 4.2.0)"}},
        {"white space only after the marker does not pass",
         {{"brew", "echo '   '; printf '\\t\\n'"}},
         healthy,
         {"Command Line Tools installed", "Git installed (version 2.43.0)"}},
        {"a failing status does not pass",
         {{"brew", "echo 'Homebrew 4.2.0'; exit 1"},
          {"git", "echo 'git version 2.43.0'; exit 128"}},
         healthy,
         {"Command Line Tools installed"}},
        {"Homebrew without a version",
         {{"brew", "echo 'Homebrew'"}},
         healthy,
         {"Command Line Tools installed", "Git installed (version 2.43.0)", "Homebrew installed"}},
        {"no developer tools: Git is not looked at",
         {{"xcode-select", "echo 'xcode-select: error: no developer tools' >&2; exit 2"}},
         healthy,
         {"Homebrew installed (version 4.2.0)"}},
    };
    for (const auto& c : cases) {
        workingTools();
        for (const auto& [name, body] : c.standIns)
            standIn(name, body);
        EXPECT_EQ(itemsOf(audit(c.profile), "The basics"), c.basics) << c.name;
    }
}

TEST_F(OutcomeAuditTest, TheGreetingOfTheStartUpFilesIsNotTheOutput) {
    // A command that prints nothing passes only on its own output, never on the greeting.
    standIn("xcode-select", "exit 0");
    standIn("brew", "exit 0");
    // Compares the whole result, so an empty "The basics" section would fail too. No git script is
    // needed, since Git is not looked at when the developer tools check does not pass.
    EXPECT_EQ(audit(std::nullopt), Sections{});
}

TEST_F(OutcomeAuditTest, EditorsAssistantsAndMiseRuntimes) {
    workingTools();
    // The script matches on both arguments joined by a space, so a lone --version arrives as
    // "--version " with the space at its end. Node and Ruby are known to it; a question about
    // another tool exits with 1, as for a runtime that is not installed.
    standIn("mise", R"(case "$1 $2" in
  "--version ") echo '2024.12.0 macos-arm64' ;;
  "which node") echo "$HOME/bin/node" ;;
  "which ruby") echo "$HOME/bin/ruby" ;;
  *) exit 1 ;;
esac)");
    standIn("node", "echo v22.1.0");
    // mise knows this Ruby, but running it fails with nothing on standard output. That gives the
    // "didn't start" row instead of no row.
    standIn("ruby", "echo 'dyld: Library not loaded' >&2; exit 6");
    SystemProfile profile;
    profile.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    profile.terminals.warp = true;
    profile.aiTooling.cursor = true;
    profile.aiTooling.claudeCodeCLI = true;
    profile.aiTooling.chatgptDesktop = true;
    profile.markdownEditors.pellum = true;
    profile.homebrewApp = true;

    // Sections and rows are compared in full, so their order counts. The flag homebrewApp gives a
    // row in "The basics", between Homebrew and mise, and not one among the editors.
    EXPECT_EQ(
        audit(profile),
        (Sections{
            {"The basics",
             {"Command Line Tools installed", "Git installed (version 2.43.0)",
              "Homebrew installed (version 4.2.0)", "RoruVO installed",
              "mise installed, to manage language versions"}},
            {"Terminal and editors", {"Warp installed", "Cursor installed", "Pellum installed"}},
            {"AI assistants",
             {"Claude Code CLI installed (needs a paid Claude plan)", "ChatGPT Desktop installed"}},
            {"Languages",
             {"JavaScript (Node) installed, with mise",
              "Ruby didn't start. Its install may not have finished."}},
        }));
}

TEST_F(OutcomeAuditTest, MissingChosenLanguagesComeInNameOrderBeforeJava) {
    writeProfile(true);
    // The run branch answers with two lines, the version and then the path of the interpreter. An
    // executable file is created at that path below, so the answer names something that exists.
    standIn("uv", R"(case "$1" in
  --version) echo 'uv 0.5.11' ;;
  run) echo 3.12.8; echo "$HOME/.local/share/uv/python/cpython-3.12.8/bin/python3" ;;
  *) exit 2 ;;
esac)");
    home_.write(".local/share/uv/python/cpython-3.12.8/bin/python3", "", 0755);
    // Java is not among the chosen languages, yet it is listed because the profile's function
    // answers for it. Python was chosen and is found, so only Ruby and Rust are reported as
    // missing.
    processWide_.chosenLanguages.set(
        {QRVNLanguage::ruby, QRVNLanguage::python, QRVNLanguage::rust});
    // Marks the last of Ruby's remedies as one whose password was not entered. That changes Ruby's
    // reason to the password box, while Rust, without such a mark, gets the general one.
    const auto rubyRemedy = remediations({QRVNLanguage::ruby}, false).back().id();
    processWide_.passwordNotEnteredRemediationIDs.set({rubyRemedy});

    EXPECT_EQ(itemsOf(audit(SystemProfile{}), "Languages"),
              (std::vector<std::string>{
                  "Python 3.12.8 installed, with uv",
                  "Ruby isn't installed: the Mac password box wasn't answered.",
                  "Rust isn't installed: that step didn't finish.",
                  "Java installed",
              }));
}

TEST_F(OutcomeAuditTest, ACheckWhoseShellNeverEndsIsStoppedAtItsLimit) {
    workingTools();
    test::PidFile pids;
    // Because exec keeps the process id, the id written to the file is that of the sleeping
    // process itself. The test uses it to see that the check has started and, at the end, that the
    // process is gone.
    standIn("brew", "echo $$ >> '" + pids.path() + "'; exec sleep 600");
    standIn("mise", "echo 2024.12.0");
    // Atomic because the caller thread sets it while the test thread reads it. The result itself
    // needs no lock, as it is read only after the join.
    std::atomic<bool> returned = false;
    Sections result;
    std::jthread caller([&] {
        result = audit(std::nullopt);
        returned = true;
    });
    // Both waits must come before the clock moves. If it were advanced before the check had its
    // sleeper on the clock, the limit would be counted from the later time and the steps below
    // would not fit.
    ASSERT_TRUE(pids.waitForLines(1));
    ASSERT_TRUE(clock_->waitForSleeperDueIn(kOutcomeCheckTimeLimit.count()));
    clock_->advance(kOutcomeCheckTimeLimit.count() - 0.1);
    // A short real pause, so that an audit that wrongly gave up early has time to return and be
    // caught.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned) << "still within the limit";
    // Moves past the limit in small steps with real pauses between them, as the other thread and
    // the shell need real time to react. The bound of 200 keeps the loop from running for ever.
    for (int i = 0; i < 200 && !returned; ++i)
        clock_->advanceInSteps(0.1, 0.1, std::chrono::milliseconds(20));
    caller.join();
    // Only the row of the stopped check is missing; mise still gets its row although brew hung.
    EXPECT_EQ(
        itemsOf(result, "The basics"),
        (std::vector<std::string>{"Command Line Tools installed", "Git installed (version 2.43.0)",
                                  "mise installed, to manage language versions"}));
    EXPECT_TRUE(test::processesEnd(pids.pids()));
}

// Blank lines at the start are skipped, so "\n\ngit version 2.43.0" still gives its version, but a
// warning in front becomes the first line and hides it. Runs of spaces count as one, and the match
// is case-sensitive: "Git version 2.43.0" gives no version. Whatever the output, the line at least
// says that Git is installed.
TEST(OutcomeAuditSectionTest, GitLineReadsOnlyTheFirstLine) {
    struct Case {
        std::string output;
        std::string line;
    } cases[] = {
        {"git version 2.43.0", "Git installed (version 2.43.0)"},
        {"\n\ngit version 2.43.0\nhint: more", "Git installed (version 2.43.0)"},
        {"git  version   2.43.0", "Git installed (version 2.43.0)"},
        {"git version \xD9\xA2.1", "Git installed (version \xD9\xA2.1)"}, // ARABIC-INDIC TWO
        {"git version", "Git installed"},
        {"Git version 2.43.0", "Git installed"},
        {"", "Git installed"},
        {"warning: something\ngit version 2.43.0", "Git installed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutcomeAuditSection::gitLine(c.output), c.line) << c.output;
}

TEST(OutcomeAuditSectionTest, LanguagesSortByDisplayName) {
    // The two ends of the range come from separate calls, so allLanguages must hand out the same
    // container each time.
    std::vector<QRVNLanguage> languages(allLanguages().begin(), allLanguages().end());
    std::sort(languages.begin(), languages.end(), displayNameOrder);
    // Java precedes Node because Node is shown as "JavaScript (Node)", and a name sorts before a
    // longer one that begins with it. The audit's own list differs in putting Java after the
    // others.
    EXPECT_EQ(languages, (std::vector<QRVNLanguage>{QRVNLanguage::java, QRVNLanguage::node,
                                                    QRVNLanguage::python, QRVNLanguage::ruby,
                                                    QRVNLanguage::rust}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
