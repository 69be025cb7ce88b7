// The language-runtime remedies on scripted programs: the mise tools' command lines, and
// rustup's installer saved to a private folder and run only after a good download.

#include "runner/SetupRemediationRunner.h"

#include "services/InstallerScriptDownload.h"
#include "services/LiveFileSystem.h"
#include "services/LiveProcessRunner.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"
#include "fakes/TemporaryHome.h"

#include <gtest/gtest.h>

#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using P = ProcessStreamEvent;
using test::FakeProcessRunner;
using test::InMemoryFileSystem;

// The in-memory file systems start with this home folder, so the shell files the remedies edit are
// looked for directly under it.
constexpr const char* kHome = "/Users/alex";
// Stands in for the freshly named folder of a real run. With a fixed name, the full curl and sh
// command can be worked out before the run starts.
constexpr const char* kFolder = "/private/tmp/qrvn-rustup-1";
// Comes first in refused and failed rustup runs as well, so the lists of expected events for those
// cases begin with it too.
constexpr const char* kRustupIntro = "Installing Rust with rustup, Rust's official installer…";
// `$HOME` and `$PATH` are plain text here: the shell expands them when it reads the file, not the
// remedy when it writes it.
constexpr const char* kCargoLine = "export PATH=\"$HOME/.cargo/bin:$PATH\"";

// Keeps the order in which the commands were started. Comparing the whole list, not just looking
// for one entry, also shows that nothing else was run.
std::vector<std::string> commandLines(const FakeProcessRunner& process) {
    std::vector<std::string> lines;
    for (const auto& call : process.calls())
        lines.push_back(call.commandLine());
    return lines;
}

// ---- mise tools -----------------------------------------------------------------------------

TEST(MiseToolRemedyTest, EachToolRunsItsOneLineAndPassesItsStatusOn) {
    // The intro and the command are separate fields because they can differ: for ruby the intro
    // names the install alone, while the shell line begins with a settings command.
    struct Case {
        SetupRemediation remedy;
        std::string intro;
        std::string command;
        std::int32_t status;
    };
    // The last case ends with 1, so the test sees a failing status handed on as well as a zero
    // one.
    const std::vector<Case> cases{
        {SetupRemediation::installNodeViaMise(),
         "Installing node@lts with mise (mise use -g node@lts)…", "mise use -g node@lts", 0},
        {SetupRemediation::installRubyViaMise(),
         "Installing ruby@latest with mise (mise use -g ruby@latest)…",
         "mise settings ruby.compile=false && mise use -g ruby@latest", 0},
        {SetupRemediation::installRustViaMise(), "Installing rust with mise (mise use -g rust)…",
         "mise use -g rust", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto process = std::make_shared<FakeProcessRunner>();
        // The events are scripted under the full command line, with the login shell in front, so
        // the runner has to build exactly this text to get them.
        process->onStream("/bin/zsh -lc " + c.command,
                          {P::line("mise resolved the tool"), P::exited(c.status)});
        Runner runner;
        runner.process = process;
        auto stream = runner.run(c.remedy, "");
        // The intro comes before the tool's own output and the status closes the stream. In the
        // rust case the 1 arrives as completed(1), with no failure sentence added before it.
        EXPECT_EQ(
            test::readAll(stream),
            (std::vector<Event>{Event::output(c.intro), Event::output("mise resolved the tool"),
                                Event::completed(c.status)}));
        // One entry for ruby too: both of its mise commands go to a single shell, which is what
        // lets "&&" decide whether the second one runs.
        EXPECT_EQ(commandLines(*process), std::vector<std::string>{"/bin/zsh -lc " + c.command});
    }
}

// The prelude and the install are one line joined by "&&": a real login shell skips the
// install when the settings command fails. A `mise` of the test's own logs its arguments.
TEST(MiseToolRemedyTest, AFailingSettingsCommandSkipsTheInstallInARealShell) {
    // With 3, the first mise call logs its arguments and exits 3, zsh skips `mise use` and itself
    // ends with 3, which becomes completed(3). With 0, both calls are logged and the end is
    // completed(0).
    for (const int settingsStatus : {0, 3}) {
        SCOPED_TRACE(settingsStatus);
        test::TemporaryHome home;
        // The arguments are logged before the exit, so a failing settings call still leaves its
        // line. For `use` the bracket test is false and the script goes on to `exit 0`. Mode 0755
        // lets the shell run it as a command.
        home.write("bin/mise",
                   "#!/bin/sh\necho \"$*\" >> \"$HOME/mise.log\"\n"
                   "[ \"$1\" = settings ] && exit " +
                       std::to_string(settingsStatus) + "\nexit 0\n",
                   0755);
        // A login zsh reads ~/.zprofile, and this line puts the test's folder at the front of
        // PATH, ahead of a mise that may be installed on the machine.
        home.write(".zprofile", "export PATH=\"$HOME/bin:$PATH\"\n");
        Runner runner;
        runner.process = std::make_shared<LiveProcessRunner>();
        auto stream = runner.run(SetupRemediation::installRubyViaMise(), "");
        const auto events = test::readAll(stream);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), Event::completed(settingsStatus));
        EXPECT_EQ(home.contents("mise.log"),
                  settingsStatus == 0 ? "settings ruby.compile=false\nuse -g ruby@latest\n"
                                      : "settings ruby.compile=false\n");
    }
}

