/*
 * Tests the Xcode licence probing against an in-memory file system, a process runner with scripted
 * streams and a clock moved by hand. Each test puts an Xcode bundle, preferences or odd files in
 * place and then calls static functions of XcodeLicense with a developer directory. The tests run
 * from the text helpers through the check that starts xcodebuild to the evidence read from
 * property lists, the fallback that compares licence IDs, and the agreement's text. A stream has
 * to be scripted before the check runs, because a command without a script behaves as a program
 * that cannot start.
 */
#include "probing/XcodeLicense.h"
#include "services/ProcessStops.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"
#include "probing/fixtures/xcode/XcodeFixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::xcode::kBundle;
using test::xcode::kDeveloperDirectory;
using test::xcode::kPreferences;
using test::xcode::PlistFormat;
using Verdict = XcodeLicense::CheckVerdict;
using State = XcodeLicense::PreferencesState;

// The fake runner is scripted under this exact text. If the check builds its command with another
// path or argument, the scripts no longer apply and the verdict tests see a program that did not
// start.
const std::string kCheck = "/usr/bin/xcodebuild -license check";

// The result runs up to the first path component that ends in ".app": "/A.app/B.app/Contents"
// gives "/A.app", not the inner bundle. The suffix must end the component, so "Xcode.application"
// is no bundle. A relative path stays relative, and a path without a bundle, the root and the
// empty path give no value.
TEST(XcodeLicense, EnclosingAppPath) {
    struct Case {
        std::string path;
        std::optional<std::string> bundle;
    } cases[] = {
        {kDeveloperDirectory, kBundle},
        {"/Applications/Xcode.app", kBundle},
        {"/Applications/Xcode-beta.app/Contents/Developer", "/Applications/Xcode-beta.app"},
        {"/Users/me/Apps/Xcode.app/Contents/Developer", "/Users/me/Apps/Xcode.app"},
        {"/A.app/B.app/Contents", "/A.app"},
        {"Xcode.app/Contents/Developer", "Xcode.app"},
        {"/Library/Developer/CommandLineTools", std::nullopt},
        {"/Applications/Xcode.application/Contents", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(enclosingAppPath(c.path), c.bundle) << c.path;
}

// The type is set into the key's name, so "Beta" gives "IDELastBetaLicenseAgreedTo". An empty type
// and an absent one both fall back to the GM key.
TEST(XcodeLicense, AgreementKeyNamesTheLicenceType) {
    struct Case {
        std::optional<std::string> type;
        std::string key;
    } cases[] = {
        {"GM", "IDELastGMLicenseAgreedTo"},
        {"Beta", "IDELastBetaLicenseAgreedTo"},
        {"", "IDELastGMLicenseAgreedTo"},
        {std::nullopt, "IDELastGMLicenseAgreedTo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XcodeLicense::agreementKey(c.type), c.key) << c.type.value_or("(absent)");
}

// The line that counts is sudo's tally of incorrect attempts, in whatever case; "Sorry, try
// again." alone is not enough. A cancelled dialog outweighs the tally, and either sign of it
// suffices: the number -128 or the words "user canceled".
TEST(XcodeLicense, PasswordWasRejected) {
    struct Case {
        std::string output;
        bool rejected;
    } cases[] = {
        {"sudo: 1 incorrect password attempt", true},
        {"Sorry, try again.\nsudo: 3 INCORRECT PASSWORD ATTEMPTS", true},
        {"3 Incorrect Password Attempt(s)", true},
        {"sudo: 1 incorrect password attempt\nexecution error: User canceled. (-128)", false},
        {"sudo: 1 incorrect password attempt (-128)", false},
        {"sudo: 1 incorrect password attempt; user canceled", false},
        {"execution error: User canceled. (-128)", false},
        {"Sorry, try again.", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XcodeLicense::passwordWasRejected(c.output), c.rejected) << c.output;
}

// Holds isCheckable and check to the same rule: a path that isn't checkable gives no result and
// starts no program. "Xcode 16.app" is refused for the space in its path although it is installed,
// and the beta bundle because its developer directory has no xcodebuild.
TEST(XcodeLicense, DeveloperDirectoryRulesOfTheCheck) {
    test::InMemoryFileSystem fs;
    test::xcode::installXcode(fs);
    test::xcode::installXcode(fs, PlistFormat::xml, "/Applications/Xcode 16.app");
    fs.addDirectory("/Applications/Xcode-beta.app/Contents/Developer"); // no xcodebuild
    // The tools get an xcodebuild of their own here, so their refusal can't be put down to an
    // absent program.
    fs.addExecutable("/Library/Developer/CommandLineTools/usr/bin/xcodebuild");
    fs.addExecutable("/usr/bin/xcodebuild");
    struct Case {
        std::string path;
        bool checkable;
    } cases[] = {
        {kDeveloperDirectory, true},
        {"", false},
        {"/", false},
        {"/Applications/Xcode 16.app/Contents/Developer", false},
        {"/Applications/Xcode-beta.app/Contents/Developer", false},
        {"/Applications/Xcode-missing.app/Contents/Developer", false},
        {"/Library/Developer/CommandLineTools", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XcodeLicense::isCheckable(c.path, fs), c.checkable) << c.path;

        // A new runner for each case keeps calls() to the runs of that case alone.
        auto runner = std::make_shared<test::FakeProcessRunner>();
        // Refused paths get a script too. Were the check to start the program for one of them, it
        // would return a result and the count would be 1, so both expectations below would fail.
        runner->onStream(kCheck, {ProcessStreamEvent::exited(0)});
        const auto check =
            XcodeLicense::check(fs, c.path, 10, *runner, std::make_shared<test::ManualClock>());
        // No value differs from cantTell: here nothing was run, while cantTell is the verdict of a
        // run that gave no clear answer.
        EXPECT_EQ(check.has_value(), c.checkable) << c.path;
        EXPECT_EQ(runner->calls().size(), c.checkable ? 1u : 0u) << c.path << ": no program runs";
    }
}

// Gives the tests of the running check an installed Xcode, so the developer directory is checkable
// and what differs between them is the program's behaviour.
class XcodeLicenseCheck : public ::testing::Test {
protected:
    void SetUp() override { test::xcode::installXcode(fs_); }
    // ProcessStops::shared() is common to the whole test process, so a stop left over here could
    // reach into the next test. The loop waits in steps of 1 ms and gives up after 1000 of them,
    // so a stop that never ends can't hang the run.
    void TearDown() override {
        // Let the stop tasks of stopped programs finish.
        for (int i = 0; i < 1000 && ProcessStops::shared().count(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The limit is in seconds of the manual clock, so it can't run out unless a test moves that
    // clock.
    std::optional<XcodeLicense::CheckResult> check(double limit = 10) {
        return XcodeLicense::check(fs_, kDeveloperDirectory, limit, *runner_, clock_);
    }

    test::InMemoryFileSystem fs_;
    std::shared_ptr<test::FakeProcessRunner> runner_ = std::make_shared<test::FakeProcessRunner>();
    // The check receives this same clock, so a test can move time forward while the check waits on
    // another thread.
    std::shared_ptr<test::ManualClock> clock_ = std::make_shared<test::ManualClock>();
};

// Only 0 and 69 carry a meaning. The cases 1 and 70 show that other failures, even the direct
// neighbour of 69, count as cantTell and not as a refusal.
TEST_F(XcodeLicenseCheck, VerdictFollowsTheExitStatus) {
    struct Case {
        std::int32_t status;
        Verdict verdict;
    } cases[] = {
        {0, Verdict::accepted},
        {69, Verdict::refused},
        {1, Verdict::cantTell},
        {70, Verdict::cantTell},
    };
    for (const auto& c : cases) {
        // The command is scripted anew on each turn, because the runner is shared by all four
        // cases.
        runner_->onStream(kCheck,
                          {ProcessStreamEvent::line("first"), ProcessStreamEvent::line("second"),
                           ProcessStreamEvent::exited(c.status)});
        // The streamed lines are joined by a newline with none at the end. The parentheses around
        // the expected value are needed, since the macro would otherwise split it at the commas
        // inside the braces.
        EXPECT_EQ(check(), (XcodeLicense::CheckResult{c.verdict, c.status, "first\nsecond"}))
            << c.status;
    }
}

// Compares the whole environment, so a variable lost from the application's own environment fails
// the test just as a wrong DEVELOPER_DIR does.
TEST_F(XcodeLicenseCheck, RunsWithTheDeveloperDirectoryInTheApplicationsEnvironment) {
    runner_->onStream(kCheck, {ProcessStreamEvent::exited(0)});
    ASSERT_TRUE(check());
    const auto calls = runner_->calls();
    // Stops the test here if nothing ran, because calls[0] below would read past the end of an
    // empty list.
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].environment);
    auto expected = currentEnvironment();
    // Assignment replaces a DEVELOPER_DIR that the test process may itself have inherited, so the
    // expectation holds on any machine.
    expected["DEVELOPER_DIR"] = kDeveloperDirectory;
    EXPECT_EQ(*calls[0].environment, expected);
}

// Nothing is scripted, so the start fails. The result still has a value: status -1 because there
// was no exit, and empty output.
TEST_F(XcodeLicenseCheck, AProgramThatCannotStartCannotTell) {
    EXPECT_EQ(check(), (XcodeLicense::CheckResult{Verdict::cantTell, -1, ""}));
}

TEST_F(XcodeLicenseCheck, ACheckPastItsLimitCannotTell) {
    runner_->onHangingStream(kCheck, {ProcessStreamEvent::line("waiting")});
    std::optional<XcodeLicense::CheckResult> result;
    // The check blocks until the program ends or the limit passes, so it needs its own thread
    // while this one moves the clock.
    std::jthread caller([&] { result = check(10); });
    // Time may move only once the check is waiting. An earlier advance would be over before the
    // limit was set, and the check would then wait beyond the 10 seconds given out below.
    ASSERT_TRUE(clock_->waitForSleeperDueIn(10));
    clock_->advance(9.9);
    // A pause in real time, which gives the other thread the chance to return too early and so to
    // fail the next expectation.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(result) << "still within the limit";
    // 9.9 and 0.1 bring the clock to the limit of 10 exactly, so reaching the limit is enough to
    // end the check.
    clock_->advance(0.1);
    // The join makes the other thread's write to the result complete and visible before it is
    // compared.
    caller.join();
    // Lines that arrived before the limit are kept. The status is -1 because the program was
    // stopped and gave none of its own.
    EXPECT_EQ(result, (XcodeLicense::CheckResult{Verdict::cantTell, -1, "waiting"}));
}

class XcodeLicenseEvidence : public ::testing::TestWithParam<PlistFormat> {
protected:
    test::InMemoryFileSystem fs_;
};

// Runs once for each property list format with the same expected evidence, so the format must
// leave no trace in the result.
TEST_P(XcodeLicenseEvidence, ReadsXcodesAndTheSystemsPropertyLists) {
    test::xcode::installXcode(fs_, GetParam());
    test::xcode::installAgreedPreferences(fs_, GetParam());
    // The values are matched to the fields by position. The third is the bundle's licence ID and
    // the fifth the one agreed to; they are equal, which is why preferencesLackAgreement is false
    // below. The last is the exit status passed in.
    XcodeLicense::Evidence expected{"16.2", "16C5032a", "EA1863", "GM", "EA1863", State::read, 69};
    EXPECT_EQ(XcodeLicense::readEvidence(kDeveloperDirectory, fs_, 69), expected);
    EXPECT_FALSE(XcodeLicense::preferencesLackAgreement(kDeveloperDirectory, fs_));
}

INSTANTIATE_TEST_SUITE_P(Formats, XcodeLicenseEvidence,
                         ::testing::Values(PlistFormat::xml, PlistFormat::binary),
                         [](const auto& info) {
                             // The text becomes part of the test's name, where GoogleTest accepts
                             // letters, digits and underscores only.
                             return info.param == PlistFormat::xml ? "XML" : "Binary";
                         });

// The body goes in as it is, without escaping, so callers must pass finished XML elements.
std::string licenseInfo(const std::string& body) {
    return test::xcode::xmlPlist("<dict>" + body + "</dict>");
}

// Each file fails in its own way and costs only its own fields. The text "16C5032a" inside an
// array is not picked up, and a licence ID written as an integer is not turned into text.
TEST(XcodeLicenseEvidenceFields, MissingOrMalformedFilesLeaveTheirFieldsAbsent) {
    test::InMemoryFileSystem fs;
    fs.addFile(kBundle + "/Contents/Info.plist", "not a property list");
    fs.addFile(kBundle + "/Contents/version.plist",
               test::xcode::xmlPlist("<array><string>16C5032a</string></array>"));
    fs.addFile(kBundle + "/Contents/Resources/LicenseInfo.plist",
               licenseInfo("<key>licenseID</key><integer>1863</integer>"
                           "<key>licenseType</key><string>Beta</string>"));
    // The licence type read above decides which key is looked up: "Beta" leads to
    // "IDELastBetaLicenseAgreedTo", which holds EA1751 in this fixture, while its GM key holds
    // EA1863.
    fs.addFile(kPreferences, test::xcode::fixture("com.apple.dt.Xcode.plist"));
    XcodeLicense::Evidence expected{std::nullopt, std::nullopt, std::nullopt, "Beta",
                                    "EA1751",     State::read,  std::nullopt};
    EXPECT_EQ(XcodeLicense::readEvidence(kDeveloperDirectory, fs, std::nullopt), expected);
}

// Separates three states: no file is absent, something that can't be read as a dictionary is
// unreadable, and any dictionary is read, even when the key is not there or its value is not text.
TEST(XcodeLicenseEvidenceFields, PreferencesState) {
    // The last case passes its length, 7, because a string built from a literal alone would end at
    // the NUL. Its literal is in two pieces since "\063" in one piece would be a single octal
    // escape, the digit 3.
    struct Case {
        const char* name;
        std::optional<std::string> preferences; // absent: no file; "/": a folder in its place
        State state;
        std::optional<std::string> agreed;
    } cases[] = {
        {"missing", std::nullopt, State::absent, std::nullopt},
        {"a folder", "/", State::unreadable, std::nullopt},
        {"empty", "", State::unreadable, std::nullopt},
        {"garbage", "bplist00garbage", State::unreadable, std::nullopt},
        {"not a dictionary", test::xcode::xmlPlist("<array/>"), State::unreadable, std::nullopt},
        {"without the key", test::xcode::xmlPlist("<dict/>"), State::read, std::nullopt},
        {"a value that is not text",
         test::xcode::xmlPlist("<dict><key>IDELastGMLicenseAgreedTo</key><true/></dict>"),
         State::read, std::nullopt},
        {"agreed", test::xcode::fixture("com.apple.dt.Xcode.plist"), State::read, "EA1863"},
        // The XML reader keeps the text's length; what follows the NUL reads as NULs.
        {"a NUL inside the text",
         test::xcode::xmlPlist("<dict><key>IDELastGMLicenseAgreedTo</key><string>" +
                               std::string("EA18\0"
                                           "63",
                                           7) +
                               "</string></dict>"),
         State::read, std::string("EA18\0\0\0", 7)},
    };
    for (const auto& c : cases) {
        test::InMemoryFileSystem fs;
        // The installed bundle supplies the type GM, and so the key that the cases write.
        test::xcode::installXcode(fs);
        // This test comes first because "/" is a present value too and would otherwise be written
        // as a file's content.
        if (c.preferences == "/")
            fs.addDirectory(kPreferences);
        else if (c.preferences)
            fs.addFile(kPreferences, *c.preferences);
        const auto evidence = XcodeLicense::readEvidence(kDeveloperDirectory, fs, std::nullopt);
        EXPECT_EQ(evidence.preferencesState, c.state) << c.name;
        EXPECT_EQ(evidence.licenseAgreed, c.agreed) << c.name;
        // Trouble with the preferences must not cost the fields that come from the bundle.
        EXPECT_EQ(evidence.licenseID, "EA1863") << c.name;
    }
}

// Both file sets exist, but the path lies in no bundle, so the bundle's fields stay absent. With
// no licence type the GM key applies and gives EA1863. The status -1 is handed through as it came
// and not turned into an absent value.
TEST(XcodeLicenseEvidenceFields, WithoutABundleOnlyThePreferencesAreRead) {
    test::InMemoryFileSystem fs;
    test::xcode::installXcode(fs);
    test::xcode::installAgreedPreferences(fs);
    XcodeLicense::Evidence expected{
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, "EA1863", State::read, -1};
    EXPECT_EQ(XcodeLicense::readEvidence("/Library/Developer/CommandLineTools", fs, -1), expected);
}

// The answer is true only if the bundle names a licence and the preferences don't hold that same
// ID under the key for its type. Without a usable ID there is nothing to compare, so it is false
// even with no preferences. EA1900 against an agreed EA1863 gives true. A beta licence EA1863 does
// as well, because the beta key holds EA1751 and the matching GM entry doesn't count.
TEST(XcodeLicenseFallback, PreferencesLackAgreement) {
    const std::string agreedGM = test::xcode::fixture("com.apple.dt.Xcode.plist");
    const std::string gm = licenseInfo("<key>licenseID</key><string>EA1863</string>"
                                       "<key>licenseType</key><string>GM</string>");
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> licenseInfo; // absent: no file
        std::optional<std::string> preferences; // absent: no file
        bool lacks;
    } cases[] = {
        {"no app bundle", "/Library/Developer/CommandLineTools", gm, std::nullopt, false},
        {"no licence information", kDeveloperDirectory, std::nullopt, std::nullopt, false},
        {"unparsable licence information", kDeveloperDirectory, "licence", std::nullopt, false},
        {"no licence id", kDeveloperDirectory,
         licenseInfo("<key>licenseType</key><string>GM</string>"), std::nullopt, false},
        {"an empty licence id", kDeveloperDirectory,
         licenseInfo("<key>licenseID</key><string></string>"), std::nullopt, false},
        {"no preferences", kDeveloperDirectory, gm, std::nullopt, true},
        {"unparsable preferences", kDeveloperDirectory, gm, "{", true},
        {"preferences without the key", kDeveloperDirectory, gm, test::xcode::xmlPlist("<dict/>"),
         true},
        {"a value that is not text", kDeveloperDirectory, gm,
         test::xcode::xmlPlist(
             "<dict><key>IDELastGMLicenseAgreedTo</key><integer>1863</integer></dict>"),
         true},
        {"the same licence agreed", kDeveloperDirectory, gm, agreedGM, false},
        {"an older licence agreed", kDeveloperDirectory,
         licenseInfo("<key>licenseID</key><string>EA1900</string><key>licenseType</key><string>GM</"
                     "string>"),
         agreedGM, true},
        {"no licence type uses the GM key", kDeveloperDirectory,
         licenseInfo("<key>licenseID</key><string>EA1863</string>"), agreedGM, false},
        {"an empty licence type uses the GM key", kDeveloperDirectory,
         licenseInfo(
             "<key>licenseID</key><string>EA1863</string><key>licenseType</key><string></string>"),
         agreedGM, false},
        {"the beta key", kDeveloperDirectory,
         licenseInfo("<key>licenseID</key><string>EA1751</string><key>licenseType</"
                     "key><string>Beta</string>"),
         agreedGM, false},
        {"the beta key without a beta agreement", kDeveloperDirectory,
         licenseInfo("<key>licenseID</key><string>EA1863</string><key>licenseType</"
                     "key><string>Beta</string>"),
         agreedGM, true},
    };
    for (const auto& c : cases) {
        test::InMemoryFileSystem fs;
        // The licence file goes into Xcode's bundle whatever the case's path is. In "no app
        // bundle" it therefore exists, and the false answer comes from the path alone.
        if (c.licenseInfo)
            fs.addFile(kBundle + "/Contents/Resources/LicenseInfo.plist", *c.licenseInfo);
        if (c.preferences)
            fs.addFile(kPreferences, *c.preferences);
        EXPECT_EQ(XcodeLicense::preferencesLackAgreement(c.path, fs), c.lacks) << c.name;
    }
}

// The expected lines hold the typographic quotes, the dash, the accent and the euro sign as real
// characters, so the reader must decode them and leave none of the document's markup in the text.
TEST(XcodeLicenseText, LinesOfTheAgreement) {
    test::InMemoryFileSystem fs;
    test::xcode::installXcode(fs);
    const std::vector<std::string> expected{
        "SOFTWARE LICENSE AGREEMENT FOR DEVELOPER TOOLS",
        "PLEASE READ THIS AGREEMENT CAREFULLY BEFORE USING THE SOFTWARE. BY USING IT YOU AGREE TO "
        "BE BOUND BY ITS TERMS.",
        "1. \u201cDeveloper Tools\u201d means the software in this package.",
        "2. The licensor\u2019s rights are reserved \u2014 all of them.",
        "Caf\u00e9 prices: \u20ac 10 each",
    };
    EXPECT_EQ(XcodeLicense::licenseLines(kDeveloperDirectory, fs), expected);
}

// Four ways to have no text, each giving an empty list and no error: no path, a path outside a
// bundle, a bundle that doesn't exist, and a License.rtf whose content is plain text instead of
// RTF.
TEST(XcodeLicenseText, NoAgreementNoLines) {
    test::InMemoryFileSystem fs;
    test::xcode::installXcode(fs);
    fs.addFile("/Applications/Plain.app/Contents/Resources/en.lproj/License.rtf", "Plain text\n");
    struct Case {
        std::optional<std::string> path;
    } cases[] = {
        {std::nullopt},
        {"/Library/Developer/CommandLineTools"},
        {"/Applications/Other.app/Contents/Developer"},
        {"/Applications/Plain.app/Contents/Developer"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(XcodeLicense::licenseLines(c.path, fs).empty()) << c.path.value_or("(absent)");
}

TEST(XcodeLicenseRecord, OneSharedRecordHoldsTheLatestEvidence) {
    const auto& shared = XcodeLicense::EvidenceRecord::shared();
    // Needed before the comparison below, since two null pointers would also be equal.
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared.get(), XcodeLicense::EvidenceRecord::shared().get());

    // The rest uses a record of its own, so the shared one keeps no test values for whatever runs
    // later in this process.
    XcodeLicense::EvidenceRecord record;
    EXPECT_FALSE(record.latest());
    XcodeLicense::Evidence first;
    // The two pieces of evidence differ in this field alone, which is enough to tell which one the
    // record returns.
    first.checkExit = 69;
    XcodeLicense::Evidence second;
    second.checkExit = 0;
    record.setLatest(first);
    record.setLatest(second);
    EXPECT_EQ(record.latest(), second);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
