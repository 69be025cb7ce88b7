/*
 * Checks the run that downloads Homebrew's installer, executes it with password dialogs and then
 * adds a `brew shellenv` line to `~/.zprofile`. A fixture scripts the bash process through a fake
 * runner and compares the whole event stream, in order, with what a reader should see. Two file
 * systems are in play: the script folder and `.zprofile` live in memory, while the password
 * session is a real folder on disk. The later tests call the `.zprofile` step and the dialog
 * counter directly. Folder, file name, day and clock are fixed, so command lines and file contents
 * can be compared exactly.
 */
#include "homebrew/HomebrewInstaller.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"
#include "model/ProductConfig.h"
#include "services/LiveFileSystem.h"
#include "support/PlatformError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qrvn {

// Printed by its fields in failed expectations.
void PrintTo(const PasswordPromptCount& count, std::ostream* os) {
    *os << "(" << count.count << ", " << (count.canceled ? "canceled" : "not canceled") << ")";
}

namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using Event = HomebrewInstaller::Event;
using test::FakeProcessRunner;
using test::InMemoryFileSystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Line = ProcessStreamEvent;

constexpr const char* kAddress =
    "https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh";
// Folder and file name are injected instead of being generated, because both are part of the
// command line under which the fake runner finds its script.
constexpr const char* kFolder = "/private/tmp/qrvn-homebrew-install-F";
constexpr const char* kName = "qrvn-homebrew-install-N.sh";
constexpr const char* kZprofile = "/Users/tester/.zprofile";
constexpr const char* kBackup = "/Users/tester/.zprofile.bak";

std::chrono::system_clock::time_point someDay() {
    return std::chrono::system_clock::from_time_t(1'780'000'000);
}

// Built from the same fixed day that the installer is given, so the expected file text matches
// without repeating the marker's wording here.
std::string marker() {
    return ProductConfig::shellMarkerComment("Homebrew shellenv", someDay());
}

// The key for the scripted stream: executable and arguments joined by spaces. With `bash -c`, the
// first argument after the script becomes `$0`, so the folder arrives as `$1` and the file name as
// `$2`.
std::string bashCommandLine() {
    return std::string("/bin/bash -c ") + HomebrewInstaller::installScript(kAddress) +
           " qrvn-homebrew-install " + kFolder + " " + kName;
}

// The fake runner, with a hook that acts as the installer would while it runs: it answers
// password dialogs (the session's prompts log) and puts `brew` in place.
class InstallerRunner final : public ProcessRunning {
public:
    using Hook = std::function<void(const Environment&)>;

    ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::optional<Environment>& environment) override {
        return fake.run(executable, arguments, environment);
    }
    EventStream<ProcessStreamEvent>
    streamLines(const std::string& executable, const std::vector<std::string>& arguments,
                const std::optional<Environment>& environment,
                std::shared_ptr<LiveProcessCancellation> cancellation) override {
        // The hook runs before the stream is created, so whatever it writes is in place before the
        // first event can be read.
        if (hook && environment)
            hook(*environment);
        return fake.streamLines(executable, arguments, environment, std::move(cancellation));
    }

    FakeProcessRunner fake;
    Hook hook;
};

// Writes the password dialogs' log of the session the environment names.
void writePromptsLog(const Environment& environment, const std::string& text) {
    // The session folder is the one holding the program named by SUDO_ASKPASS. It is on the real
    // disk, which is why this uses std::ofstream and not the in-memory files.
    const auto folder = fs::path(environment.at("SUDO_ASKPASS")).parent_path();
    // The temporary stream closes at the end of this statement, so the log is complete before the
    // run goes on to read it.
    std::ofstream(folder / "prompts") << text;
}

class HomebrewInstallerTest : public ::testing::Test {
protected:
    // The folder must exist before a run, because the injected makeScriptFolder merely returns its
    // path. Using `files` here is fine although it is declared further down: member initializers
    // run before the constructor body.
    HomebrewInstallerTest() { files->addDirectory(kFolder); }