// A step that never ends is stopped after an hour on the runner's clock, with its shell.
TEST(MiseToolRemedyTest, AnInstallPastAnHourIsStoppedAndSaysSo) {
    // The script gives one line and no exit event, so nothing but the time limit can end this run.
    auto process = std::make_shared<FakeProcessRunner>();
    process->onHangingStream("/bin/zsh -lc mise use -g node@lts", {P::line("downloading node")});
    auto clock = std::make_shared<test::ManualClock>();
    Runner runner;
    runner.process = process;
    runner.clock = clock;
    auto stream = runner.run(SetupRemediation::installNodeViaMise(), "");
    // The clock must stand still until the deadline is registered. A sleeper that arrived after
    // the advance would count its hour from the later time, and the 3600 seconds moved below would
    // not reach it.
    ASSERT_TRUE(clock->waitForSleeperDueIn(3600));
    clock->advance(3599);
    // Short of the hour the step still runs, its deadline a second ahead.
    EXPECT_TRUE(clock->waitForSleeperDueIn(1));
    // 3599 + 1 = 3600 seconds: the deadline falls due here, which ends the stream and lets readAll
    // return.
    clock->advance(1);
    const auto events = test::readAll(stream);
    ASSERT_GE(events.size(), 2u);
    // Counted from the end, since the intro and the tool's line come earlier. The size check above
    // matters: with one event, the unsigned size minus 2 would wrap to a huge index.
    EXPECT_EQ(events[events.size() - 2],
              Event::output("Installing node@lts took more than an hour, so it was stopped."));
    // The tool gave no exit status of its own, so the run ends with -1, as it does when a shell
    // cannot start.
    EXPECT_EQ(events.back(), Event::completed(-1));
}

// ---- rustup -----------------------------------------------------------------------------------

TEST(RustupCommandTest, SavesTheScriptThenRunsItWithEveryValueQuoted) {
    // `-f` turns an HTTP error into a nonzero curl status, and "&&" then keeps sh from running
    // whatever was saved. `--no-modify-path` leaves the shell files to the remedy. In the second
    // path below, the quote in `it's` closes the quoted word, adds an escaped quote and opens the
    // word again, giving `'/tmp/it'\''s $HOME/r.sh'`; inside single quotes `$HOME` is not
    // expanded.
    EXPECT_EQ(Runner::rustupCommand("https://sh.rustup.rs", "/tmp/qrvn-rustup-1/rustup-init.sh"),
              "/usr/bin/curl --proto '=https' --tlsv1.2 -sSf 'https://sh.rustup.rs' -o "
              "'/tmp/qrvn-rustup-1/rustup-init.sh' && /bin/sh '/tmp/qrvn-rustup-1/rustup-init.sh' "
              "-y --no-modify-path");
    // A temporary folder whose path holds a quote and a "$" stays data.
    EXPECT_EQ(Runner::rustupCommand("https://sh.rustup.rs", "/tmp/it's $HOME/r.sh"),
              "/usr/bin/curl --proto '=https' --tlsv1.2 -sSf 'https://sh.rustup.rs' -o "
              "'/tmp/it'\\''s $HOME/r.sh' && /bin/sh '/tmp/it'\\''s $HOME/r.sh' -y "
              "--no-modify-path");
}

