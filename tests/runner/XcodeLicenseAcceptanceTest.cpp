/*
 * Runs the remediation that accepts Xcode's license against a scripted process runner, then
 * compares the events it streams and the license evidence it leaves behind. A run that succeeds
 * goes from the accept under sudo to xcode-select -p for the selected folder, and on to a license
 * check when that folder is an Xcode. The table tests give each row a new process runner and reset
 * the evidence to a marker value, so a stored result can be told from an untouched one. Answers
 * must be scripted before the run starts.
 */
#include "PrivilegedRemedyFixture.h"

#include "fakes/FaultInjectingFileSystem.h"
#include "support/PlatformError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qrvn {
namespace QRVN_UNITY_ID {

// These command lines are the keys for scripting the fake runner's answers and for looking up its
// calls, so a change to a command's arguments has to be made here too.
constexpr const char* kAccept = "/usr/bin/sudo -A /usr/bin/xcodebuild -license accept";
constexpr const char* kReadBack = "/usr/bin/xcode-select -p";
constexpr const char* kCheck = "/usr/bin/xcodebuild -license check";
constexpr const char* kRefusal =
    "You have not agreed to the Xcode license agreements. Please run 'sudo xcodebuild -license' "
    "from within a Terminal window to review and agree to the Xcode license.";

// Puts an Xcode and a Command Line Tools folder side by side in the test's home. A test chooses
// the selected one by the path it scripts for xcode-select -p.
class XcodeLicenseAcceptanceTest : public test::PrivilegedRemedyFixture {
protected:
    XcodeLicenseAcceptanceTest() {
        home.write("Applications/Xcode.app/Contents/Developer/usr/bin/xcodebuild", "#!/bin/sh\n",
                   0755);
        // The version here is the one the evidence must carry after a check, so it has to agree
        // with the expectation in the first test.
        home.write("Applications/Xcode.app/Contents/Info.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>CFBundleShortVersionString</key><string>16.2</string></dict></plist>\n");
        home.write("Library/Developer/CommandLineTools/usr/bin/xcrun", "#!/bin/sh\n", 0755);
        runner.licenseCheckTimeout = 10;
    }
    std::string xcodeFolder() const {
        return (home.path() / "Applications/Xcode.app/Contents/Developer").string();
    }
    std::string toolsFolder() const {
        return (home.path() / "Library/Developer/CommandLineTools").string();
    }
    // Reads the stream to its end before returning, so the evidence can be examined right after
    // the call. The reason text must not turn up among the events: no expected list contains it.
    std::vector<Event> accept() {
        auto stream = runner.run(SetupRemediation::acceptXcodeLicense(), "ignored reason");
        return test::readAll(stream);
    }
    // What the accept run stored, or the previous value when it stored nothing.
    std::optional<XcodeLicense::Evidence> evidence() const {
        return runner.licenseEvidence->latest();
    }
    // The status 42 is used by no scripted check, so finding it later proves that nothing was
    // stored over it.
    static XcodeLicense::Evidence previous() {
        XcodeLicense::Evidence before;
        before.checkExit = 42;
        return before;
    }
};

TEST_F(XcodeLicenseAcceptanceTest, ChecksTheSelectedXcodeAgainAndRecordsWhatItFound) {
    struct Case {
        const char* name;
        bool xcodeSelected;
        std::vector<ProcessStreamEvent> check; // nothing: the check is not run
        std::vector<Event> events;
        std::optional<std::int32_t> storedCheckExit; // nothing: no evidence stored
    };
    // Statuses 0 and 1 both end as completed(0), and 69 ends as completed(1), while the evidence
    // keeps the raw status. Of the refusal's lines, "" and " \t " are dropped, and "  indented"
    // keeps its leading spaces.
    const std::vector<Case> cases = {
        {"accepted now", true, {Line::exited(0)}, {Event::completed(0)}, 0},
        {"still refused: the check's non-blank lines",
         true,
         {Line::line(kRefusal), Line::line(""), Line::line(" \t "), Line::line("  indented"),
          Line::exited(69)},
         {Event::output(kRefusal), Event::output("  indented"), Event::completed(1)},
         69},
        {"the check cannot tell", true, {Line::exited(1)}, {Event::completed(0)}, 1},
        {"the tools folder is selected: nothing to check",
         false,
         {},
         {Event::completed(0)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new runner per row keeps the calls of earlier rows out of the count below. The test
        // scripts through one pointer and the remediation launches through the other, so both must
        // change together.
        process = std::make_shared<test::FakeProcessRunner>();
        runner.process = process;
        runner.licenseEvidence->setLatest(previous());
        process->onStream(kAccept, {Line::exited(0)});
        // The path ends in a newline, as the tool prints it, yet DEVELOPER_DIR is expected without
        // one, so the run has to trim it.
        process->on(kReadBack,
                    ProcessResult{0, (c.xcodeSelected ? xcodeFolder() : toolsFolder()) + "\n", ""});
        if (!c.check.empty())
            process->onStream(kCheck, c.check);

        // No introductory line: only the check's lines and the ending.
        EXPECT_EQ(accept(), c.events);
        expectSessionCleanedUp();
        const auto checks = callsOf(kCheck);
        // This must be a fatal check, since the element access below relies on the count.
        ASSERT_EQ(checks.size(), c.check.empty() ? 0u : 1u);
        if (!checks.empty()) {
            // The check is tied to the folder that was read back, not left to whatever is selected
            // when it starts.
            EXPECT_EQ(checks[0].environment->at("DEVELOPER_DIR"), xcodeFolder());
        }
        // This tests for presence, not for a nonzero status: the stored 0 of "accepted now" takes
        // this branch too.
        if (c.storedCheckExit) {
            ASSERT_TRUE(evidence());
            EXPECT_EQ(evidence()->checkExit, c.storedCheckExit);
            EXPECT_EQ(evidence()->xcodeVersion, "16.2");
        } else {
            EXPECT_EQ(evidence(), previous());
        }
    }
}

// A check that hangs gives no verdict, so the run passes, and the line it had already printed is
// not shown.
TEST_F(XcodeLicenseAcceptanceTest, ACheckPastItsTimeLimitIsStoredAsMinusOneAndPasses) {
    runner.licenseCheckTimeout = 3;
    process->onStream(kAccept, {Line::exited(0)});
    process->on(kReadBack, ProcessResult{0, xcodeFolder() + "\n", ""});
    process->onHangingStream(kCheck, {Line::line("Reviewing the licence…")});
    auto stream = runner.run(SetupRemediation::acceptXcodeLicense(), "");
    // The clock may move only once the limit is being waited for. Advanced too early, it would
    // stand at 3 when the wait began, and the limit would then fall due at 6, which nobody
    // reaches.
    ASSERT_TRUE(clock->waitForSleeperDueIn(3.0)); // the check's limit, on the runner's clock
    clock->advance(3.0);
    EXPECT_EQ(test::readAll(stream), std::vector<Event>{Event::completed(0)});
    ASSERT_TRUE(evidence());
    EXPECT_EQ(evidence()->checkExit, -1);
}

TEST_F(XcodeLicenseAcceptanceTest, EndsWithoutAVerdictWhenTheAgreementDidNotGoThrough) {
    struct Case {
        const char* name;
        std::vector<ProcessStreamEvent> sudo;
        std::vector<Event> events;
    };
    // The dismissed dialog and the wrong passwords both exit with 1, so the status cannot separate
    // canceled from completed(1); the printed lines have to.
    const std::vector<Case> cases = {
        {"a dismissed dialog",
         {Line::line("0:0: execution error: User canceled. (-128)"),
          Line::line("sudo: no password was provided"), Line::line("sudo: a password is required"),
          Line::exited(1)},
         {Event::output("0:0: execution error: User canceled. (-128)"),
          Event::output("sudo: no password was provided"),
          Event::output("sudo: a password is required"), Event::canceled()}},
        {"three wrong passwords: sudo's status",
         {Line::line("Sorry, try again."), Line::line("Sorry, try again."),
          Line::line("sudo: 3 incorrect password attempts"), Line::exited(1)},
         {Event::output("Sorry, try again."), Event::output("Sorry, try again."),
          Event::output("sudo: 3 incorrect password attempts"), Event::completed(1)}},
        {"sudo cannot start",
         {Line::failedToStart("Permission denied")},
         {Event::output("Couldn't agree to Xcode's license: Permission denied"),
          Event::completed(-1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        process = std::make_shared<test::FakeProcessRunner>();
        runner.process = process;
        runner.licenseEvidence->setLatest(previous());
        process->onStream(kAccept, c.sudo);
        EXPECT_EQ(accept(), c.events);
        expectSessionCleanedUp();
        // After a failed accept the run ends before the selection is read, which is also why the
        // evidence stays as it was.
        EXPECT_TRUE(callsOf(kReadBack).empty());
        EXPECT_EQ(evidence(), previous());
    }
}

// Once sudo has succeeded, failing to learn the selected folder is no failure of the run. It skips
// the check and stores nothing.
TEST_F(XcodeLicenseAcceptanceTest, AnUnreadableSelectionCountsAsAgreed) {
    process->onStream(kAccept, {Line::exited(0)}); // xcode-select -p is not scripted: no start
    runner.licenseEvidence->setLatest(previous());
    EXPECT_EQ(accept(), std::vector<Event>{Event::completed(0)});
    EXPECT_EQ(evidence(), previous());
}

TEST_F(XcodeLicenseAcceptanceTest, ASessionThatCannotBePreparedStartsNothing) {
    runner.fs = std::make_shared<test::FaultInjectingFileSystem>(
        std::make_shared<LiveFileSystem>(), [](std::string_view operation, const std::string&) {
            // Other operations reach the real file system, so the preparation gets as far as its
            // first setAttributes and fails there.
            if (operation == "setAttributes")
                throw PlatformError(EACCES, "Permission denied.");
        });
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(accept(), (std::vector<Event>{
                            Event::output("Couldn't agree to Xcode's license: Permission denied."),
                            Event::completed(-1)}));
    EXPECT_TRUE(process->calls().empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