    // Each call builds a new installer around the same runner, files and clock, so a test can
    // change one field of its copy and still inspect the shared fakes. The lambda captures the
    // fixture, which must outlive the run.
    HomebrewInstaller installer() {
        return HomebrewInstaller{
            .process = runner,
            .fs = files,
            .executor = PrivilegedExecutor{.fs = std::make_shared<LiveFileSystem>()},
            .makeScriptFolder =
                [this] {
                    // Lets a test show that a refused run stopped before this step.
                    ++foldersMade;
                    return fs::path(kFolder);
                },
            .scriptName = [] { return std::string(kName); },
            .scriptAddress = kAddress,
            .today = [] { return someDay(); },
            .clock = clock,
        };
    }
    std::vector<Event> runToEnd(const HomebrewInstaller& install) {
        auto stream = install.run();
        return test::readAll(stream);
    }
    std::vector<Event> runToEnd() { return runToEnd(installer()); }

    std::shared_ptr<InstallerRunner> runner = std::make_shared<InstallerRunner>();
    std::shared_ptr<InMemoryFileSystem> files = std::make_shared<InMemoryFileSystem>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    int foldersMade = 0;
};

TEST(HomebrewInstallScriptTest, IsEightLinesThatRunTheDownloadOnlyWhenCurlSucceeded) {
    // curl's status is saved at once because the `[` test would overwrite `$?`. A failed download
    // therefore ends the script with curl's own status, for example 22 for an HTTP error under
    // `-f`, and the last line isn't reached. After a good download, the installer's status becomes
    // the script's.
    EXPECT_EQ(HomebrewInstaller::installScript(kAddress),
              "cd \"$1\" || exit 1\n"
              "curl -fsSL --proto '=https' --proto-redir '=https' --tlsv1.2 "
              "https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh -o \"$2\"\n"
              "status=$?\n"
              "if [ \"$status\" -ne 0 ]; then\n"
              "  echo \"Homebrew's installer couldn't be downloaded, so it wasn't run.\"\n"
              "  exit \"$status\"\n"
              "fi\n"
              "/bin/bash \"./$2\"");
}