// A runner on fakes for one rustup run. The folder maker captures `this`, so a rig must stay where
// it was built; the tests make a new one for each case instead of copying.
struct RustupRig {
    std::shared_ptr<FakeProcessRunner> process = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<InMemoryFileSystem> fs = std::make_shared<InMemoryFileSystem>(kHome);
    // Stays 0 when a run is refused before it reaches the folder step, which the address test
    // relies on.
    int foldersMade = 0;
    Runner runner;

    RustupRig() {
        runner.process = process;
        runner.fs = fs;
        // The scripted shell writes no files, so the maker puts a half-saved script in the folder
        // itself. The clean-up then has to remove a folder with something in it, as after a broken
        // download.
        runner.makeRustupScriptFolder = [this] {
            ++foldersMade;
            fs->addDirectory(kFolder);
            fs->addFile(std::string(kFolder) + "/rustup-init.sh", "partial");
            return std::filesystem::path(kFolder);
        };
    }
    // Uses the runner's own rustupCommand, whose exact text is pinned in RustupCommandTest. A
    // change to curl's options therefore needs an edit there and not in the tests that use this
    // rig.
    std::string command() const {
        return "/bin/zsh -lc " + Runner::rustupCommand("https://sh.rustup.rs",
                                                       std::string(kFolder) + "/rustup-init.sh");
    }
    // Reads to the end of the stream, so the files and calls a test looks at afterwards are those
    // of a finished run.
    std::vector<Event> run() {
        auto stream = runner.run(SetupRemediation::installRustup(), "");
        return test::readAll(stream);
    }
};

// One shell runs curl and the installer, so its single status speaks for both. A 22 or 18 from
// curl comes through unchanged and stops the remedy before it edits ~/.zprofile; a 0 leads on to
// the "Configured Rust" line and the edit.
TEST(RustupRemedyTest, CargosFolderGoesOnPathOnlyAfterTheInstallerEndedZero) {
    struct Case {
        const char* name;
        std::vector<P> shell;
        std::vector<Event> events;
        bool cargoLine;
    };
    const std::vector<Case> cases{
        {"installed",
         {P::line("info: default toolchain set to 'stable-aarch64-apple-darwin'"), P::exited(0)},
         {Event::output(kRustupIntro),
          Event::output("info: default toolchain set to 'stable-aarch64-apple-darwin'"),
          Event::output("Configured Rust (cargo) on PATH (~/.zprofile)."), Event::completed(0)},
         true},
        {"the download failed: curl's status",
         {P::line("curl: (22) The requested URL returned error: 404"), P::exited(22)},
         {Event::output(kRustupIntro),
          Event::output("curl: (22) The requested URL returned error: 404"), Event::completed(22)},
         false},
        {"the download was cut short",
         {P::line("curl: (18) transfer closed with 1000 bytes remaining to read"), P::exited(18)},
         {Event::output(kRustupIntro),
          Event::output("curl: (18) transfer closed with 1000 bytes remaining to read"),
          Event::completed(18)},
         false},
        {"zsh could not start",
         {P::failedToStart("No such file or directory")},
         {Event::output(kRustupIntro), Event::output("Couldn't start: No such file or directory"),
          Event::completed(-1)},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RustupRig rig;
        rig.process->onStream(rig.command(), c.shell);
        EXPECT_EQ(rig.run(), c.events);
        EXPECT_EQ(commandLines(*rig.process), std::vector<std::string>{rig.command()});
        // No value means the file does not exist. The rig starts without one, so that proves a
        // failed install did not even create it.
        const auto zprofile = rig.fs->contents(std::string(kHome) + "/.zprofile");
        if (c.cargoLine) {
            ASSERT_TRUE(zprofile);
            // Searched for as part of the text, so the test does not depend on what else is
            // written around the line.
            EXPECT_NE(zprofile->find(kCargoLine), std::string::npos);
        } else {
            EXPECT_FALSE(zprofile) << "~/.zprofile was touched";
        }
        // Checked after success and failure alike: the folder has to go however the shell ended.
        EXPECT_FALSE(rig.fs->fileExists(kFolder)) << "the script's folder was left";
    }
}

TEST(RustupRemedyTest, AnAddressThatIsNotPlainHttpsIsRefusedBeforeAnythingRuns) {
    for (const std::string address :
         {"http://sh.rustup.rs", "https://sh.rustup.rs/$(id)", "https://sh.rustup.rs/a b",
          "https://sh.rustup.rs/';id;'", "ftp://sh.rustup.rs", "https://", ""}) {
        SCOPED_TRACE(address);
        RustupRig rig;
        rig.runner.rustupInstallScript = address;
        EXPECT_EQ(rig.run(),
                  (std::vector<Event>{Event::output(kRustupIntro),
                                      Event::output("Rust's installer address isn't a secure "
                                                    "(https) web address, so nothing was "
                                                    "downloaded or run."),
                                      Event::completed(-1)}));
        EXPECT_TRUE(rig.process->calls().empty());
        // The address is checked before the folder is made, so a refusal leaves nothing to clean
        // up.
        EXPECT_EQ(rig.foldersMade, 0);
    }
}

TEST(RustupRemedyTest, AFolderThatCannotBeMadeRunsNothing) {
    RustupRig rig;
    // The return type is written out because the body only throws: it would otherwise be deduced
    // as void, which does not fit a maker that has to return a path. The text of the exception
    // appears after the colon in the expected line.
    rig.runner.makeRustupScriptFolder = []() -> std::filesystem::path {
        throw std::runtime_error("No space left on device");
    };
    EXPECT_EQ(rig.run(), (std::vector<Event>{
                             Event::output(kRustupIntro),
                             Event::output("Couldn't get ready to download Rust's installer: No "
                                           "space left on device"),
                             Event::completed(-1)}));
    EXPECT_TRUE(rig.process->calls().empty());
}

// Calls installRustup directly instead of run, so that the test holds the stop source whose token
// the install watches.
TEST(RustupRemedyTest, AStoppedInstallEndsCanceledAndRemovesTheScript) {
    RustupRig rig;
    rig.process->onHangingStream(rig.command(), {P::line("info: downloading installer")});
    // Named, not bound: a lambda below captures them.
    auto made = Runner::Stream::make();
    auto& stream = made.first;
    auto& continuation = made.second;
    std::stop_source task;
    // The install does not return until it has ended, so it needs a thread of its own while this
    // one reads the events and asks for the stop.
    std::thread install([&] { rig.runner.installRustup(continuation, task.get_token()); });
    const auto events =
        test::readStoppingAt(stream, Event::output("info: downloading installer"), task);
    // Joined before the first assertion that can return early, since destroying a thread that is
    // still joinable ends the program. It also makes sure the clean-up is over before the files
    // are looked at.
    install.join();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::canceled());
    EXPECT_FALSE(rig.fs->fileExists(kFolder));
    EXPECT_FALSE(rig.fs->fileExists(std::string(kHome) + "/.zprofile"));
}

