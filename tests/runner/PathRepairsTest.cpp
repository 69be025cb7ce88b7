// The PATH repairs and the Homebrew finish on an in-memory home folder and a scripted login
// shell: the line each adds to ~/.zprofile, when it counts as already there, the backup copy,
// write failures and the check in a new login shell.

#include "runner/SetupRemediationRunner.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/StreamReading.h"
#include "services/ProductMarks.h"
#include "support/PlatformError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using test::readAll;

constexpr const char* kHome = "/Users/x";
constexpr const char* kZprofile = "/Users/x/.zprofile";
constexpr const char* kBackup = "/Users/x/.zprofile.bak";
// The Homebrew places on Apple silicon and, below, on Intel. When both are installed, the repair
// takes the Apple one.
constexpr const char* kAppleBrew = "/opt/homebrew/bin/brew";
constexpr const char* kIntelBrew = "/usr/local/bin/brew";
// The marker comments of the marks in force (installed by the test program's main), dated today.
std::string marker(const std::string& label) {
    return ProductMarks::installed().markerComment(label, std::chrono::system_clock::now());
}
// Has no line feed of its own; the expected texts add it. The shell runs the `$(…)` part when it
// reads the file, so it is stored unexpanded.
constexpr const char* kAppleLine = "eval \"$(/opt/homebrew/bin/brew shellenv)\"";

// One home folder and one scripted shell, shared by the runs a test makes on it. A second run
// therefore meets the files that the first one left.
struct Rig {
    std::shared_ptr<test::InMemoryFileSystem> files =
        std::make_shared<test::InMemoryFileSystem>(kHome);
    std::shared_ptr<test::FakeProcessRunner> process = std::make_shared<test::FakeProcessRunner>();

    // Builds a new Runner for each run, so a rerun can know of the first one only through the
    // files.
    Runner runner() const {
        Runner r;
        r.process = process;
        r.fs = files;
        return r;
    }
    std::vector<Event> run(const SetupRemediation& remedy) const {
        // The Runner here is a temporary that is gone before the stream is read, so the stream
        // must not depend on it.
        auto stream = runner().run(remedy, "");
        return readAll(stream);
    }
    // What a new login shell prints for HOMEBREW_PREFIX and PATH.
    void loginShellPrints(std::int32_t status, const std::string& text) {
        // Answers commands that have no script of their own, with the text after the marker line.
        // The lambda is kept beyond this call, so it takes the status and the text by copy.
        process->fallback([=](const test::FakeProcessRunner::Call&) {
            return ProcessResult{status, "__QRVN_CMD_OUTPUT__\n" + text, ""};
        });
    }
    std::string zprofile() const { return files->contents(kZprofile).value_or("<none>"); }
    // Left as an optional for the same reason: an empty backup and no backup are different
    // results.
    std::optional<std::string> backup() const { return files->contents(kBackup); }
};

std::vector<Event> lineThen(const std::string& line, std::int32_t exitCode) {
    return {Event::output(line), Event::completed(exitCode)};
}

