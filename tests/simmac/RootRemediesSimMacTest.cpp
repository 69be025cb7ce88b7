// The remedies that run as root through the password dialog (the developer folder switch, the
// Xcode licence, the login shell), with the live services, in simulated Macs whose sudo,
// osascript, xcode-select, xcodebuild and chsh behave as a Mac's do.

#include "SimMac.h"
#include "SimMacProcesses.h"

#include "configuration/TemplateTreeCopier.h"
#include "fakes/StreamReading.h"
#include "probing/XcodeLicense.h"
#include "runner/PrivilegedCommand.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"
#include "services/LiveAccountRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using Runner = SetupRemediationRunner;
using Event = Runner::Event;

// Runs the remedies against a simulated Mac and compares three things: the exact events a remedy
// streams, the state it leaves on disk, and whether any password session stays behind. Each suite
// builds on one fixture that wires a runner to the live process runner and file system. A test
// first writes control files that steer the simulated programs, then starts a remedy and drains
// its stream, and after that looks at the disk and the dialog log. Two suites go below the
// runner's entry point: one holds the cancellable step itself to stop a remedy midway, the other
// swaps folders between the steps of root's copy script.
constexpr const char* kToolsFolder = "/Library/Developer/CommandLineTools";
constexpr const char* kSwitchPrompt =
    "Enter your Mac password to fix which Command Line Tools your Mac uses.";
constexpr const char* kPointing = "Pointing macOS at the Command Line Tools (xcode-select --switch "
                                  "/Library/Developer/CommandLineTools)…";
// Expected when the account record never changes and when sudo refuses the account, but not after
// three wrong passwords, where sudo's own lines stand alone.
constexpr const char* kShellFailure = "This app couldn't switch your account to zsh, so your "
                                      "terminal still uses bash. Setup will carry on.";
// The text the refusing check prints. The runner has to pass it on as one output event, so the
// comparison is exact.
constexpr const char* kRefusal =
    "You have not agreed to the Xcode license agreements. Please run 'sudo xcodebuild -license' "
    "from within a Terminal window to review and agree to the Xcode license.";

// The account record as the live reader reads it, counting the reads.
class CountingAccountRecord final : public AccountRecordReading {
public:
    std::optional<AccountRecord> currentAccount() const override {
        // Counted before the read, so a look-up that finds no account counts as well.
        ++reads;
        return live_.currentAccount();
    }
    // Mutable because the interface's read is const; atomic so that the count holds when the
    // remedy reads on another thread than the test's.
    mutable std::atomic<int> reads{0};

private:
    LiveAccountRecord live_;
};

class RootRemedy : public ::testing::Test {
protected:
    RootRemedy() {
        runner.process = AppServices::live().processRunner;
        runner.fs = AppServices::live().fs;
        // A record of its own for each test, so evidence found later can't come from another test.
        runner.licenseEvidence = std::make_shared<XcodeLicense::EvidenceRecord>();
        runner.account = account;
        // Kept short because a record that never changes is read six times before the remedy gives
        // up.
        runner.shellRecordRereadInterval = 0.05;
    }
    // Some tests set this variable for the whole process. Clearing it here also covers a test that
    // stopped at a failed assertion; otherwise the next test in the process would inherit the
    // selection.
    ~RootRemedy() override { unsetenv("DEVELOPER_DIR"); }

    // Writes the value as one line. An empty value leaves just a line break, which the licence
    // test uses for a check that behaves normally.
    static void control(const std::string& name, const std::string& value) {
        test::writeTextFile("/var/simmac/" + name, value + "\n");
    }
    // The tests compare the end of this log with a tab, the prompt and a line break. The tab makes
    // the match cover the prompt from its first word, not the tail of a longer one.
    static std::string dialogs() { return test::readTextFile("/var/simmac/dialogs.log"); }
    // Calls the switch directly instead of through the runner's `run`, with a stream and a step
    // made for it, and returns once the stream has been read to its end.
    std::vector<Event> switchFolder() {
        auto [stream, continuation] = Runner::Stream::make();
        Runner::cancellableTaskStream(
            continuation, runner,
            [](const auto& out, const Runner& r, const auto& step, std::stop_token) {
                r.switchDeveloperDirectory(kSwitchPrompt, *step, out);
            });
        return test::readAll(stream);
    }
    // The prompt passed here isn't what each dialog shows: the licence and login shell tests find
    // a wording of their own in the dialog log.
    std::vector<Event> run(const SetupRemediation& remedy) {
        auto stream = runner.run(remedy, "Quorvane needs your Mac password.");
        return test::readAll(stream);
    }