// The default folder is private from its first moment and named afresh each time.
TEST(RustupRemedyTest, TheDefaultScriptFolderIsPrivateAndFresh) {
    const auto first = Runner::defaultRustupScriptFolder();
    const auto second = Runner::defaultRustupScriptFolder();
    EXPECT_NE(first, second);
    // The mask drops special bits such as set-group-ID and keeps the nine access bits. They must
    // equal owner_all, that is 0700, with nothing for group or others.
    EXPECT_EQ(std::filesystem::status(first).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // rfind with start position 0 can match at the beginning alone, so a result of 0 means the
    // name starts with the prefix.
    EXPECT_EQ(first.filename().string().rfind("qrvn-rustup-", 0), 0u);
    LiveFileSystem fs;
    // These are real folders that no run has taken over, so the test removes them itself through
    // the live file system.
    removeInstallerScriptFolder(fs, first);
    removeInstallerScriptFolder(fs, second);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
}

// ---- uv and mise, installed with Homebrew ---------------------------------------------------

constexpr const char* kBrew = "/opt/homebrew/bin/brew";
// uv is started by name through a login shell, which looks it up on PATH, while the brew commands
// are started by full path with no shell between.
constexpr const char* kPythonLine = "/bin/zsh -lc uv python install --default";

// Shared by the uv and mise installs. Its two refresh functions capture `this`, so it is built in
// place and not copied, as with RustupRig.
struct FormulaRig {
    std::shared_ptr<FakeProcessRunner> process = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<InMemoryFileSystem> memory = std::make_shared<InMemoryFileSystem>(kHome);
    Runner runner;
    bool accepted = false;
    int claims = 0;

    FormulaRig() {
        runner.brewPath = kBrew;
        runner.process = process;
        runner.fs = memory;
        // Time stands still on this clock unless a test moves it, so no time limit can cut these
        // runs short.
        runner.clock = std::make_shared<test::ManualClock>();
        // The process-wide flag: the refresh is claimed at most once, and only once accepted.
        runner.acceptBrewIndexRefresh = [this] { accepted = true; };
        // The order of the two conditions counts: before acceptance the counter is not touched, so
        // an early claim does not use up the refresh. Once accepted, the first claim sees 0 and
        // gets true, later ones see 1 or more and get false.
        runner.claimBrewIndexRefresh = [this] { return accepted && claims++ == 0; };
    }
    std::vector<Event> run(const SetupRemediation& remedy) {
        auto stream = runner.run(remedy, "");
        return test::readAll(stream);
    }
};

TEST(UvRemedyTest, TheIndexRefreshIsAcceptedOnlyWhenAskedAndRunsBeforeTheInstall) {
    for (const bool refreshIndex : {false, true}) {
        SCOPED_TRACE(refreshIndex);
        FormulaRig rig;
        // Scripted in both rounds, although it is expected in one: an update that was not asked
        // for would show up in the list of commands.
        rig.process->onStream(std::string(kBrew) + " update", {P::exited(0)});
        rig.process->onStream(std::string(kBrew) + " install uv", {P::exited(0)});
        rig.process->onStream(kPythonLine, {P::line("Installed Python 3.13.1"), P::exited(0)});
        const auto events = rig.run(SetupRemediation::installUv(refreshIndex));
        EXPECT_EQ(events.back(), Event::completed(0));
        // Asking for the refresh is what accepts it: installUv(true) sets the flag and
        // installUv(false) leaves it false.
        EXPECT_EQ(rig.accepted, refreshIndex);
        std::vector<std::string> expected{std::string(kBrew) + " install uv", kPythonLine};
        if (refreshIndex)
            expected.insert(expected.begin(), std::string(kBrew) + " update");
        EXPECT_EQ(commandLines(*rig.process), expected);
    }
}

// Unlike the rustup and mise-tool runs, this one starts with Homebrew's own output and no intro.
// The PATH line comes next, then Python, whose status ends the run.
TEST(UvRemedyTest, PutsUvOnPathThenInstallsPython) {
    FormulaRig rig;
    rig.process->onStream(
        std::string(kBrew) + " install uv",
        {P::line("==> Pouring uv--0.8.17.arm64_sequoia.bottle.tar.gz"), P::exited(0)});
    rig.process->onStream(kPythonLine, {P::line("Installed Python 3.13.1 in 1.20s"), P::exited(0)});
    EXPECT_EQ(rig.run(SetupRemediation::installUv(false)),
              (std::vector<Event>{
                  Event::output("==> Pouring uv--0.8.17.arm64_sequoia.bottle.tar.gz"),
                  Event::output("Configured uv on PATH (~/.zprofile)."),
                  Event::output("Installing the latest Python with uv…"),
                  Event::output("Installed Python 3.13.1 in 1.20s"), Event::completed(0)}));
    EXPECT_NE(rig.memory->contents(std::string(kHome) + "/.zprofile")
                  ->find("export PATH=\"$HOME/.local/bin:$PATH\""),
              std::string::npos);
}

TEST(UvRemedyTest, AFailedOrMissingHomebrewEndsWithItsStatusAndRunsNothingElse) {
    {
        // Homebrew's 1 ends the run at once. The PATH edit and the Python install both depend on a
        // formula that is in place, so neither may happen.
        FormulaRig rig;
        rig.process->onStream(std::string(kBrew) + " install uv",
                              {P::line("Error: No such file or directory"), P::exited(1)});
        EXPECT_EQ(rig.run(SetupRemediation::installUv(false)),
                  (std::vector<Event>{Event::output("Error: No such file or directory"),
                                      Event::completed(1)}));
        EXPECT_EQ(commandLines(*rig.process),
                  std::vector<std::string>{std::string(kBrew) + " install uv"});
        EXPECT_FALSE(rig.memory->fileExists(std::string(kHome) + "/.zprofile"));
    }
    for (const auto& remedy :
         {SetupRemediation::installUv(false), SetupRemediation::installMise()}) {
        FormulaRig rig;
        // No brew path means no Homebrew. Nothing was started that could give a status, so both
        // remedies end with -1.
        rig.runner.brewPath.reset();
        const auto events = rig.run(remedy);
        EXPECT_EQ(events.back(), Event::completed(-1));
        EXPECT_TRUE(rig.process->calls().empty());
        EXPECT_FALSE(rig.memory->fileExists(std::string(kHome) + "/.zprofile"));
    }
}

TEST(UvRemedyTest, AShellFileThatCannotBeWrittenIsReportedAndPythonStillInstalls) {
    FormulaRig rig;
    // Wraps the rig's file system and throws on operations whose name begins with "write" for a
    // .zprofile path. Reads still get through, so the remedy reaches the point of saving before it
    // fails.
    rig.runner.fs = std::make_shared<test::FaultInjectingFileSystem>(
        rig.memory, [](std::string_view operation, const std::string& path) {
            if (operation.starts_with("write") && path.find(".zprofile") != std::string::npos)
                throw std::runtime_error("Permission denied");
        });
    rig.process->onStream(std::string(kBrew) + " install uv", {P::exited(0)});
    rig.process->onStream(kPythonLine, {P::exited(0)});
    // The scripted commands print nothing here, so the first output line is the remedy's own
    // report of the failed edit. The edit is not vital to the install: the run goes on and ends
    // with Python's 0.
    const auto events = rig.run(SetupRemediation::installUv(false));
    const auto lines = test::outputLines(events);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("Couldn't configure uv on PATH (~/.zprofile): "))
        << lines.front();
    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_EQ(commandLines(*rig.process).back(), kPythonLine);
}