TEST(HomebrewInstallScriptTest, TakesOnlyHttpsAddressesThatTheShellCannotRead) {
    struct Case {
        const char* address;
        bool accepted;
    };
    const Case cases[] = {
        {kAddress, true},
        {"https://127.0.0.1:8443/Homebrew/install/HEAD/install.sh", true},
        {"https://example.test/a%20b/install.sh", true},
        {"http://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh", false},
        {"HTTPS://raw.githubusercontent.com/install.sh", false},
        {"ftp://example.test/install.sh", false},
        {"https://", false},
        {"https:///install.sh", false},
        {" https://example.test/install.sh", false},
        {"https://example.test/install.sh -o /etc/x", false},
        {"https://example.test/$(touch x)", false},
        {"https://example.test/`id`", false},
        {"https://example.test/a;rm", false},
        {"https://example.test/a'b", false},
        {"https://example.test/a\"b", false},
        {"https://example.test/?*", false},
        {"https://example.test/a&b", false},
        {"https://example.test/a\nb", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomebrewInstaller::acceptsScriptAddress(c.address), c.accepted) << c.address;
}

TEST_F(HomebrewInstallerTest, DecidesFromTheInstallersEndInOrder) {
    struct Case {
        const char* name;
        std::vector<ProcessStreamEvent> events;
        const char* promptsLog; // nothing: no dialog was shown
        // The complete list of events, not just the last ones, so an extra or misplaced event
        // fails the row.
        std::vector<Event> ending;
    };
    const std::string notDownloaded =
        "Homebrew's installer couldn't be downloaded, so it wasn't run.";
    // The rows fix which sign wins. A bash that can't start gives -1 even though the log says
    // canceled. A missing exit status also gives -1. After a failure, either "a password is
    // required" in the output or a `canceled` line in the log yields canceled, without a dialog
    // count. The count of 2 is reported just before the failing status, whereas the successful run
    // with one dialog reports none.
    const Case cases[] = {
        {"bash cannot start",
         {Line::failedToStart("No such file or directory")},
         "asked\ncanceled\n",
         {Event::output("Homebrew's installer couldn't start: No such file or directory"),
          Event::completed(-1)}},
        {"the download failed before any dialog",
         {Line::line(notDownloaded), Line::exited(22)},
         nullptr,
         {Event::output(notDownloaded), Event::completed(22)}},
        {"no exit status came",
         {Line::line("==> Checking for `sudo` access")},
         nullptr,
         {Event::output("==> Checking for `sudo` access"), Event::completed(-1)}},
        {"a password was required, in any case",
         {Line::line("Sudo: A Password Is Required"), Line::exited(1)},
         "asked\nasked\n",
         {Event::output("Sudo: A Password Is Required"), Event::canceled()}},
        {"a dismissed dialog the output does not mention",
         {Line::line("Failed during: /usr/bin/sudo /bin/mkdir -p /opt/homebrew"), Line::exited(1)},
         "asked\ncanceled\n",
         {Event::output("Failed during: /usr/bin/sudo /bin/mkdir -p /opt/homebrew"),
          Event::canceled()}},
        {"a failure after two dialogs",
         {Line::line("Error: the Command Line Tools failed"), Line::exited(1)},
         " asked\t\n\nasked\n",
         {Event::output("Error: the Command Line Tools failed"), Event::passwordAsked(2),
          Event::completed(1)}},
        {"success without brew at either place",
         {Line::line("==> Installation successful!"), Line::exited(0)},
         "asked\n",
         {Event::output("==> Installation successful!"),
          Event::output("Homebrew isn't where it should be after installing, so this app didn't "
                        "add its line to ~/.zprofile."),
          Event::completed(0)}},
    };
    for (const auto& c : cases) {
        runner->fake.onStream(bashCommandLine(), c.events);
        // Replaced for every row, and it refers to `c`; that works because the row's run is read
        // to its end before the loop moves on.
        runner->hook = [&](const Environment& environment) {
            if (c.promptsLog)
                writePromptsLog(environment, c.promptsLog);
        };
        EXPECT_THAT(runToEnd(), ElementsAreArray(c.ending)) << c.name;
        // The downloaded installer's folder goes with the run, whatever its end.
        EXPECT_FALSE(files->fileExists(kFolder)) << c.name;
        // The run has just removed the folder, and the next row's makeScriptFolder won't create it
        // again.
        files->addDirectory(kFolder);
    }
}

TEST_F(HomebrewInstallerTest, RunsTheScriptNonInteractivelyThroughThePasswordSession) {
    runner->fake.onStream(bashCommandLine(), {Line::exited(0)});
    // A contrary value in the parent shows that the run sets its own, while the second variable
    // shows that the rest of the environment is passed on.
    setenv("NONINTERACTIVE", "0", 1);
    setenv("QRVN_TEST_KEPT", "kept", 1);
    runToEnd();
    // Cleared before the first assertion, since a fatal failure returns at once and would leave
    // the variables set for later tests.
    unsetenv("NONINTERACTIVE");
    unsetenv("QRVN_TEST_KEPT");

    const auto calls = runner->fake.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].executable, "/bin/bash");
    EXPECT_THAT(calls[0].arguments, ElementsAre("-c", HomebrewInstaller::installScript(kAddress),
                                                "qrvn-homebrew-install", kFolder, kName));
    ASSERT_TRUE(calls[0].environment);
    const auto& environment = *calls[0].environment;
    EXPECT_EQ(environment.at("NONINTERACTIVE"), "1");
    EXPECT_EQ(environment.at("QRVN_TEST_KEPT"), "kept");
    // The session folder has to come first in PATH so that its programs are found ahead of system
    // ones with the same name.
    const auto session = fs::path(environment.at("SUDO_ASKPASS")).parent_path();
    EXPECT_THAT(session.filename().string(), StartsWith("bkw-priv-"));
    EXPECT_THAT(environment.at("PATH"), StartsWith(session.string() + ":"));
    // The password session is gone once the stream has ended.
    EXPECT_FALSE(fs::exists(session));
}

TEST_F(HomebrewInstallerTest, AnAddressThatIsNotHttpsIsRefusedBeforeAnythingRuns) {
    auto install = installer();
    install.scriptAddress = "http://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh";
    EXPECT_THAT(runToEnd(install),
                ElementsAre(Event::output("Homebrew's installer address isn't a secure (https) "
                                          "web address, so nothing was downloaded or run."),
                            Event::completed(-1)));
    // No process and no folder: the address is checked before either is made.
    EXPECT_TRUE(runner->fake.calls().empty());
    EXPECT_EQ(foldersMade, 0);
}