    // Shared with the runner, so the test can look at the read count after the remedy is done.
    std::shared_ptr<CountingAccountRecord> account = std::make_shared<CountingAccountRecord>();
    Runner runner;
};

// The password sessions left in the temporary folder.
std::vector<std::string> passwordSessions() {
    std::vector<std::string> found;
    // TMPDIR has to be set, as its value goes straight into a path. The `rfind` from position 0 is
    // a prefix test, so a name with the prefix further in doesn't count.
    for (const auto& entry : fs::directory_iterator(std::getenv("TMPDIR")))
        if (entry.path().filename().string().rfind("bkw-priv-", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

// Polls every 10 ms and returns true as soon as the condition holds. The condition is looked at
// before the clock, so it gets one try even with a limit of zero, and one more after the last
// sleep. The steady clock keeps the limit independent of changes to the system time.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// ---- the developer folder switch ------------------------------------------------------------

class SwitchOnDeveloperMac : public RootRemedy {};
QRVN_SIMMAC_SCENARIO(SwitchOnDeveloperMac, "developer-mac");

TEST_F(SwitchOnDeveloperMac, PointsTheSystemAtTheToolsAndReadsItBack) {
    // The whole list is compared, so an extra event fails too. The field has to come before the
    // completion that ends the list.
    EXPECT_EQ(switchFolder(), (std::vector<Event>{Event::output(kPointing),
                                                  Event::completionField("clt_path", "switch_only"),
                                                  Event::completed(0)}));
    // Reads the link itself, so the success reported in the events is checked against what root
    // really changed.
    EXPECT_EQ(fs::read_symlink("/var/db/xcode_select_link"), kToolsFolder);
    EXPECT_TRUE(dialogs().ends_with(std::string("\t") + kSwitchPrompt + "\n")) << dialogs();
    EXPECT_TRUE(passwordSessions().empty());
}

TEST_F(SwitchOnDeveloperMac, AFolderReadBackWithATrailingSlashIsNoSwitch) {
    // xcode-select -p prints DEVELOPER_DIR as it is; sudo's root run does not see it.
    setenv("DEVELOPER_DIR", "/Library/Developer/CommandLineTools/", 1);
    // The read-back gives the folder with its final slash, which isn't equal to the folder asked
    // for. The remedy therefore ends with 1 and sends no `clt_path` field.
    EXPECT_EQ(switchFolder(), (std::vector<Event>{Event::output(kPointing), Event::completed(1)}));
    // Root's switch did take effect, which shows that the 1 comes from the read-back and not from
    // the command.
    EXPECT_EQ(fs::read_symlink("/var/db/xcode_select_link"), kToolsFolder);
}

// ---- the Xcode licence ----------------------------------------------------------------------

class LicenceOnXcodeMac : public RootRemedy {};
QRVN_SIMMAC_SCENARIO(LicenceOnXcodeMac, "xcode-license");

TEST_F(LicenceOnXcodeMac, AgreesAndRecordsTheCheckThatFollows) {
    struct Case {
        const char* name;
        const char* check; // the xcodebuild -license check control
        std::vector<Event> events;
        // The raw exit status kept as evidence, which differs from the status in the events: a
        // refusing check exits with 69 while the remedy completes with 1.
        std::int32_t checkExit;
    };
    // A check that gives no answer doesn't undo the agreement: the remedy still completes with 0,
    // and the evidence carries -1 in place of an exit status.
    const std::vector<Case> cases = {
        {"agreed", "", {Event::completed(0)}, 0},
        {"the check still refuses", "refuse", {Event::output(kRefusal), Event::completed(1)}, 69},
        {"the check never answers", "hang", {Event::completed(0)}, -1},
    };
    // Cuts the hanging check short; the other two cases answer by themselves.
    runner.licenseCheckTimeout = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The control file outlasts a round, so every case writes its own value, the empty one
        // included.
        control("xcodebuild-license-check", c.check);
        // Without this reset, evidence from the round before would satisfy the assertion below
        // even if this run recorded nothing.
        runner.licenseEvidence->setLatest(std::nullopt);
        EXPECT_EQ(run(SetupRemediation::acceptXcodeLicense()), c.events);
        const auto evidence = runner.licenseEvidence->latest();
        ASSERT_TRUE(evidence);
        EXPECT_EQ(evidence->checkExit, c.checkExit);
        // The version and the preferences state are expected in all three cases, so they have to
        // be recorded even when the check itself never answers.
        EXPECT_EQ(evidence->xcodeVersion, "16.2");
        EXPECT_EQ(evidence->preferencesState, XcodeLicense::PreferencesState::read);
        EXPECT_TRUE(passwordSessions().empty());
    }
    EXPECT_TRUE(dialogs().ends_with("\tAccepting Xcode's license needs your Mac password.\n"))
        << dialogs();
    EXPECT_TRUE(waitUntil([] { return !test::processRuns("sleep infinity"); },
                          std::chrono::seconds(9))); // the hung check was stopped
}

TEST_F(LicenceOnXcodeMac, TheToolsFolderSelectedForTheUserLeavesNoEvidence) {
    // Root agrees for the system's Xcode; the user's own selection is the tools folder.
    setenv("DEVELOPER_DIR", kToolsFolder, 1);
    EXPECT_EQ(run(SetupRemediation::acceptXcodeLicense()), std::vector<Event>{Event::completed(0)});
    // The record was empty when the test began, so an empty record here means that the run stored
    // nothing, although it completed with 0.
    EXPECT_EQ(runner.licenseEvidence->latest(), std::nullopt);
}

TEST_F(LicenceOnXcodeMac, ADismissedDialogIsCanceledAndAgreesToNothing) {
    test::writeTextFile("/var/simmac/dialog-answers", "cancel\n");
    const auto events = run(SetupRemediation::acceptXcodeLicense());
    // Output may come before the end, so the last event alone is compared; the assertion keeps
    // `back()` from being called on an empty list.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::canceled());
    EXPECT_EQ(runner.licenseEvidence->latest(), std::nullopt);
    // Looks for the file on disk as well, since an empty evidence record alone wouldn't show that
    // nothing was agreed to.
    EXPECT_FALSE(fs::exists(std::string(XcodeLicense::preferencesFile)));
    EXPECT_TRUE(passwordSessions().empty());
}

// ---- the login shell ------------------------------------------------------------------------

class ShellOnBashMac : public RootRemedy {
protected:
    // Uses a reader of its own, so the look-up doesn't add to the count in `account`. Without a
    // record it returns an empty string, which matches neither shell the tests compare with.
    std::string loginShell() const {
        const auto record = LiveAccountRecord().currentAccount();
        return record ? record->shell : "";
    }
};
QRVN_SIMMAC_SCENARIO(ShellOnBashMac, "bash-shell");

TEST_F(ShellOnBashMac, ConfirmsTheSwitchWhenTheRecordShowsIt) {
    control("chsh-record", "3");            // shown at the third read after chsh
    runner.shellRecordRereadInterval = 0.2; // time for the record to change between reads
    // Needs the simulated Mac to have a record for this account, as the result is used without a
    // check. This read isn't counted either.
    const auto user = LiveAccountRecord().currentAccount()->name;
    EXPECT_EQ(
        run(SetupRemediation::switchLoginShellToZsh()),
        (std::vector<Event>{Event::output("Changing shell for " + user + "."),
                            Event::output("Your account now uses zsh."), Event::completed(0)}));
    EXPECT_EQ(account->reads, 1 + 3); // the look-up, then three reads
    EXPECT_EQ(loginShell(), "/bin/zsh");
    EXPECT_TRUE(dialogs().ends_with("\tSwitching to zsh needs your Mac password.\n"));
    EXPECT_TRUE(passwordSessions().empty());
}

TEST_F(ShellOnBashMac, ARecordThatNeverShowsItEndsWithThreeAfterSixReads) {
    control("chsh-record", "never");
    const auto events = run(SetupRemediation::switchLoginShellToZsh());
    // The two closing events are compared below, so there must be at least two before stepping
    // back from the end.
    ASSERT_GE(events.size(), 2u);
    // Status 3 sets this ending apart from a failed command, which ends with 1 in the tests below:
    // here chsh ran, but the record never confirmed it.
    EXPECT_EQ(std::vector<Event>(events.end() - 2, events.end()),
              (std::vector<Event>{Event::output(kShellFailure), Event::completed(3)}));
    // One look-up before the change, then six reads that all still show bash, makes 7.
    EXPECT_EQ(account->reads, 1 + 6);
    EXPECT_EQ(loginShell(), "/bin/bash");
}

TEST_F(ShellOnBashMac, ThreeWrongPasswordsEndWithSudosStatusAndNoFailureText) {
    // One line for each attempt sudo allows.
    test::writeTextFile("/var/simmac/dialog-answers", "wrong\nwrong\nwrong\n");
    // Three wrong answers give two "try again" lines, because the third ends in sudo's summary
    // instead. The general failure text must not follow.
    EXPECT_EQ(run(SetupRemediation::switchLoginShellToZsh()),
              (std::vector<Event>{
                  Event::output("Sorry, try again."), Event::output("Sorry, try again."),
                  Event::output("sudo: 3 incorrect password attempts"), Event::completed(1)}));
    EXPECT_EQ(loginShell(), "/bin/bash");
    EXPECT_TRUE(passwordSessions().empty());
}

class ShellOnStandardAccount : public RootRemedy {};
QRVN_SIMMAC_SCENARIO(ShellOnStandardAccount, "standard-account");

TEST_F(ShellOnStandardAccount, SudoRefusingTheAccountIsAFailure) {
    const auto user = LiveAccountRecord().currentAccount()->name;
    // Status 1 is the same as after three wrong passwords, but here the failure text has to follow
    // sudo's line.
    EXPECT_EQ(run(SetupRemediation::switchLoginShellToZsh()),
              (std::vector<Event>{
                  Event::output(user + " is not in the sudoers file.  This incident will be "
                                       "reported."),
                  Event::output(kShellFailure), Event::completed(1)}));
}

// ---- every remedy, stopped ------------------------------------------------------------------

class RootRemedyStopped : public RootRemedy {
protected:
    // Brings the three remedies to one call shape, so that a test can own the step and the
    // continuation and cancel from outside.
    struct Remedy {
        const char* name;
        // The program root runs for this remedy; the cancelling test writes it to the control that
        // makes that program hang.
        const char* rootProgram;
        std::function<void(const Runner&, const Runner::Continuation&, CancellableProcess&)> run;
    };
    // The remedies take the step and the continuation in different orders. The lambdas hide that,
    // so a loop can call each one alike.
    static std::vector<Remedy> remedies() {
        return {
            {"developer folder switch", "/usr/bin/xcode-select",
             [](const Runner& r, const auto& out, CancellableProcess& step) {
                 r.switchDeveloperDirectory(kSwitchPrompt, step, out);
             }},
            {"Xcode licence", "/usr/bin/xcodebuild",
             [](const Runner& r, const auto& out, CancellableProcess& step) {
                 r.acceptXcodeLicense(out, step);
             }},
            {"login shell", "/usr/bin/chsh",
             [](const Runner& r, const auto& out, CancellableProcess& step) {
                 r.switchLoginShellToZsh(out, step, {});
             }},
        };
    }
};
QRVN_SIMMAC_SCENARIO(RootRemedyStopped, "xcode-license");

TEST_F(RootRemedyStopped, ADismissedDialogIsCanceled) {
    for (const auto& remedy : remedies()) {
        SCOPED_TRACE(remedy.name);
        // Written again in every round, so that each remedy's dialog meets a cancel.
        test::writeTextFile("/var/simmac/dialog-answers", "cancel\n");
        auto [stream, continuation] = Runner::Stream::make();
        CancellableProcess step;
        // Runs to its end on this thread before anything is read, so the stream has to keep the
        // events until then.
        remedy.run(runner, continuation, step);
        const auto events = test::readAll(stream);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), Event::canceled());
        EXPECT_TRUE(passwordSessions().empty());
    }
}