// Inside double quotes the shell still acts on a backslash, a double quote, a backtick and `$`, so
// those four are escaped in the file. The sentence for the user shows the folder without the
// escapes.
TEST(RepairPathTest, WritesTheEscapedFolderAndShowsItAsItIs) {
    struct Case {
        std::string name;
        std::string directory;
        std::string written; // the folder as it stands between the double quotes
    };
    // For `a\b"c`, doubling the backslash first gives `a\\b"c` and then `a\\b\"c`. In the other
    // order the backslash put before the quote would be doubled too, and the quote would end the
    // string early.
    const std::vector<Case> cases{
        {"double quotes", "/Users/x/my \"tools\"/bin", "/Users/x/my \\\"tools\\\"/bin"},
        // The backslash is doubled first, so that the later escapes are not doubled again.
        {"every special character", "/a\\b\"c`d$e", "/a\\\\b\\\"c\\`d\\$e"},
        {"a plain folder", "/Users/x/.local/bin", "/Users/x/.local/bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.files->addFile(kZprofile, "export EDITOR=vi\n");
        EXPECT_EQ(rig.run(SetupRemediation::repairPath(c.directory)),
                  lineThen("Added " + c.directory +
                               " to ~/.zprofile, so the terminal can find Claude Code (backup "
                               "copy at /Users/x/.zprofile.bak).",
                           0));
        // The old text stays in front, then come an empty line, the marker and the export. `$PATH`
        // is not escaped, because the shell has to expand it, and the new folder is searched
        // before the old ones.
        EXPECT_EQ(rig.zprofile(), "export EDITOR=vi\n\n" + marker("Claude Code PATH") +
                                      "\nexport PATH=\"" + c.written + ":$PATH\"\n");
        EXPECT_EQ(rig.backup(), "export EDITOR=vi\n");
    }
}

// The search is for the plain text of the folder, so a mention in a comment is enough. That may
// leave a line out, but it does not add the same folder twice.
TEST(RepairPathTest, AMentionAnywhereCountsAsDoneAndARerunChangesNothing) {
    const std::string directory = "/Users/x/.claude/local";
    const std::string nothingToDo = "The terminal can already find Claude Code (" + directory +
                                    " is in ~/.zprofile). Nothing to do.";
    Rig rig;
    rig.files->addFile(kZprofile, "# old: /Users/x/.claude/local\n");
    EXPECT_EQ(rig.run(SetupRemediation::repairPath(directory)), lineThen(nothingToDo, 0));
    EXPECT_EQ(rig.zprofile(), "# old: /Users/x/.claude/local\n");
    // The backup belongs to a change: with nothing to write, no copy is made.
    EXPECT_EQ(rig.backup(), std::nullopt);

    // A first run adds the line; a second finds it and keeps the first backup.
    Rig fresh;
    fresh.files->addFile(kZprofile, "export A=1");
    fresh.run(SetupRemediation::repairPath(directory));
    const std::string once = fresh.zprofile();
    EXPECT_EQ(once, "export A=1\n\n" + marker("Claude Code PATH") + "\nexport PATH=\"" + directory +
                        ":$PATH\"\n"); // two line feeds after a last line without one
    EXPECT_EQ(fresh.run(SetupRemediation::repairPath(directory)), lineThen(nothingToDo, 0));
    EXPECT_EQ(fresh.zprofile(), once);
    // A second backup would have held the added line and replaced the user's own text, which is
    // why the copy must still be the one from before the first run.
    EXPECT_EQ(fresh.backup(), "export A=1");
}

// With no earlier text there is nothing to set apart, so the marker is the first line with no
// empty line above it. The backup is an empty file, not a missing one.
TEST(RepairPathTest, WithoutAZprofileCreatesItAndAnEmptyBackup) {
    Rig rig;
    rig.run(SetupRemediation::repairPath("/Users/x/bin"));
    EXPECT_EQ(rig.zprofile(),
              marker("Claude Code PATH") + "\nexport PATH=\"/Users/x/bin:$PATH\"\n");
    EXPECT_EQ(rig.backup(), "");
}

TEST(RepairPathTest, RefusesAFolderWithAControlCharacter) {
    // A line feed would end the export line and leave `rm -rf ~` as a command for the next login
    // shell. \x7F lies above the printable characters, so a check for codes below 0x20 would miss
    // it. The letter after it in the literal must not be a hex digit, or it would become part of
    // the escape.
    const std::vector<std::string> folders{"/Users/x/bin\nrm -rf ~", "/Users/x/bin\r",
                                           "/Users/x/b\tin", "/Users/x/b\x7Fin"};
    for (const auto& directory : folders) {
        SCOPED_TRACE(directory);
        Rig rig;
        rig.files->addFile(kZprofile, "export A=1\n");
        const auto events = rig.run(SetupRemediation::repairPath(directory));
        ASSERT_EQ(events.size(), 2u);
        const auto* line = events[0].as<Event::Output>();
        ASSERT_TRUE(line);
        // Compares the start alone, so the wording of the reason may change without touching the
        // test.
        EXPECT_EQ(line->line.rfind("Couldn't update ~/.zprofile: ", 0), 0u) << line->line;
        EXPECT_EQ(events[1], Event::completed(1));
        // The refusal comes before anything is saved, so both the file and the missing backup are
        // as they were.
        EXPECT_EQ(rig.zprofile(), "export A=1\n");
        EXPECT_EQ(rig.backup(), std::nullopt);
    }
}

// Fails each of the three steps in turn: reading the old text, saving the backup, saving the new
// text. A failure at one of them must stop the ones after it.
TEST(RepairPathTest, AFailedWriteIsReportedAndLeavesTheFileAlone) {
    struct Case {
        std::string name;
        std::string operation; // the one that fails
        std::string path;
        std::string sentence;
    };
    // A file that cannot be read must not be taken for a missing one, or the remedy would write a
    // new file over the user's settings. The backup is written with createFile and the target with
    // writeString, so the two can be made to fail separately.
    const std::vector<Case> cases{
        {"unreadable", "readString", kZprofile,
         "Couldn't update ~/.zprofile: /Users/x/.zprofile couldn't be read, so it was left as "
         "it is. Nothing was changed or backed up."},
        {"backup", "createFile", kBackup,
         "Couldn't update ~/.zprofile: Couldn't save a backup copy: "},
        {"target", "writeString", kZprofile,
         "Couldn't update ~/.zprofile: Couldn't save the file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto files = std::make_shared<test::InMemoryFileSystem>(kHome);
        files->addFile(kZprofile, "export A=1\n");
        // Throws for one pair of operation and path and lets other calls through to the in-memory
        // files. The case is captured by copy, because the file system keeps the function.
        auto faulty = std::make_shared<test::FaultInjectingFileSystem>(
            files, [c](std::string_view operation, const std::string& path) {
                if (operation == c.operation && path == c.path)
                    throw PlatformError(EACCES, "Permission denied");
            });
        Runner runner;
        runner.process = std::make_shared<test::FakeProcessRunner>();
        runner.fs = faulty;
        auto stream = runner.run(SetupRemediation::repairPath("/Users/x/bin"), "");
        const auto events = readAll(stream);
        ASSERT_EQ(events.size(), 2u);
        const auto* line = events[0].as<Event::Output>();
        ASSERT_TRUE(line);
        EXPECT_EQ(line->line.rfind(c.sentence, 0), 0u) << line->line;
        EXPECT_EQ(events[1], Event::completed(1));
        // Read from the in-memory files, not through the faulty wrapper, which would throw again
        // in the first case.
        EXPECT_EQ(files->contents(kZprofile), "export A=1\n");
    }
}

// Which lines count as Homebrew's set-up line for the repair (only this brew's `shellenv`) and
// for the finish (also a bare `brew shellenv`).
TEST(HomebrewShellenvLineTest, EachRemedyCountsItsOwnLines) {
    struct Case {
        std::string name;
        std::string zprofile;
        bool setForRepair;
        bool setForFinish;
    };
    // A line that starts with `#`, even after spaces, has no effect in the shell and so does not
    // count. A bare `brew` may be whichever brew comes first on PATH: enough for the finish, but
    // the repair wants the full path.
    const std::vector<Case> cases{
        {"this brew's line", "eval \"$(/opt/homebrew/bin/brew shellenv)\"\n", true, true},
        {"commented out", "# eval \"$(/opt/homebrew/bin/brew shellenv)\"\n", false, false},
        {"indented comment", "  #eval \"$(/opt/homebrew/bin/brew shellenv)\"\n", false, false},
        {"bare brew", "eval \"$(brew shellenv)\"\n", false, true},
        {"another brew's line", "eval \"$(/usr/local/bin/brew shellenv)\"\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool finish : {false, true}) {
            Rig rig;
            rig.files->addExecutable(kAppleBrew);
            rig.files->addFile(kZprofile, c.zprofile);
            rig.loginShellPrints(0, "HOMEBREW_PREFIX=/opt/homebrew\nPATH=/usr/bin\n");
            // Calls the step that both remedies share, with the flag choosing the rule. It reports
            // whether the line was there and, if not, adds it.
            const auto preview = rig.runner().appendBrewShellenvLine(kAppleBrew, finish);
            const bool expected = finish ? c.setForFinish : c.setForRepair;
            EXPECT_EQ(preview.alreadySet, expected) << (finish ? "finish" : "repair");
            // For the bare line the repair expects the old text, an empty line, the marker and
            // kAppleLine, while the finish expects the old text unchanged.
            EXPECT_EQ(rig.zprofile(), expected ? c.zprofile
                                               : c.zprofile + "\n" + marker("Homebrew shellenv") +
                                                     "\n" + kAppleLine + "\n");
        }
    }
}

TEST(RepairHomebrewPathTest, AddsTheLineOfTheBrewThatIsInstalled) {
    struct Case {
        std::string name;
        std::vector<std::string> brews;
        std::string zprofile;
        std::vector<Event> events;
        std::string after;
    };
    const std::string added = "Added one line to ~/.zprofile, so the terminal can find Homebrew "
                              "(backup copy at /Users/x/.zprofile.bak).";
    const std::string intelOnly = "eval \"$(/usr/local/bin/brew shellenv)\"\n";
    // With both brews the Apple one is chosen, and the Intel line does not count for it, so a
    // second line is added below. With the Intel brew alone the same line counts and the file
    // stays as it is. Without Homebrew the repair ends with 1.
    const std::vector<Case> cases{
        {"no Homebrew",
         {},
         "export A=1\n",
         lineThen("Homebrew isn't installed yet, so there's nothing to fix.", 1),
         "export A=1\n"},
        {"the Intel brew's line on a Mac with both",
         {kAppleBrew, kIntelBrew},
         intelOnly,
         lineThen(added, 0),
         intelOnly + "\n" + marker("Homebrew shellenv") + "\n" + kAppleLine + "\n"},
        {"only the Intel brew",
         {kIntelBrew},
         intelOnly,
         lineThen("Homebrew's setup line is already in ~/.zprofile. Checking again in a new "
                  "terminal session…",
                  0),
         intelOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // A brew counts as installed when its file is there and executable; in the first case none
        // is added.
        for (const auto& brew : c.brews)
            rig.files->addExecutable(brew);
        rig.files->addFile(kZprofile, c.zprofile);
        EXPECT_EQ(rig.run(SetupRemediation::repairHomebrewPath()), c.events);
        EXPECT_EQ(rig.zprofile(), c.after);
        EXPECT_TRUE(rig.process->calls().empty()); // the repair starts no shell
    }
}

// The status is looked at first, then HOMEBREW_PREFIX, then the order of PATH. That is why the
// last case fails with a prefix in its output: a shell that ended with 1 is not believed.
TEST(FinishHomebrewSetupTest, DecidesByWhatANewLoginShellSees) {
    struct Case {
        std::string name;
        std::int32_t status;
        std::string shellPrints;
        std::string sentence;
        std::int32_t exitCode;
    };
    // An empty prefix is still a success if PATH begins with Homebrew's folders, as in
    // `/opt/homebrew/bin:/opt/homebrew/sbin:/usr/bin`. With `/usr/bin:/bin` neither sign is there
    // and the run ends with 1.
    const std::vector<Case> cases{
        {"prefix set", 0, "HOMEBREW_PREFIX=/opt/homebrew\nPATH=/usr/bin:/bin\n",
         "Checked in a new terminal session: Homebrew's settings are loaded (HOMEBREW_PREFIX is "
         "/opt/homebrew).",
         0},
        {"prefix unset, Homebrew first", 0,
         "HOMEBREW_PREFIX=\nPATH=/opt/homebrew/bin:/opt/homebrew/sbin:/usr/bin\n",
         "Checked in a new terminal session: the terminal finds Homebrew's tools first.", 0},
        {"prefix unset, Homebrew not first", 0, "HOMEBREW_PREFIX=\nPATH=/usr/bin:/bin\n",
         "Checked in a new terminal session: Homebrew's settings still aren't loaded "
         "(HOMEBREW_PREFIX isn't set). A later line in your terminal settings files may undo "
         "Homebrew's setup line.",
         1},
        {"the shell failed", 1, "HOMEBREW_PREFIX=/opt/homebrew\n",
         "Couldn't check Homebrew's setup in a new terminal session.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.files->addExecutable(kAppleBrew);
        // The bare line already counts for the finish, so the run goes straight to the check and
        // the result depends on the shell alone.
        rig.files->addFile(kZprofile, "eval \"$(brew shellenv)\"\n");
        rig.loginShellPrints(c.status, c.shellPrints);
        EXPECT_EQ(rig.run(SetupRemediation::finishHomebrewSetup()),
                  (std::vector<Event>{
                      Event::output("Homebrew's setup line is already in ~/.zprofile. Checking "
                                    "it in a new terminal session…"),
                      Event::output(c.sentence), Event::completed(c.exitCode)}));
        EXPECT_EQ(rig.zprofile(), "eval \"$(brew shellenv)\"\n"); // the bare line counts
    }
}

TEST(FinishHomebrewSetupTest, AddsTheLineBeforeCheckingAndNeedsHomebrew) {
    Rig rig;
    rig.files->addExecutable(kAppleBrew);
    rig.loginShellPrints(0, "HOMEBREW_PREFIX=/opt/homebrew\n");
    // The line has to be saved before the new shell starts, since that shell reads ~/.zprofile on
    // its way up. The order of the two sentences shows this.
    EXPECT_EQ(rig.run(SetupRemediation::finishHomebrewSetup()),
              (std::vector<Event>{
                  Event::output("Added Homebrew's setup line to ~/.zprofile (backup copy at "
                                "/Users/x/.zprofile.bak)."),
                  Event::output("Checked in a new terminal session: Homebrew's settings are "
                                "loaded (HOMEBREW_PREFIX is /opt/homebrew)."),
                  Event::completed(0)}));
    EXPECT_EQ(rig.zprofile(), marker("Homebrew shellenv") + "\n" + kAppleLine + "\n");
    EXPECT_EQ(rig.backup(), "");

    // Without a brew there is no path to put in the line, so the finish stops before the file and
    // the shell and ends with 1.
    Rig without;
    EXPECT_EQ(without.run(SetupRemediation::finishHomebrewSetup()),
              lineThen("Homebrew isn't installed yet, so there's nothing to set up.", 1));
    EXPECT_TRUE(without.process->calls().empty());
    EXPECT_EQ(without.zprofile(), "<none>");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