TEST_F(HomebrewInstallerTest, APasswordSessionThatCannotBePreparedStartsNothing) {
    auto install = installer();
    // Only the executor's file system is made to fail, and only when writing a string, so the
    // error comes from preparing the password session. Its text must reappear in the message shown
    // to the reader.
    install.executor.fs = std::make_shared<test::FaultInjectingFileSystem>(
        std::make_shared<LiveFileSystem>(), [](std::string_view operation, const std::string&) {
            if (operation == "writeString")
                throw PlatformError(ENOSPC, "The disk is full.");
        });
    EXPECT_THAT(runToEnd(install),
                ElementsAre(Event::output("Couldn't get ready to ask for your Mac password: The "
                                          "disk is full."),
                            Event::completed(-1)));
    EXPECT_TRUE(runner->fake.calls().empty());
    // The session is prepared before the script folder is requested, so a failure here leaves no
    // folder to remove.
    EXPECT_EQ(foldersMade, 0);
}

TEST_F(HomebrewInstallerTest, AnInstallerPastItsTimeLimitIsStoppedAndFails) {
    // The stream gives one line and then stays open. The 143 handed to the fake isn't what the
    // reader gets: a run that is stopped for time completes with -1.
    runner->fake.onHangingStream(bashCommandLine(), {Line::line("==> Downloading Homebrew")}, 143);
    auto stream = installer().run();
    // The run must already be waiting on the manual clock before time moves, or the advance could
    // be missed. The 3600 seconds are the 60 minutes named in the message.
    ASSERT_TRUE(clock->waitForSleeperDueIn(3600));
    clock->advance(3600);
    EXPECT_THAT(test::readAll(stream),
                ElementsAre(Event::output("==> Downloading Homebrew"),
                            Event::output("Homebrew's installer didn't finish within 60 minutes, "
                                          "so it was stopped."),
                            Event::completed(-1)));
    EXPECT_FALSE(files->fileExists(kFolder));
}

TEST_F(HomebrewInstallerTest, AReaderWhoWalksAwayStopsTheInstallerAndLeavesNothing) {
    runner->fake.onHangingStream(bashCommandLine(), {Line::line("==> Downloading Homebrew")}, 130);
    fs::path session;
    // The session's path is noted here, because the reader leaves before the stream ends. The hook
    // has run by the time the first line arrives, so `session` is set when the block below closes.
    runner->hook = [&](const Environment& environment) {
        session = fs::path(environment.at("SUDO_ASKPASS")).parent_path();
    };
    {
        // Destroying the stream at the end of this block is the signal to stop. Reading one line
        // first makes sure that the installer is really running when the reader goes.
        auto stream = installer().run();
        ASSERT_EQ(stream.nextFor(std::chrono::seconds(10)),
                  Event::output("==> Downloading Homebrew"));
    } // the reader goes
    // The run cleans up on its own thread; give it a bounded moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((files->fileExists(kFolder) || fs::exists(session)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(files->fileExists(kFolder));
    EXPECT_FALSE(fs::exists(session));
}

TEST_F(HomebrewInstallerTest, ASuccessfulInstallAddsTheSetUpLineBeforeCompleting) {
    runner->fake.onStream(bashCommandLine(),
                          {Line::line("==> Installation successful!"), Line::exited(0)});
    // Success is judged by the exit status and by finding `brew` in its place, so the program has
    // to exist by the time the script exits.
    files->addExecutable("/opt/homebrew/bin/brew");
    EXPECT_THAT(runToEnd(),
                ElementsAre(Event::output("==> Installation successful!"),
                            Event::output("Adding Homebrew's setup line to ~/.zprofile, so every "
                                          "new terminal window can use it."),
                            Event::output(std::string("Done. Backup copy at ") + kBackup + "."),
                            Event::completed(0)));
    EXPECT_EQ(files->contents(kZprofile),
              marker() + "\neval \"$(/opt/homebrew/bin/brew shellenv)\"\n");
    // There was no `.zprofile` before, so the backup is an empty file rather than no file.
    EXPECT_EQ(files->contents(kBackup), "");
}

// ---- the ~/.zprofile step --------------------------------------------------------------------