TEST_F(RootRemedyStopped, CancellingWhileTheRootProcessRunsStopsItWithinTheGrace) {
    for (const auto& remedy : remedies()) {
        SCOPED_TRACE(remedy.name);
        // Keeps root's program running, so the cancel below meets a live process and not one that
        // has already ended.
        control("root-command-hangs", remedy.rootProgram);
        // Named, not bound: a lambda below captures them.
        auto made = Runner::Stream::make();
        auto& stream = made.first;
        auto& continuation = made.second;
        // Owned by both the worker thread and the test, because one runs the remedy with it while
        // the other cancels it.
        auto step = std::make_shared<CancellableProcess>();
        std::thread work([&, step, continuation] { remedy.run(runner, continuation, *step); });
        // Waits until root's program is really hanging. A cancel sent earlier could land while the
        // dialog is still open and would test another path.
        ASSERT_TRUE(waitUntil([] { return test::processRuns("sleep infinity"); },
                              std::chrono::seconds(10)));
        step->cancel(); // as the stream's termination handler does
        const auto events = test::readAll(stream, std::chrono::seconds(10));
        // The thread refers to this round's remedy and runner, so it has to end before the next
        // round begins.
        work.join();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), Event::canceled());
        // Nothing of the run is left after the stop sequence's grace.
        EXPECT_TRUE(waitUntil(
            [] { return !test::processRuns("sleep infinity") && !test::processRuns("sudo"); },
            std::chrono::milliseconds(5000)));
        EXPECT_TRUE(passwordSessions().empty());
    }
}

