/*
 * Runs the command line tools probe against scripted programs, an in-memory file system and a
 * clock moved by hand. The probe asks xcode-select for the developer directory, looks up clang
 * through xcrun, and inside an Xcode also runs the licence check of xcodebuild. From these it
 * forms a result with path, health, licence state and evidence, and stores the evidence in a
 * shared record. The tables cover which source wins when they disagree or give no answer. The time
 * limit tests run the probe on a second thread, because it blocks until the clock moves.
 */
#include "probing/XcodeCLTProbe.h"
#include "services/ProcessStops.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"
#include "probing/fixtures/xcode/XcodeFixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::xcode::kDeveloperDirectory;
using Health = CommandLineToolsHealth;
using State = XcodeLicense::PreferencesState;

const std::string kSelect = "/usr/bin/xcode-select -p";
const std::string kLookup = "/usr/bin/xcrun --find clang";
const std::string kCheck = "/usr/bin/xcodebuild -license check";
const std::string kTools = "/Library/Developer/CommandLineTools";

// Builds the events of a finished program: one output line if given, then the exit status. An
// empty line adds no line event, so exits(0) is a silent success.
std::vector<ProcessStreamEvent> exits(std::int32_t status, const std::string& line = "") {
    std::vector<ProcessStreamEvent> events;
    if (!line.empty())
        events.push_back(ProcessStreamEvent::line(line));
    events.push_back(ProcessStreamEvent::exited(status));
    return events;
}

// Builds the evidence expected for the fixture Xcode. By default the agreed licence equals the
// Xcode's own "EA1863", the state after installAgreedPreferences; pass nullopt and State::absent
// when no preferences are installed.
XcodeLicense::Evidence fixtureEvidence(std::optional<std::int32_t> checkExit,
                                       std::optional<std::string> agreed = "EA1863",
                                       State state = State::read) {
    return {"16.2", "16C5032a", "EA1863", "GM", std::move(agreed), state, checkExit};
}