TEST(HomebrewShellenvStepTest, AddsTheLineOnceAfterOneBlankLineAndKeepsTheFirstBackup) {
    const std::string optLine = "eval \"$(/opt/homebrew/bin/brew shellenv)\"";
    const std::string usrLocalLine = "eval \"$(/usr/local/bin/brew shellenv)\"";
    const std::string added = "Adding Homebrew's setup line to ~/.zprofile, so every new "
                              "terminal window can use it.";
    const std::string done = std::string("Done. Backup copy at ") + kBackup + ".";
    const std::string skipped = "brew shellenv already active in ~/.zprofile \u2014 skipping.";
    struct Case {
        const char* name;
        std::vector<const char*> brews;
        // Here and in the three optionals below, no value means that the file doesn't exist, which
        // differs from an empty file.
        std::optional<std::string> zprofile;
        std::optional<std::string> backup;
        std::vector<std::string> lines;
        std::optional<std::string> zprofileAfter;
        std::optional<std::string> backupAfter;
    };
    // Existing text is filled up to two final line feeds: "export A=1" gets two, "export A=1\n"
    // one and "export A=1\n\n" none, while a new file starts with the block itself. The backup
    // holds the text from before the change, unless one exists already. Skipped rows make no
    // backup. With both Homebrews present, /opt/homebrew is used and a bare `brew` no longer
    // counts, since it could mean either.
    const Case cases[] = {
        {"no file: an empty backup and the block alone",
         {"/opt/homebrew/bin/brew"},
         std::nullopt,
         std::nullopt,
         {added, done},
         marker() + "\n" + optLine + "\n",
         ""},
        {"no final line feed: two before the block",
         {"/opt/homebrew/bin/brew"},
         "export A=1",
         std::nullopt,
         {added, done},
         "export A=1\n\n" + marker() + "\n" + optLine + "\n",
         "export A=1"},
        {"one final line feed: one more",
         {"/opt/homebrew/bin/brew"},
         "export A=1\n",
         std::nullopt,
         {added, done},
         "export A=1\n\n" + marker() + "\n" + optLine + "\n",
         "export A=1\n"},
        {"two final line feeds: none",
         {"/opt/homebrew/bin/brew"},
         "export A=1\n\n",
         std::nullopt,
         {added, done},
         "export A=1\n\n" + marker() + "\n" + optLine + "\n",
         "export A=1\n\n"},
        {"an existing backup is never replaced",
         {"/opt/homebrew/bin/brew"},
         "export A=2\n",
         "older copy\n",
         {added, done},
         "export A=2\n\n" + marker() + "\n" + optLine + "\n",
         "older copy\n"},
        {"the line already there",
         {"/opt/homebrew/bin/brew"},
         "  " + optLine + "\n",
         std::nullopt,
         {skipped},
         "  " + optLine + "\n",
         std::nullopt},
        {"the line only in a comment",
         {"/opt/homebrew/bin/brew"},
         "# " + optLine + "\n",
         std::nullopt,
         {added, done},
         "# " + optLine + "\n\n" + marker() + "\n" + optLine + "\n",
         "# " + optLine + "\n"},
        {"a bare brew with one Homebrew",
         {"/opt/homebrew/bin/brew"},
         "eval \"$(brew shellenv)\"\n",
         std::nullopt,
         {skipped},
         "eval \"$(brew shellenv)\"\n",
         std::nullopt},
        {"a bare brew with a second Homebrew in /usr/local",
         {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"},
         "eval \"$(brew shellenv)\"\n",
         std::nullopt,
         {added, done},
         "eval \"$(brew shellenv)\"\n\n" + marker() + "\n" + optLine + "\n",
         "eval \"$(brew shellenv)\"\n"},
        {"the other Homebrew's line does not count",
         {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"},
         usrLocalLine + "\n",
         std::nullopt,
         {added, done},
         usrLocalLine + "\n\n" + marker() + "\n" + optLine + "\n",
         usrLocalLine + "\n"},
        {"Intel's Homebrew",
         {"/usr/local/bin/brew"},
         std::nullopt,
         std::nullopt,
         {added, done},
         marker() + "\n" + usrLocalLine + "\n",
         ""},
        {"no brew at either place",
         {},
         "export A=1\n",
         std::nullopt,
         {"Homebrew isn't where it should be after installing, so this app didn't add its line "
          "to ~/.zprofile."},
         "export A=1\n",
         std::nullopt},
    };
    for (const auto& c : cases) {
        InMemoryFileSystem files;
        for (const auto* brew : c.brews)
            files.addExecutable(brew);
        if (c.zprofile)
            files.addFile(kZprofile, *c.zprofile);
        if (c.backup)
            files.addFile(kBackup, *c.backup);
        EXPECT_EQ(HomebrewInstaller::addShellenvLine(files, someDay()), c.lines) << c.name;
        EXPECT_EQ(files.contents(kZprofile), c.zprofileAfter) << c.name;
        EXPECT_EQ(files.contents(kBackup), c.backupAfter) << c.name;
    }
}

TEST(HomebrewShellenvStepTest, AFileThatCannotBeReadBackedUpOrWrittenIsSaidAndLeftAlone) {
    struct Case {
        const char* operation;
        const char* failingPath;
        std::string line;
    };
    // The rows follow the order of the step: read, back up, write. A failed read has its own
    // wording and leaves out the system's reason; the other two quote it. The line announcing the
    // change must not appear when the change fails.
    const Case cases[] = {
        {"readString", kZprofile,
         std::string("Couldn't add Homebrew's setup line to ~/.zprofile: ") + kZprofile +
             " couldn't be read, so it was left as it is. Nothing was changed or backed up."},
        {"createFile", kBackup,
         "Couldn't add Homebrew's setup line to ~/.zprofile: Couldn't save a backup copy: The "
         "disk is full."},
        {"writeString", kZprofile,
         "Couldn't add Homebrew's setup line to ~/.zprofile: Couldn't save the file: The disk "
         "is full."},
    };
    for (const auto& c : cases) {
        auto memory = std::make_shared<InMemoryFileSystem>();
        memory->addExecutable("/opt/homebrew/bin/brew");
        memory->addFile(kZprofile, "export A=1\n");
        // Matching both operation and path lets the other calls through to the memory files, so
        // each row fails at exactly one point.
        test::FaultInjectingFileSystem files(
            memory, [&](std::string_view operation, const std::string& path) {
                if (operation == c.operation && path == c.failingPath)
                    throw PlatformError(ENOSPC, "The disk is full.");
            });
        EXPECT_THAT(HomebrewInstaller::addShellenvLine(files, someDay()), ElementsAre(c.line))
            << c.operation;
        // Read from the wrapped files directly, so the injected fault can't affect the check.
        EXPECT_EQ(memory->contents(kZprofile), "export A=1\n") << c.operation;
    }
}

TEST(PasswordPromptCountTest, CountsDialogsAndSeesADismissedOne) {
    struct Case {
        std::optional<std::string> log;
        PasswordPromptCount count;
    };
    // A line counts only if, with blanks trimmed, it is exactly `asked` or `canceled`; "asked
    // later" and "not canceled" are ignored. A missing log gives the same result as an empty one.
    // The cancel line sets the flag without adding to the count.
    const Case cases[] = {
        {std::nullopt, {0, false}},
        {"", {0, false}},
        {"asked\n", {1, false}},
        {"asked\nasked\nasked\n", {3, false}},
        {"asked\ncanceled\n", {1, true}},
        {" asked\t\n\n\tcanceled \n", {1, true}},
        {"asked later\nnot canceled\n", {0, false}},
    };
    for (const auto& c : cases) {
        InMemoryFileSystem files;
        if (c.log)
            files.addFile("/tmp/bkw-priv-X/prompts", *c.log);
        EXPECT_EQ(countPasswordPrompts(files, "/tmp/bkw-priv-X/prompts"), c.count)
            << c.log.value_or("(none)");
    }
}

TEST(PasswordPromptCountTest, ReadsOnlyTheFirstPartOfAnOversizedLog) {
    std::string log;
    // Four times the limit, so counting the whole log would give roughly four times the expected
    // number.
    while (log.size() < 4 * HomebrewInstaller::promptsLogLimit)
        log += "asked\n";
    InMemoryFileSystem files;
    files.addFile("/tmp/prompts", log);
    // "asked\n" is 6 bytes, and the division drops a line that the limit cuts in two. A limit of
    // 100, say, would hold 16 whole lines in 96 bytes, and the remaining "aske" would not count.
    EXPECT_EQ(countPasswordPrompts(files, "/tmp/prompts").count,
              static_cast<int>(HomebrewInstaller::promptsLogLimit / 6));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