// ---- a starter project in a folder that belongs to root --------------------------------------

class ProjectInRootsFolder : public RootRemedy {};
QRVN_SIMMAC_SCENARIO(ProjectInRootsFolder, "root-owned-projects");

TEST_F(ProjectInRootsFolder, IsCopiedWithAdministratorRightsAndBelongsToTheUser) {
    const auto projects = test::homeFolder() / "Projects";
    // The remedy needs rights just when the user can't write here. With a writable folder the test
    // would say nothing about root's copy, so it is skipped.
    if (access(projects.c_str(), W_OK) == 0)
        GTEST_SKIP() << "a Mac built without root: its user owns every folder";
    constexpr const char* kPrompt = "Quorvane needs your Mac password to copy the project.";
    auto stream = runner.run(SetupRemediation::createProject(ProjectTemplate::simple), kPrompt);
    const auto events = test::readAll(stream);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::completed(0));
    // Searched for anywhere in the list, since other output may stand around it.
    EXPECT_NE(std::find(events.begin(), events.end(),
                        Event::output("Created your project at ~/Projects/AI-Simple-Project.")),
              events.end());

    const auto project = projects / "AI-Simple-Project";
    struct stat info {};
    // `lstat` judges the entry itself; with `stat`, a link to a folder of the user's would pass as
    // well.
    ASSERT_EQ(lstat(project.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, getuid()) << "the project is the user's";
    EXPECT_EQ(access((project / "README.md").c_str(), W_OK), 0);
    // A name with a leading dot is the kind a copy by wildcard would miss.
    EXPECT_TRUE(fs::exists(project / ".gitignore"));
    // The iterator also returns names that begin with a dot, so a hidden partial folder would show
    // up here.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(projects))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"AI-Simple-Project"}) << "no partial folder left";
    // For this remedy the caller's prompt does reach the dialog.
    EXPECT_TRUE(dialogs().ends_with(std::string("\t") + kPrompt + "\n")) << dialogs();
    EXPECT_TRUE(passwordSessions().empty());
}