// Holds the fakes, the evidence record and the clock that each probe is built from.
class XcodeCLTProbeTest : public ::testing::Test {
protected:
    // Waits up to about a second for the count of pending process stops to reach zero. The count
    // is shared by the whole process, so a stop left over from a time limit test could otherwise
    // run on into the next one.
    void TearDown() override {
        for (int i = 0; i < 1000 && ProcessStops::shared().count(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Uses the members as they are at the time of the call, so a test that replaces a fake must do
    // so before calling this.
    XcodeCLTProbe probe() const {
        return XcodeCLTProbe{ShellRunner{runner_}, fs_, 10.0, record_, clock_};
    }
    void select(const std::string& output, std::int32_t status = 0) {
        runner_->on(kSelect, {status, output, ""});
    }
    // Sorted so that a comparison does not depend on the order of the runs. Expected lists must be
    // sorted too: kSelect comes before kLookup because "xco" sorts before "xcr".
    std::vector<std::string> programsRun() const {
        std::vector<std::string> lines;
        for (const auto& call : runner_->calls())
            lines.push_back(call.commandLine());
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    std::shared_ptr<test::FakeProcessRunner> runner_ = std::make_shared<test::FakeProcessRunner>();
    std::shared_ptr<test::InMemoryFileSystem> fs_ = std::make_shared<test::InMemoryFileSystem>();
    std::shared_ptr<XcodeLicense::EvidenceRecord> record_ =
        std::make_shared<XcodeLicense::EvidenceRecord>();
    std::shared_ptr<test::ManualClock> clock_ = std::make_shared<test::ManualClock>();
};

// Each of these answers from xcode-select must give the default, empty result, and no further
// program may run.
TEST_F(XcodeCLTProbeTest, NoDeveloperDirectoryIsAbsent) {
    // Both folders exist, so the failing run and the path with a space are turned down for their
    // own reasons and not because the folder is missing.
    fs_->addDirectory(kTools);
    fs_->addDirectory("/Applications/Xcode 16.app/Contents/Developer");
    struct Case {
        const char* name;
        std::optional<ProcessResult> select; // absent: xcode-select cannot start
    } cases[] = {
        {"xcode-select cannot start", std::nullopt},
        {"no directory selected",
         ProcessResult{2, "", "xcode-select: error: unable to get active developer directory"}},
        {"a failing run that printed a path", ProcessResult{1, kTools + "\n", ""}},
        {"nothing printed", ProcessResult{0, " \n", ""}},
        {"a path with a space",
         ProcessResult{0, "/Applications/Xcode 16.app/Contents/Developer\n", ""}},
        {"the missing stand-alone tools", ProcessResult{0, kTools + "\n", ""}},
    };
    for (const auto& c : cases) {
        runner_ = std::make_shared<test::FakeProcessRunner>();
        // Without a script the fake cannot start the program, which is the first case.
        if (c.select)
            runner_->on(kSelect, *c.select);
        // Swaps in a file system without the tools folder. It stays in place for later rows, so
        // this case has to remain last.
        if (std::string(c.name) == "the missing stand-alone tools")
            fs_ = std::make_shared<test::InMemoryFileSystem>();
        EXPECT_EQ(probe().probe(), XcodeCLTProbe::Result::absent()) << c.name;
        EXPECT_EQ(programsRun(), std::vector<std::string>{kSelect}) << c.name;
    }
    EXPECT_EQ(XcodeCLTProbe::Result::absent(), XcodeCLTProbe::Result{});
}

// A lookup that fails without mentioning a licence means damaged tools. One that mentions a
// licence, in any letter case, means healthy tools that wait for acceptance. If xcrun cannot
// start, nothing is known and the tools count as healthy.
TEST_F(XcodeCLTProbeTest, StandaloneToolsHealth) {
    fs_->addDirectory(kTools);
    struct Case {
        const char* name;
        std::vector<ProcessStreamEvent> lookup;
        Health health;
        bool needsAcceptance;
    } cases[] = {
        {"clang found", exits(0, kTools + "/usr/bin/clang"), Health::healthy, false},
        {"clang missing", exits(1, "xcrun: error: unable to find utility \"clang\""),
         Health::damaged, false},
        {"a licence in the way", exits(69, "You have not agreed to the Xcode License agreements."),
         Health::healthy, true},
        {"a licence in another letter case", exits(1, "LICENSE not accepted"), Health::healthy,
         true},
        {"xcrun cannot start", {}, Health::healthy, false},
    };
    for (const auto& c : cases) {
        runner_ = std::make_shared<test::FakeProcessRunner>();
        select(kTools + "\n");
        // No events means no script, so the fake cannot start xcrun.
        if (!c.lookup.empty())
            runner_->onStream(kLookup, c.lookup);
        const XcodeCLTProbe::Result expected{kTools, c.health, c.needsAcceptance, false,
                                             std::nullopt};
        EXPECT_EQ(probe().probe(), expected) << c.name;
        EXPECT_EQ(programsRun(), (std::vector<std::string>{kSelect, kLookup}))
            << c.name << ": no licence check outside an Xcode";
        for (const auto& call : runner_->calls())
            EXPECT_FALSE(call.environment) << call.commandLine() << " inherits the environment";
    }
    EXPECT_FALSE(record_->latest()) << "no Xcode, no evidence";
}

// The path is kept in the result, but the clang lookup is skipped. A missing Xcode is reported as
// damaged, unlike missing stand-alone tools, which are reported as absent.
TEST_F(XcodeCLTProbeTest, DirectoriesThatAreNotChecked) {
    struct Case {
        const char* name;
        std::string printed;
        std::filesystem::path path;
        Health health;
    } cases[] = {
        {"the root folder", "/\n", "/", Health::healthy},
        // A deleted Xcode still selected: every developer tool fails.
        {"a missing Xcode", kDeveloperDirectory + "\n", kDeveloperDirectory, Health::damaged},
    };
    for (const auto& c : cases) {
        runner_ = std::make_shared<test::FakeProcessRunner>();
        select(c.printed);
        const XcodeCLTProbe::Result expected{c.path, c.health, false, false, std::nullopt};
        EXPECT_EQ(probe().probe(), expected) << c.name;
        EXPECT_EQ(programsRun(), std::vector<std::string>{kSelect}) << c.name;
    }
    EXPECT_FALSE(record_->latest());
}

// The rules apply in order. Exit 69 from the licence check means refused and exit 0 means
// accepted, whatever the other sources say. With another status or no check, a licence hint from
// the lookup asks for acceptance, and without a hint the preferences decide. So exit 1 with a hint
// needs acceptance even though the preferences hold the agreement.
TEST_F(XcodeCLTProbeTest, SelectedXcode) {
    struct Case {
        const char* name;
        std::vector<ProcessStreamEvent> lookup;
        std::vector<ProcessStreamEvent> check; // empty: no xcodebuild in the developer directory
        bool agreedPreferences;
        bool needsAcceptance;
        // Set just when the check itself refused, not when acceptance is asked for because of a
        // hint or the preferences.
        bool refusedByCheck;
        XcodeLicense::Evidence evidence;
    } cases[] = {
        {"the check refuses", exits(69, "license"), exits(69, "not accepted"), true, true, true,
         fixtureEvidence(69)},
        {"the check accepts despite the preferences", exits(0), exits(0), false, false, false,
         fixtureEvidence(0, std::nullopt, State::absent)},
        {"the check accepts despite a hint of the lookup", exits(69, "license"), exits(0), true,
         false, false, fixtureEvidence(0)},
        {"the check cannot tell; the lookup hints", exits(1, "Xcode license"), exits(1), true, true,
         false, fixtureEvidence(1)},
        {"the check cannot tell; the preferences lack the agreement", exits(0), exits(3), false,
         true, false, fixtureEvidence(3, std::nullopt, State::absent)},
        {"the check cannot tell; the preferences hold the agreement", exits(0), exits(3), true,
         false, false, fixtureEvidence(3)},
        {"no check; the preferences decide",
         exits(0),
         {},
         false,
         true,
         false,
         fixtureEvidence(std::nullopt, std::nullopt, State::absent)},
        {"a failing lookup does not damage an Xcode", exits(1, "error"), exits(0), true, false,
         false, fixtureEvidence(0)},
    };
    for (const auto& c : cases) {
        // The file system and the record are replaced too, so preferences or evidence from one row
        // cannot decide the next.
        runner_ = std::make_shared<test::FakeProcessRunner>();
        fs_ = std::make_shared<test::InMemoryFileSystem>();
        record_ = std::make_shared<XcodeLicense::EvidenceRecord>();
        test::xcode::installXcode(*fs_);
        // Must follow installXcode, which would otherwise put the program back. The evidence then
        // holds no exit status at all, which differs from a check that ran and failed.
        if (c.check.empty())
            fs_->removeItem(kDeveloperDirectory + "/usr/bin/xcodebuild");
        if (c.agreedPreferences)
            test::xcode::installAgreedPreferences(*fs_);
        select(kDeveloperDirectory + "\n");
        runner_->onStream(kLookup, c.lookup);
        if (!c.check.empty())
            runner_->onStream(kCheck, c.check);

        const XcodeCLTProbe::Result expected{kDeveloperDirectory, Health::healthy,
                                             c.needsAcceptance, c.refusedByCheck, c.evidence};
        EXPECT_EQ(probe().probe(), expected) << c.name;
        // The same evidence goes to the caller and to the shared record.
        EXPECT_EQ(record_->latest(), c.evidence) << c.name;
    }
}

// Probing stand-alone tools returns no evidence and must not clear what an earlier probe of an
// Xcode stored.
TEST_F(XcodeCLTProbeTest, OutsideAnXcodeTheRecordKeepsItsEvidence) {
    XcodeLicense::Evidence earlier = fixtureEvidence(69);
    record_->setLatest(earlier);
    fs_->addDirectory(kTools);
    // No newline here: the path is accepted with or without one.
    select(kTools);
    runner_->onStream(kLookup, exits(0));
    EXPECT_FALSE(probe().probe().xcodeLicenseEvidence);
    EXPECT_EQ(record_->latest(), earlier);
}

// The lookup prints a line with the word "license" and then hangs. That line must not count as a
// hint, since output from an unfinished run proves nothing.
TEST_F(XcodeCLTProbeTest, ACompilerLookupPastItsLimitLeavesTheToolsHealthy) {
    fs_->addDirectory(kTools);
    select(kTools + "\n");
    runner_->onHangingStream(kLookup, {ProcessStreamEvent::line("xcrun: error: license")}, 1);
    std::optional<XcodeCLTProbe::Result> result;
    std::jthread caller([&] { result = probe().probe(); });
    // Waits until the probe sleeps on its 15 second limit. Moving the clock earlier would start
    // the limit from the later time, and it would not run out below.
    ASSERT_TRUE(clock_->waitForSleeperDueIn(15));
    clock_->advance(14.9);
    // A short real pause gives the probe thread time to finish wrongly, so the next check can
    // catch a limit that ends too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(result) << "still within the limit";
    // Brings the total to 15 seconds, the limit exactly.
    clock_->advance(0.1);
    // The result is written on the other thread, so it has to end before the final comparison.
    caller.join();
    EXPECT_EQ(result, (XcodeCLTProbe::Result{kTools, Health::healthy, false, false, std::nullopt}))
        << "no damage and no licence hint from a lookup that did not finish";
}

// A timed-out check is treated like one that cannot tell: the lookup's hint is asked first, then
// the preferences. Both rows hold the agreement, so the first shows that the hint outranks it.
TEST_F(XcodeCLTProbeTest, ALicenceCheckPastItsLimitFallsToTheNextRule) {
    struct Case {
        const char* name;
        std::vector<ProcessStreamEvent> lookup;
        bool needsAcceptance;
    } cases[] = {
        {"the lookup hints", exits(69, "agree to the license"), true},
        {"the preferences hold the agreement", exits(0), false},
    };
    for (const auto& c : cases) {
        runner_ = std::make_shared<test::FakeProcessRunner>();
        fs_ = std::make_shared<test::InMemoryFileSystem>();
        test::xcode::installXcode(*fs_);
        test::xcode::installAgreedPreferences(*fs_);
        select(kDeveloperDirectory + "\n");
        runner_->onStream(kLookup, c.lookup);
        runner_->onHangingStream(kCheck, {});

        std::optional<XcodeCLTProbe::Result> result;
        std::jthread caller([&] { result = probe().probe(); });
        // The lookup has an answer scripted, so the sleeper to wait for is the 10 second limit of
        // the licence check.
        ASSERT_TRUE(clock_->waitForSleeperDueIn(10)) << c.name;
        clock_->advance(10);
        caller.join();
        // The evidence records a timed-out check as exit status -1, which keeps it apart from a
        // check that did not run and has no status.
        const XcodeCLTProbe::Result expected{kDeveloperDirectory, Health::healthy,
                                             c.needsAcceptance, false, fixtureEvidence(-1)};
        EXPECT_EQ(result, expected) << c.name;
        EXPECT_EQ(record_->latest(), fixtureEvidence(-1)) << c.name;
    }
}

// DEVELOPER_DIR makes xcrun look in the stand-alone tools whatever directory is selected. All
// output is discarded, so the exit status is the whole answer.
TEST(CommandLineTools, ClangCheckCommand) {
    EXPECT_EQ(commandLineToolsClangCheck(),
              "DEVELOPER_DIR=/Library/Developer/CommandLineTools /usr/bin/xcrun --find clang "
              ">/dev/null 2>&1");
}

// Each value must survive the trip to text and back, and reading is strict about letter case, so
// "Healthy" gives nothing.
TEST(CommandLineTools, HealthRawValues) {
    for (auto health : {Health::absent, Health::healthy, Health::damaged})
        EXPECT_EQ(fromRawValue<Health>(rawValue(health)), health);
    EXPECT_EQ(rawValue(Health::damaged), "damaged");
    EXPECT_FALSE(fromRawValue<Health>("Healthy"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