TEST(UvRemedyTest, AStopDuringTheFormulaInstallEndsCanceledAndRunsNothingMore) {
    for (const char* formula : {"uv", "mise"}) {
        SCOPED_TRACE(formula);
        FormulaRig rig;
        rig.process->onHangingStream(std::string(kBrew) + " install " + formula,
                                     {P::line("==> Downloading")});
        // Named, not bound: a lambda below captures them.
        auto made = Runner::Stream::make();
        auto& stream = made.first;
        auto& continuation = made.second;
        std::stop_source task;
        // The name is copied into a std::string because == on two `const char*` values would
        // compare addresses, not text.
        std::thread install([&, formula = std::string(formula)] {
            if (formula == "uv")
                rig.runner.installUv(continuation, false, task.get_token());
            else
                rig.runner.installMise(continuation, task.get_token());
        });
        const auto events = test::readStoppingAt(stream, Event::output("==> Downloading"), task);
        install.join();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), Event::canceled());
        // The brew install is the single call: after a stop the remedy neither starts Python nor
        // edits a shell file.
        EXPECT_EQ(rig.process->calls().size(), 1u);
        EXPECT_FALSE(rig.memory->fileExists(std::string(kHome) + "/.zprofile"));
    }
}

// A zsh login shell reads ~/.zprofile and an interactive one reads ~/.zshrc, so mise needs a line
// in both: shims in the first, activate in the second.
TEST(MiseRemedyTest, ActivatesMiseInBothShellFilesAndSaysWhenTheyAlreadyDo) {
    FormulaRig rig;
    rig.process->onStream(std::string(kBrew) + " install mise", {P::exited(0)});
    EXPECT_EQ(rig.run(SetupRemediation::installMise()),
              (std::vector<Event>{Event::output("Configured mise shims (~/.zprofile)."),
                                  Event::output("Configured mise activate (~/.zshrc)."),
                                  Event::completed(0)}));
    // A second run finds both lines and changes nothing.
    const auto zprofile = rig.memory->contents(std::string(kHome) + "/.zprofile");
    const auto zshrc = rig.memory->contents(std::string(kHome) + "/.zshrc");
    // Homebrew's install is run again, but each shell file is looked at before it is edited. The
    // saved texts are compared afterwards to catch a line added twice.
    const auto again = rig.run(SetupRemediation::installMise());
    EXPECT_EQ(again.back(), Event::completed(0));
    for (const auto& line : test::outputLines(again))
        EXPECT_TRUE(line.ends_with(" is already set. Nothing to do.")) << line;
    EXPECT_EQ(rig.memory->contents(std::string(kHome) + "/.zprofile"), zprofile);
    EXPECT_EQ(rig.memory->contents(std::string(kHome) + "/.zshrc"), zshrc);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