TEST_F(ProjectInRootsFolder, MissingFoldersAboveTheProjectBelongToTheUser) {
    const auto projects = test::homeFolder() / "Projects";
    if (access(projects.c_str(), W_OK) == 0)
        GTEST_SKIP() << "a Mac built without root: its user owns every folder";
    // Neither `Work` nor `2025` exists yet, so root has to make two folders above the project and
    // hand both over.
    const auto work = projects / "Work";
    auto stream =
        runner.run(SetupRemediation::createProject(ProjectTemplate::simple, work / "2025"),
                   "Quorvane needs your Mac password to copy the project.");
    const auto events = test::readAll(stream);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::completed(0));
    // Checks each level by itself: a change of owner on the project alone would leave the two
    // folders above it with root.
    for (const auto& made : {work, work / "2025", work / "2025/AI-Simple-Project"}) {
        struct stat info {};
        ASSERT_EQ(lstat(made.c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_uid, getuid()) << made << " is the user's";
        EXPECT_EQ(info.st_gid, getgid()) << made;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << made;
    }
    EXPECT_EQ(access((work / "2025").c_str(), W_OK), 0) << "the user can save in a made folder";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(projects))
        names.push_back(entry.path().filename().string());
    // `Work` has to be the sole entry, so a partial folder left beside it would fail the test.
    EXPECT_EQ(names, std::vector<std::string>{"Work"}) << "no partial folder left";
}

// The user's processes cannot write into the root-owned ~/Projects, but they can put another
// folder, or a link, at its name in the home folder at any moment. Root's part of the copy, run
// through sudo, must then write nothing where that link points.
constexpr const char* kRefusedProject =
    "You don\u2019t have permission to create ~/Projects/AI-Simple-Project, so the project "
    "wasn\u2019t created. Use \u201cChoose my folder\u2026\u201d to pick a folder you can save "
    "in.";

// Drives the copier directly, because the swap has to happen at a chosen point between its checks
// and root's steps.
class ProjectInSwappedFolder : public RootRemedy {
protected:
    // Runs the copy with rights as the remedy does; `between` (when set) is a program root's
    // script calls, replaced by a stand-in that lets `swap` run, as the user, before it.
    TemplateTreeCopier::Result copy(const std::string& between, const std::function<void()>& swap) {
        const TemplateTreeCopier copier{runner.fs};
        // Has to outlive the callback below, which takes the environment for sudo from it.
        PrivilegedSession session(PrivilegedExecutor{.fs = runner.fs}.prepare(
            "Quorvane needs your Mac password to copy the project."));
        const auto hooks = fs::path(std::getenv("TMPDIR")) / "root-copy-hooks";
        fs::create_directories(hooks);
        const auto reached = hooks / "reached";
        const auto go = hooks / "go";
        std::thread swapper;
        auto result = copier.createProjectWithRights(
            *runner.projectTemplateSource(ProjectTemplate::simple), destination(),
            [&](std::vector<std::string> command) {
                // Without a program to wait for, the swap happens here, after the copier has built
                // its command and just before root starts.
                if (between.empty()) {
                    swap();
                } else {
                    // The stand-in waits (at most 20 s) for the swap, then runs the program.
                    const auto standIn = hooks / "stand-in";
                    test::writeTextFile(standIn,
                                        "#!/bin/sh\n: > '" + reached.string() +
                                            "'\ni=0\nwhile [ ! -e '" + go.string() +
                                            "' ] && [ $i -lt 200 ]; do /bin/sleep 0.1; i=$((i+1)); "
                                            "done\nexec " +
                                            between + " \"$@\"\n");
                    fs::permissions(standIn, fs::perms(0755));
                    auto& script = command.at(2);
                    script.replace(script.find(between + " "), between.size(), standIn.string());
                    swapper = std::thread([&] {
                        if (waitUntil([&] { return fs::exists(reached); },
                                      std::chrono::seconds(20)))
                            swap();
                        test::writeTextFile(go, "");
                    });
                }
                auto [stream, continuation] = Runner::Stream::make();
                CancellableProcess step;
                const auto run = runPrivilegedCommand(*runner.process, command,
                                                      session.environment(), step, continuation);
                continuation.finish();
                // A command that didn't start must not pass for one that exited with 0, so it is
                // reported as -1.
                return run.startFailure ? -1 : run.exitStatus;
            });
        if (swapper.joinable())
            swapper.join();
        return result;
    }
    static fs::path projects() { return test::homeFolder() / "Projects"; }
    static fs::path destination() { return projects() / "AI-Simple-Project"; }
    static fs::path usersFolder() { return test::homeFolder() / "Elsewhere"; }
    // Moves the root-owned folder aside and puts a link to a folder of the user's at its name.
    static void swapProjectsForALink() {
        // The error code overloads matter because this can run on the swapper thread, where an
        // escaping exception would end the process.
        std::error_code error;
        // The move comes first, since the link can't be made while the name is taken.
        fs::rename(projects(), test::homeFolder() / "Projects.real", error);
        EXPECT_FALSE(error) << error.message();
        fs::create_directory_symlink(usersFolder(), projects(), error);
        EXPECT_FALSE(error) << error.message();
    }
    // After the swap, root wrote nothing where the link points, the copy is refused in the
    // permission sentence, and root kept to the folder it checked: at most the project is there,
    // never a partial folder. Each case runs in a Mac of its own: what root left is root's.
    void expectSwapRefused(const std::string& between) {
        // The skip returns from this helper alone, so a test that calls it should have nothing
        // after the call that relies on the copy.
        if (access(projects().c_str(), W_OK) == 0)
            GTEST_SKIP() << "a Mac built without root: its user owns every folder";
        // Must exist before the swap: the link needs a real folder to point to, and its contents
        // are listed afterwards.
        fs::create_directories(usersFolder());
        const auto result = copy(between, swapProjectsForALink);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.lines, std::vector<std::string>{kRefusedProject});
        EXPECT_EQ(namesIn(usersFolder()), std::vector<std::string>{});
        const auto real = namesIn(test::homeFolder() / "Projects.real");
        EXPECT_TRUE(real.empty() || real == std::vector<std::string>{"AI-Simple-Project"})
            << testing::PrintToString(real);
    }
    static std::vector<std::string> namesIn(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Directory order isn't specified, so the names are sorted to make the comparison stable.
        std::sort(names.begin(), names.end());
        return names;
    }
};
QRVN_SIMMAC_SCENARIO(ProjectInSwappedFolder, "root-owned-projects");

// The link is already in place when the script takes its first step.
TEST_F(ProjectInSwappedFolder, BeforeRootRuns) {
    expectSwapRefused("");
}
// The script is already running as root, but its first mkdir call is held until the link is in
// place.
TEST_F(ProjectInSwappedFolder, BeforeRootMakesThePartialFolder) {
    expectSwapRefused("/bin/mkdir");
}
// By now the script has passed its earlier steps, so this covers a swap that comes after them.
TEST_F(ProjectInSwappedFolder, BeforeRootsCopy) {
    expectSwapRefused("/bin/cp");
}
// The files may already be copied by this point, which is why the helper accepts a finished
// project in the folder that was moved aside.
TEST_F(ProjectInSwappedFolder, BeforeRootsMove) {
    expectSwapRefused("/bin/mv");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
