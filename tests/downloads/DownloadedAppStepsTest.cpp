/*
 * Checks the steps between a downloaded archive and an installed app: unpacking a zip archive or
 * disk image, verifying the bundle's signature, moving it into an applications folder and running
 * follow-up actions. A harness stands in for the system with an in-memory file system, a manual
 * clock and a table of handlers keyed by command line, where a handler may change the files as its
 * program would. Most tables build a new harness per case, set up the good path, break one thing,
 * and then compare both the outcome and the exact list of commands run. The order of those
 * commands is therefore part of what is checked.
 */
#include "downloads/DownloadedAppSteps.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FakeProcessRunner;
using test::InMemoryFileSystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The paths below are all built from this folder, and they hold no blanks, so they can be read
// straight out of a joined command line.
const std::string work = "/private/var/folders/T/qrvn-download-1";
const std::string unpacked = work + "/unpacked";
const std::string mount = work + "/mount";
const std::string bundle = unpacked + "/Foo.app";
const std::string image = work + "/foo.dmg";
const std::string archive = work + "/foo.zip";
// Holds blanks and quotes but has to reach codesign as a single argument. The team in it is the
// one fooApp sets, and the two must stay the same or goodBundle's handler is not found.
const std::string requirement =
    "-R=anchor apple generic and certificate leaf[subject.OU] = \"ABCDE12345\" and notarized";

// Leaves the retry, the order of checks and the follow-up actions at their defaults; a test that
// needs one sets it on its own copy. The bundle name must agree with the last part of the bundle
// path above.
DownloadableApp fooApp() {
    DownloadableApp app;
    app.slug = "foo";
    app.displayName = "Foo";
    app.bundleName = "Foo.app";
    app.teamIdentifier = "ABCDE12345";
    return app;
}

ProcessResult exited(int32_t code, std::string out = {}, std::string err = {}) {
    return ProcessResult{code, std::move(out), std::move(err)};
}

// Programs answered by the command line; a handler may change the file system as the real
// program would. A command line without a handler cannot be started.
struct StepsHarness {
    using Handler = std::function<ProcessResult()>;

    // The handler is looked up when the program is run, not here, so a test may add, replace or
    // erase handlers up to that moment. A missing one throws as a failed start would, and the
    // tests show that such a call is still recorded.
    StepsHarness() {
        runner->fallback([this](const FakeProcessRunner::Call& call) -> ProcessResult {
            auto it = handlers.find(call.commandLine());
            if (it == handlers.end())
                throw PlatformError(ENOENT, "not found: " + call.commandLine());
            return it->second();
        });
        fs->addDirectory(work);
    }

    // Builds a new object from the members as they are now. A test that replaces files or
    // defaultApps must do so before calling this.
    DownloadedAppSteps steps() const {
        DownloadedAppSteps s;
        s.process = runner;
        s.fs = files;
        s.defaultApps = defaultApps;
        s.workFolder = work;
        s.clock = clock;
        return s;
    }

    std::vector<std::string> commandLines() const {
        std::vector<std::string> lines;
        for (const auto& call : runner->calls())
            lines.push_back(call.commandLine());
        return lines;
    }

    // The commands of a disk image that opens and holds Foo.app.
    void goodImage() {
        // Without a licence line ending in true the image counts as one that can be attached
        // without a question.
        handlers["/usr/bin/hdiutil imageinfo " + image] = [] {
            return exited(0, "Format: UDZO\nProperties:\n\tSoftware License Agreement: false\n");
        };
        // The volume's content appears under the mount point only when attach runs, so a copy
        // tried before it would find no bundle.
        handlers[attachLine] = [this] {
            fs->addDirectory(mount + "/Foo.app/Contents");
            return exited(0);
        };
        // Creates the copy inside the unpacked folder, since success depends on the bundle being
        // there and not just on the exit status.
        handlers[dittoCopyLine] = [this] {
            fs->addDirectory(bundle + "/Contents");
            return exited(0);
        };
        handlers[xattrLine] = [] { return exited(0); };
        // Succeeds without removing what attach added, so the files under the mount point stay
        // after a detach. No answer is set for the forced detach: a test that expects one has to
        // add it.
        handlers[detachLine] = [] { return exited(0); };
    }

    // The commands of a bundle that passes every check.
    void goodBundle() {
        handlers["/usr/bin/codesign --verify --deep --strict " + bundle] = [] { return exited(0); };
        // codesign writes its details to standard error, so the text goes in the third argument
        // and standard output stays empty.
        handlers["/usr/bin/codesign -dv " + bundle] = [] {
            return exited(0, "",
                          "Executable=" + bundle + "/Contents/MacOS/Foo\n" +
                              "Identifier=com.example.foo\nTeamIdentifier=ABCDE12345\n");
        };
        handlers[requirementLine] = [] { return exited(0); };
        handlers[assessLine] = [] { return exited(0); };
    }

    // These lines spell out the full arguments in order. They serve both as keys for the handlers
    // and as expected values, so a change to a program's arguments has to be made here too.
    const std::string attachLine = "/usr/bin/hdiutil attach -nobrowse -readonly -noautoopen "
                                   "-noverify -mountpoint " +
                                   mount + " " + image;
    const std::string dittoCopyLine = "/usr/bin/ditto " + mount + "/Foo.app " + bundle;
    const std::string xattrLine = "/usr/bin/xattr -r -d com.apple.FinderInfo " + bundle;
    const std::string detachLine = "/usr/bin/hdiutil detach " + mount;
    const std::string forceDetachLine = "/usr/bin/hdiutil detach -force " + mount;
    const std::string requirementLine =
        "/usr/bin/codesign --verify --deep --strict " + requirement + " " + bundle;
    const std::string assessLine = "/usr/sbin/spctl --assess --type execute " + bundle;

    std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<InMemoryFileSystem> fs = std::make_shared<InMemoryFileSystem>();
    // Starts as the same object as fs, seen through its interface. Tests that inject faults put a
    // wrapper here, while fs still shows what really changed underneath.
    std::shared_ptr<FileSystemOperating> files = fs;
    std::shared_ptr<DefaultAppSetting> defaultApps;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::map<std::string, Handler> handlers;

    // The runner's fallback captured this in the constructor, so a copy would share a runner that
    // still reads the handlers of the first harness.
    StepsHarness(const StepsHarness&) = delete;
    StepsHarness& operator=(const StepsHarness&) = delete;
};

// The fixture is itself a harness. Simple tests use its members directly, while the tables make a
// separate one per case so that handlers, files and recorded calls do not carry over.
class StepsTest : public ::testing::Test, public StepsHarness {};

// ---- zip archives -----------------------------------------------------------------------------

TEST_F(StepsTest, ZipArchiveUnpacksOnlyWhenDittoSucceedsAndLeavesTheBundleAsAFolder) {
    const std::string dittoLine = "/usr/bin/ditto -x -k " + archive + " " + unpacked;
    struct Case {
        std::string name;
        std::function<void(StepsHarness&)> arrange;
        UnpackOutcome expected;
    };
    // Unpacking succeeds when ditto exits with 0 and a real folder of the exact bundle name then
    // stands at the top. Each failing case breaks one of these and leaves the rest in place where
    // it can.
    const std::vector<Case> cases{
        {"the bundle at the top",
         [&](StepsHarness& t) {
             t.handlers[dittoLine] = [&t] {
                 t.fs->addDirectory(bundle + "/Contents");
                 return exited(0);
             };
         },
         UnpackOutcome::success},
        {"the bundle, but ditto exits 1",
         [&](StepsHarness& t) {
             // The right folder appears, but the status is 1: a partly written bundle must not
             // pass because its name is there.
             t.handlers[dittoLine] = [&t] {
                 t.fs->addDirectory(bundle + "/Contents");
                 return exited(1);
             };
         },
         UnpackOutcome::unpackFailed},
        {"the bundle under another name",
         [&](StepsHarness& t) {
             // The bundle has to carry the name the app expects. Another .app folder at the top is
             // not taken in its place.
             t.handlers[dittoLine] = [&t] {
                 t.fs->addDirectory(unpacked + "/Foo 2.app");
                 return exited(0);
             };
         },
         UnpackOutcome::unpackFailed},
        {"a file of the bundle's name",
         [&](StepsHarness& t) {
             // A plain file passes a test for existence, so this case fails only if the kind of
             // item is looked at as well.
             t.handlers[dittoLine] = [&t] {
                 t.fs->addFile(bundle, "MZ");
                 return exited(0);
             };
         },
         UnpackOutcome::unpackFailed},
        {"a link of the bundle's name to a folder",
         [&](StepsHarness& t) {
             // Following the link would lead to a folder and look like success, so the item itself
             // has to be examined, not what it points to.
             t.handlers[dittoLine] = [&t] {
                 t.fs->addDirectory("/Applications/Other.app");
                 t.fs->addSymbolicLink(bundle, "/Applications/Other.app");
                 return exited(0);
             };
         },
         UnpackOutcome::unpackFailed},
        {"ditto cannot start", [](StepsHarness&) {}, UnpackOutcome::unpackFailed},
        {"ditto runs past its limit",
         [&](StepsHarness& t) { t.runner->onTimeLimitPassed(dittoLine); },
         UnpackOutcome::unpackFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepsHarness t;
        // Handlers capture the harness by reference, so they may run only while t is alive, which
        // is until the end of this turn of the loop.
        c.arrange(t);
        EXPECT_EQ(t.steps().unpackZipArchive(archive, fooApp()), c.expected);
        // The same single line is expected in every case, which also shows that a failed or
        // timed-out ditto is not tried again.
        EXPECT_THAT(t.commandLines(), ElementsAre(dittoLine));
    }
}

TEST_F(StepsTest, ZipArchiveFailsWhenTheUnpackedFolderCannotBeMade) {
    // Throws on each folder creation and lets other operations through to fs. The empty call list
    // below then proves that the folder is made before ditto is started.
    files = std::make_shared<test::FaultInjectingFileSystem>(
        fs, [](std::string_view operation, const std::string&) {
            if (operation == "createDirectory")
                throw PlatformError(EACCES, "refused");
        });
    EXPECT_EQ(steps().unpackZipArchive(archive, fooApp()), UnpackOutcome::unpackFailed);
    EXPECT_TRUE(runner->calls().empty());
}

// ---- disk images ------------------------------------------------------------------------------

TEST(DiskImageLicence, OnlyALicenceLineEndingInTrueAsksForOne) {
    struct Case {
        std::string info;
        bool asks;
    };
    // The phrase must open its line, apart from white space, so the one after Note: does not
    // count. Letter case and the blank after the colon do not matter. A true on another line, such
    // as Compressed: true, says nothing about a licence.
    const std::vector<Case> cases{
        {"Properties:\n\tSoftware License Agreement: true\n", true},
        {"  SOFTWARE LICENSE AGREEMENT: TRUE \t", true},
        {"Format: UDZO\r\nSoftware License Agreement:true\r\n", true},
        {"Properties:\n\tSoftware License Agreement: false\n", false},
        {"Properties:\n\tPartitioned: false\n\tCompressed: true\n", false},
        {"Note: Software License Agreement: true\n", false},
        {"", false},
        // standard error comes after standard output and a line feed
        {"Format: UDZO\nSoftware License Agreement: true", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadedAppSteps::asksForLicence(c.info), c.asks) << c.info;
}

// The attribute removal works on the copy, as the volume is read-only, and the detach comes last
// because the copy still reads from the volume.
TEST_F(StepsTest, DiskImageIsAttachedReadOnlyCopiedFromAndDetached) {
    goodImage();
    EXPECT_EQ(steps().unpackDiskImage(image, fooApp()), UnpackOutcome::success);
    EXPECT_THAT(commandLines(), ElementsAre("/usr/bin/hdiutil imageinfo " + image, attachLine,
                                            dittoCopyLine, xattrLine, detachLine));
    EXPECT_TRUE(fs->fileExists(bundle + "/Contents"));
}

// Attaching such an image would make hdiutil wait for the licence to be accepted, so unpacking
// ends after the information step. With nothing attached, no detach follows either.
TEST_F(StepsTest, ALicenceImageIsNeverAttached) {
    goodImage();
    // Replaces the answer from goodImage. The licence line comes on standard error this time, so
    // looking at standard output alone would miss it.
    handlers["/usr/bin/hdiutil imageinfo " + image] = [] {
        return exited(0, "Properties:\n", "\tSoftware License Agreement: True\n");
    };
    EXPECT_EQ(steps().unpackDiskImage(image, fooApp()), UnpackOutcome::licencePrompt);
    EXPECT_THAT(commandLines(), ElementsAre("/usr/bin/hdiutil imageinfo " + image));
}

// Once an attach has been tried, a detach follows whatever came of it. An attach that failed or
// ran past its limit may still have left a volume behind, and only a failure before that point
// needs no detach.
TEST_F(StepsTest, DiskImageFailuresDetachWhateverWasAttached) {
    const std::string info = "/usr/bin/hdiutil imageinfo " + image;
    struct Case {
        std::string name;
        std::function<void(StepsHarness&)> arrange;
        UnpackOutcome expected;
        std::vector<std::string> calls;
    };
    // The last cases mark fine differences. A nonzero status from the attribute removal is
    // ignored, but a removal that cannot start fails the unpacking. A failed first detach leads to
    // a forced one and still counts as success, since the copy is already complete.
    const std::vector<Case> cases{
        {"imageinfo exits 1: nothing attached",
         [&](StepsHarness& t) { t.handlers[info] = [] { return exited(1); }; },
         UnpackOutcome::unpackFailed,
         {info}},
        {"imageinfo cannot start",
         [&](StepsHarness& t) { t.handlers.erase(info); },
         UnpackOutcome::unpackFailed,
         {info}},
        {"attach exits 1",
         [&](StepsHarness& t) { t.handlers[t.attachLine] = [] { return exited(1); }; },
         UnpackOutcome::unpackFailed,
         {info, attachLine, detachLine}},
        {"attach cannot start",
         [&](StepsHarness& t) { t.handlers.erase(t.attachLine); },
         UnpackOutcome::unpackFailed,
         {info, attachLine, detachLine}},
        {"attach runs past its limit",
         [&](StepsHarness& t) { t.runner->onTimeLimitPassed(t.attachLine); },
         UnpackOutcome::unpackFailed,
         {info, attachLine, detachLine}},
        {"no bundle at the top of the volume",
         [&](StepsHarness& t) {
             // Attach itself succeeds, but Foo.app is not at the top of the volume. The copy is
             // therefore not tried, and the detach still runs.
             t.handlers[t.attachLine] = [&t] {
                 t.fs->addDirectory(mount + "/Other.app");
                 return exited(0);
             };
         },
         UnpackOutcome::unpackFailed,
         {info, attachLine, detachLine}},
        {"the copy fails",
         [&](StepsHarness& t) { t.handlers[t.dittoCopyLine] = [] { return exited(1); }; },
         UnpackOutcome::unpackFailed,
         {info, attachLine, dittoCopyLine, detachLine}},
        {"the attribute removal fails: its status is not looked at",
         [&](StepsHarness& t) { t.handlers[t.xattrLine] = [] { return exited(1); }; },
         UnpackOutcome::success,
         {info, attachLine, dittoCopyLine, xattrLine, detachLine}},
        {"the attribute removal cannot start",
         [&](StepsHarness& t) { t.handlers.erase(t.xattrLine); },
         UnpackOutcome::unpackFailed,
         {info, attachLine, dittoCopyLine, xattrLine, detachLine}},
        {"the first detach fails: a forced one follows",
         [&](StepsHarness& t) {
             // Status 16 stands for a busy volume here. The expected list for this case ends with
             // the forced detach after the plain one.
             t.handlers[t.detachLine] = [] {
                 return exited(16, "", "hdiutil: couldn't eject \"disk4\" - Resource busy\n");
             };
             t.handlers[t.forceDetachLine] = [] { return exited(0); };
         },
         UnpackOutcome::success,
         {info, attachLine, dittoCopyLine, xattrLine, detachLine, forceDetachLine}},
        {"the first detach cannot start: a forced one follows",
         [&](StepsHarness& t) { t.handlers.erase(t.detachLine); },
         UnpackOutcome::success,
         {info, attachLine, dittoCopyLine, xattrLine, detachLine, forceDetachLine}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepsHarness t;
        t.goodImage();
        // Has to come after goodImage, which would otherwise overwrite the broken handler with a
        // good one.
        c.arrange(t);
        EXPECT_EQ(t.steps().unpackDiskImage(image, fooApp()), c.expected);
        EXPECT_THAT(t.commandLines(), ElementsAreArray(c.calls));
    }
}

TEST_F(StepsTest, AMountPointThatCannotBeMadeFailsAndStillDetaches) {
    goodImage();
    files = std::make_shared<test::FaultInjectingFileSystem>(
        fs, [](std::string_view operation, const std::string& path) {
            // Fails for the mount point only, so the unpacked folder can still be made. The detach
            // runs although attach was never reached, which shows that the clean-up already covers
            // the making of the mount point.
            if (operation == "createDirectory" && path == mount)
                throw PlatformError(ENOSPC, "full");
        });
    EXPECT_EQ(steps().unpackDiskImage(image, fooApp()), UnpackOutcome::unpackFailed);
    EXPECT_THAT(commandLines(), ElementsAre("/usr/bin/hdiutil imageinfo " + image, detachLine));
}

// A stop is noticed between programs: the one that is running gives its result, the next working
// step is left out, and the detach still runs. The outcome is canceled even when the stop comes as
// late as the detach, with the copy already made.
TEST_F(StepsTest, AStopRequestEndsTheUnpackingAtItsPointsAndTheImageIsStillDetached) {
    const std::string info = "/usr/bin/hdiutil imageinfo " + image;
    struct Case {
        std::string name;
        std::string stopDuring; // the command line during which the stop comes
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {"after the image information: nothing attached", info, {info}},
        {"during the attach", attachLine, {info, attachLine, detachLine}},
        {"during the copy: no attribute removal",
         dittoCopyLine,
         {info, attachLine, dittoCopyLine, detachLine}},
        {"during the attribute removal",
         xattrLine,
         {info, attachLine, dittoCopyLine, xattrLine, detachLine}},
        {"during the detach: it still ends, with -force",
         detachLine,
         {info, attachLine, dittoCopyLine, xattrLine, detachLine, forceDetachLine}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepsHarness t;
        t.goodImage();
        // Needed for the last case, because goodImage gives the forced detach no answer.
        t.handlers[t.forceDetachLine] = [] { return exited(0); };
        std::stop_source stop;
        // Copied before the entry is replaced, so that the wrapper below calls the good handler
        // and not itself. The name in stopDuring must be a line goodImage has answered, or this
        // would be an empty function.
        auto original = t.handlers[c.stopDuring];
        // Asks for the stop first and then does the program's normal work, so the file changes
        // still happen and the stop alone explains the shorter list of calls.
        t.handlers[c.stopDuring] = [&] {
            stop.request_stop();
            auto result = original();
            if (c.stopDuring == t.detachLine)
                result.exitCode = 1; // a stopped detach fails, and the forced one follows
            return result;
        };
        EXPECT_EQ(t.steps().unpackDiskImage(image, fooApp(), stop.get_token()),
                  UnpackOutcome::canceled);
        EXPECT_THAT(t.commandLines(), ElementsAreArray(c.calls));
    }
}

TEST_F(StepsTest, AProgramThatCannotStartAfterAStopRequestIsACancel) {
    goodImage();
    std::stop_source stop;
    // In the table of failures a program that cannot start gives unpackFailed. Here the stop was
    // asked for before the throw, and that takes precedence, so the same kind of error is reported
    // as canceled.
    handlers[dittoCopyLine] = [&]() -> ProcessResult {
        stop.request_stop();
        throw PlatformError(EINTR, "interrupted");
    };
    EXPECT_EQ(steps().unpackDiskImage(image, fooApp(), stop.get_token()), UnpackOutcome::canceled);
    EXPECT_EQ(commandLines().back(), detachLine);
}

// ---- checks -----------------------------------------------------------------------------------

TEST(SigningTeam, TheFirstTeamLineGivesTheTeamUntrimmed) {
    struct Case {
        std::string details;
        std::optional<std::string> team;
    };
    // The line must begin with the exact key, so a leading blank or a lower-case key finds
    // nothing. The value is kept as it stands, with a trailing blank making eleven characters of
    // ten, but a carriage return at the line's end is dropped. An empty value is an empty string,
    // which differs from no team line at all.
    const std::vector<Case> cases{
        {"Executable=/x\nTeamIdentifier=ABCDE12345\n\n", "ABCDE12345"},
        {"TeamIdentifier=ABCDE12345 \n", "ABCDE12345 "},
        {"TeamIdentifier=not set\n", "not set"},
        {"TeamIdentifier=\n", ""},
        {"\n\nTeamIdentifier=FIRST\nTeamIdentifier=SECOND\n", "FIRST"},
        {"TeamIdentifier=ABCDE12345\r\nSealed Resources version=2\r\n", "ABCDE12345"},
        {" TeamIdentifier=ABCDE12345\n", std::nullopt},
        {"teamidentifier=ABCDE12345\n", std::nullopt},
        {"Identifier=com.example.foo\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadedAppSteps::teamIdentifier(c.details), c.team) << c.details;
}

// The order is signature, team, notarisation requirement, assessment, with the last two swapped
// when the app asks for it. Each check is run only if the one before it passed, so the list of
// calls tells which check refused the bundle.
TEST_F(StepsTest, ChecksStopAtTheFirstFailureInTheirOrder) {
    const std::string verifyLine = "/usr/bin/codesign --verify --deep --strict " + bundle;
    const std::string detailsLine = "/usr/bin/codesign -dv " + bundle;
    struct Case {
        std::string name;
        std::function<void(StepsHarness&, DownloadableApp&)> arrange;
        std::optional<DirectDownloadFailure> expected;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {"all pass",
         [](StepsHarness&, DownloadableApp&) {},
         std::nullopt,
         {verifyLine, detailsLine, requirementLine, assessLine}},
        {"the signature is broken",
         [&](StepsHarness& t, DownloadableApp&) {
             t.handlers[verifyLine] = [] { return exited(1); };
         },
         DirectDownloadFailure::signatureInvalid,
         {verifyLine}},
        {"codesign cannot start",
         [&](StepsHarness& t, DownloadableApp&) { t.handlers.clear(); },
         DirectDownloadFailure::signatureInvalid,
         {verifyLine}},
        {"the details cannot be read",
         [&](StepsHarness& t, DownloadableApp&) {
             // The right team is in the output, yet the check fails, because a nonzero status
             // rules the text out.
             t.handlers[detailsLine] = [] { return exited(1, "", "TeamIdentifier=ABCDE12345\n"); };
         },
         DirectDownloadFailure::teamMismatch,
         {verifyLine, detailsLine}},
        {"another team",
         [&](StepsHarness& t, DownloadableApp&) {
             t.handlers[detailsLine] = [] { return exited(0, "", "TeamIdentifier=ZZZZZ99999\n"); };
         },
         DirectDownloadFailure::teamMismatch,
         {verifyLine, detailsLine}},
        {"the team in lower case",
         [&](StepsHarness& t, DownloadableApp&) {
             // Letter case counts in the comparison, so abcde12345 is another team than
             // ABCDE12345.
             t.handlers[detailsLine] = [] { return exited(0, "", "TeamIdentifier=abcde12345\n"); };
         },
         DirectDownloadFailure::teamMismatch,
         {verifyLine, detailsLine}},
        {"no team (ad-hoc signature)",
         [&](StepsHarness& t, DownloadableApp&) {
             // The words not set are read as a team name like any other text and then fail the
             // comparison, so an ad-hoc signature needs no rule of its own.
             t.handlers[detailsLine] = [] {
                 return exited(0, "", "Signature=adhoc\nTeamIdentifier=not set\n");
             };
         },
         DirectDownloadFailure::teamMismatch,
         {verifyLine, detailsLine}},
        {"the team on standard output",
         [&](StepsHarness& t, DownloadableApp&) {
             // Both outputs are searched for the team line, so the result does not depend on which
             // of them codesign uses.
             t.handlers[detailsLine] = [] {
                 return exited(0, "TeamIdentifier=ABCDE12345\n", "Identifier=x\n");
             };
         },
         std::nullopt,
         {verifyLine, detailsLine, requirementLine, assessLine}},
        {"not notarised: no assessment follows",
         [&](StepsHarness& t, DownloadableApp&) {
             // Requirement and assessment report the same failure. What sets this case apart from
             // the next one is that the assessment line is missing from the calls.
             t.handlers[t.requirementLine] = [] { return exited(3); };
         },
         DirectDownloadFailure::notNotarized,
         {verifyLine, detailsLine, requirementLine}},
        {"the assessment refuses it",
         [&](StepsHarness& t, DownloadableApp&) {
             t.handlers[t.assessLine] = [] { return exited(3); };
         },
         DirectDownloadFailure::notNotarized,
         {verifyLine, detailsLine, requirementLine, assessLine}},
        {"assessment first, and it refuses: no requirement check",
         [&](StepsHarness& t, DownloadableApp& app) {
             // The flag changes the order only. The requirement is still checked after an
             // assessment that passes, as the next case shows.
             app.assessesBeforeRequirement = true;
             t.handlers[t.assessLine] = [] { return exited(3); };
         },
         DirectDownloadFailure::notNotarized,
         {verifyLine, detailsLine, assessLine}},
        {"assessment first, both pass",
         [&](StepsHarness&, DownloadableApp& app) { app.assessesBeforeRequirement = true; },
         std::nullopt,
         {verifyLine, detailsLine, assessLine, requirementLine}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepsHarness t;
        t.goodBundle();
        // A new app for each case, because arrange may set flags on it that must not reach the
        // cases after it.
        auto app = fooApp();
        c.arrange(t, app);
        EXPECT_EQ(t.steps().verifySignature(bundle, app), c.expected);
        EXPECT_THAT(t.commandLines(), ElementsAreArray(c.calls));
    }
}

// The handlers are found by the joined command line, which cannot show where one argument ends and
// the next begins. A requirement split at its blanks would match there, so the argument list
// itself is compared.
TEST_F(StepsTest, TheNotarisationRequirementIsOneArgument) {
    goodBundle();
    ASSERT_EQ(steps().verifySignature(bundle, fooApp()), std::nullopt);
    const auto calls = runner->calls();
    ASSERT_GE(calls.size(), 3u);
    // The third call is the requirement check, after the plain verification and the reading of the
    // details.
    EXPECT_THAT(calls[2].arguments,
                ElementsAre("--verify", "--deep", "--strict", requirement, bundle));
    EXPECT_EQ(calls[2].environment, std::nullopt);
}

TEST_F(StepsTest, ANotarisationCheckIsRetriedOnceAfterTheDelayWhenTheAppAllowsIt) {
    goodBundle();
    int assessments = 0;
    // The first assessment refuses with 3 and later ones pass with 0, so a pass can come only from
    // a second attempt.
    handlers[assessLine] = [&] { return exited(++assessments == 1 ? 3 : 0); };
    auto app = fooApp();
    app.retriesNotarizationCheck = true;

    // Starts with an unrelated failure, so the empty result expected at the end must have been
    // written by the check.
    std::optional<DirectDownloadFailure> result = DirectDownloadFailure::feedFailed;
    // The check sleeps between its two attempts, so it runs on its own thread while this one moves
    // the clock. Its result is read only after the join.
    std::thread check([&] { result = steps().verifySignature(bundle, app); });
    // The clock may move only once the check is asleep. Moved earlier, the three seconds could
    // pass before the sleep begins, and the join would then wait for time that never comes.
    ASSERT_TRUE(clock->waitForSleeperDueIn(3.0));
    EXPECT_EQ(assessments, 1);
    clock->advance(3.0);
    check.join();
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(assessments, 2);
}

TEST_F(StepsTest, ACheckIsTriedAtMostTwice) {
    // Refuses each time, so only a limit on the attempts can end the run.
    handlers[assessLine] = [] { return exited(3); };
    // Starts as true, so the false expected below has to come from the check.
    bool passed = true;
    std::thread check([&] {
        passed = steps().runCheck("/usr/sbin/spctl", {"--assess", "--type", "execute", bundle},
                                  true, Seconds(300));
    });
    ASSERT_TRUE(clock->waitForSleeperDueIn(3.0));
    // One advance is enough for the join to return, so no second wait follows the second refusal.
    clock->advance(3.0);
    check.join();
    EXPECT_FALSE(passed);
    EXPECT_EQ(runner->calls().size(), 2u);
}

// Two runs with one program call each make the two calls counted below. The second run allows a
// retry but its stop is already set: the first attempt is still made, and its failure is final. No
// sleeper on the clock means that neither run began to wait.
TEST_F(StepsTest, WithoutRetryOrAfterAStopTheFirstFailureDecides) {
    handlers[assessLine] = [] { return exited(3); };
    const std::vector<std::string> arguments{"--assess", "--type", "execute", bundle};
    EXPECT_FALSE(steps().runCheck("/usr/sbin/spctl", arguments, false, Seconds(300)));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(
        steps().runCheck("/usr/sbin/spctl", arguments, true, Seconds(300), stop.get_token()));
    EXPECT_EQ(runner->calls().size(), 2u);
    EXPECT_EQ(clock->sleepers(), 0);
}

// A stop cuts the wait short but does not cancel the check. The second attempt still runs and its
// answer is returned, so this run passes although a stop was asked for.
TEST_F(StepsTest, AStopDuringTheRetryWaitRunsTheSecondAttemptAtOnce) {
    int assessments = 0;
    handlers[assessLine] = [&] { return exited(++assessments == 1 ? 3 : 0); };
    std::stop_source stop;
    bool passed = false;
    std::thread check([&] {
        passed = steps().runCheck("/usr/sbin/spctl", {"--assess", "--type", "execute", bundle},
                                  true, Seconds(300), stop.get_token());
    });
    ASSERT_TRUE(clock->waitForSleeperDueIn(3.0));
    stop.request_stop(); // no time passes on the clock
    check.join();
    EXPECT_TRUE(passed);
    EXPECT_EQ(assessments, 2);
}

// ---- placement --------------------------------------------------------------------------------

class RecordingDefaultApps final : public DefaultAppSetting {
public:
    void setDefaultApp(const std::filesystem::path& app,
                       const std::vector<std::string>& extensions) override {
        // Recorded before the refusal is thrown, so a refused request is counted too and a test
        // can see that it was made.
        calls.push_back({app.string(), extensions});
        if (refuses)
            throw PlatformError(EPERM, "refused");
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
    bool refuses = false;
};

// Turns the three placement callbacks into one list of texts, so a test can compare their order
// across kinds. The callbacks keep a pointer to this object, which must therefore stay in place
// for as long as the report is used.
struct Reported {
    std::vector<std::string> events;
    DownloadedAppSteps::PlacementReport report() {
        return {[this](const std::string& f) { events.push_back("installing " + f); },
                [this](const std::string& p) { events.push_back("installed " + p); },
                [this](DirectDownloadFailure f) {
                    // Only the two follow-up failures have a name here. Another one gives the text
                    // with a question mark, which matches no expected list and so fails the test.
                    events.push_back(f == DirectDownloadFailure::defaultAppFailed
                                         ? "actionFailed defaultAppFailed"
                                     : f == DirectDownloadFailure::commandLinkFailed
                                         ? "actionFailed commandLinkFailed"
                                         : "actionFailed ?");
                }};
    }
};

// The first flag of the outcome says that the app was installed, the second that a follow-up
// action failed. The source must be gone afterwards, as the bundle is moved and not copied.
TEST_F(StepsTest, TheBundleMovesIntoTheApplicationsFolderTheUserMayWrite) {
    fs->addDirectory("/Applications");
    fs->addDirectory(bundle + "/Contents/MacOS");
    Reported reported;
    const auto outcome = steps().placeApp(bundle, fooApp(), reported.report());
    EXPECT_EQ(outcome, (DownloadedAppSteps::PlacementOutcome{true, false}));
    EXPECT_THAT(reported.events,
                ElementsAre("installing /Applications", "installed /Applications/Foo.app"));
    EXPECT_TRUE(fs->fileExists("/Applications/Foo.app/Contents/MacOS"));
    EXPECT_FALSE(fs->fileExists(bundle));
}

TEST_F(StepsTest, AUserWhoCannotWriteToApplicationsGetsTheHomeFolderMadeForIt) {
    fs->addDirectory("/Applications");
    // The folder exists but cannot be written, so being there is not enough for it to be chosen.
    // The home folder's Applications is not set up here, and the placement has to create it.
    fs->makeReadOnly("/Applications");
    fs->addDirectory(bundle + "/Contents");
    Reported reported;
    EXPECT_TRUE(steps().placeApp(bundle, fooApp(), reported.report()).installed);
    EXPECT_THAT(reported.events, ElementsAre("installing /Users/tester/Applications",
                                             "installed /Users/tester/Applications/Foo.app"));
    EXPECT_TRUE(fs->fileExistsIsDirectory("/Users/tester/Applications/Foo.app").second);
    EXPECT_FALSE(fs->fileExists("/Applications/Foo.app"));
}

// The folder is reported as soon as it is chosen, so each case still shows installing. The missing
// installed event and the false first flag show that nothing was placed.
TEST_F(StepsTest, PlacementNeverReplacesAnAppNorMovesALink) {
    struct Case {
        std::string name;
        std::function<void(StepsHarness&)> arrange;
    };
    const std::vector<Case> cases{
        {"an app of that name was put there meanwhile",
         [](StepsHarness& t) {
             t.fs->addDirectory(bundle + "/Contents");
             t.fs->addFile("/Applications/Foo.app/Contents/Info.plist", "theirs");
         }},
        {"a link stands where the checked bundle was",
         [](StepsHarness& t) {
             // The link's target is a proper folder, so following it would let an item other than
             // the checked bundle be installed.
             t.fs->addDirectory("/private/tmp/elsewhere.app/Contents");
             t.fs->addSymbolicLink(bundle, "/private/tmp/elsewhere.app");
         }},
        {"the bundle is gone", [](StepsHarness&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepsHarness t;
        t.fs->addDirectory("/Applications");
        c.arrange(t);
        Reported reported;
        EXPECT_EQ(t.steps().placeApp(bundle, fooApp(), reported.report()),
                  (DownloadedAppSteps::PlacementOutcome{false, false}));
        EXPECT_THAT(reported.events, ElementsAre("installing /Applications"));
    }
    // Repeats the first case outside the table, because the harness of each case ends with the
    // loop, and checks that the app already there keeps its content.
    StepsHarness t;
    t.fs->addDirectory("/Applications");
    t.fs->addDirectory(bundle + "/Contents");
    t.fs->addFile("/Applications/Foo.app/Contents/Info.plist", "theirs");
    Reported reported;
    t.steps().placeApp(bundle, fooApp(), reported.report());
    EXPECT_EQ(t.fs->contents("/Applications/Foo.app/Contents/Info.plist"), "theirs");
}

// No /Applications is set up, so the home folder is chosen and has to be made, which is refused.
// The bundle stays where it was, since the move comes after the folder.
TEST_F(StepsTest, AnInstallFolderThatCannotBeMadeStopsThePlacement) {
    fs->addDirectory(bundle + "/Contents");
    files = std::make_shared<test::FaultInjectingFileSystem>(
        fs, [](std::string_view operation, const std::string&) {
            if (operation == "createDirectory")
                throw PlatformError(EACCES, "refused");
        });
    Reported reported;
    EXPECT_FALSE(steps().placeApp(bundle, fooApp(), reported.report()).installed);
    EXPECT_THAT(reported.events, ElementsAre("installing /Users/tester/Applications"));
    EXPECT_TRUE(fs->fileExists(bundle));
}

TEST_F(StepsTest, FollowUpActionsRunInOrderAndEachFailureIsReported) {
    // The link points into the installed app, not into the work folder, so it can be made only
    // after the move.
    const std::string linkLine = "/bin/ln -s /Applications/Foo.app/Contents/Resources/bin/foo "
                                 "/opt/homebrew/bin/foo";
    struct Case {
        std::string name;
        bool defaultAppRefused;
        std::optional<int> lnStatus; // nothing: ln cannot start
        std::vector<std::string> events;
        bool actionsFailed;
    };
    // A refused default app does not hold back the link: both failures are reported, in that
    // order. The installed event comes before either of them, as the actions need the app in its
    // final place.
    const std::vector<Case> cases{
        {"both succeed",
         false,
         0,
         {"installing /Applications", "installed /Applications/Foo.app"},
         false},
        {"both fail",
         true,
         1,
         {"installing /Applications", "installed /Applications/Foo.app",
          "actionFailed defaultAppFailed", "actionFailed commandLinkFailed"},
         true},
        {"only the link fails (ln cannot start)",
         false,
         std::nullopt,
         {"installing /Applications", "installed /Applications/Foo.app",
          "actionFailed commandLinkFailed"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepsHarness t;
        t.fs->addDirectory("/Applications");
        t.fs->addDirectory("/opt/homebrew/bin");
        // Put into the bundle before the move, so that the link's target exists once the app is in
        // /Applications.
        t.fs->addExecutable(bundle + "/Contents/Resources/bin/foo");
        auto apps = std::make_shared<RecordingDefaultApps>();
        apps->refuses = c.defaultAppRefused;
        t.defaultApps = apps;
        // Without a status no handler is set, so ln fails to start instead of returning a code.
        if (c.lnStatus)
            t.handlers[linkLine] = [status = *c.lnStatus] { return exited(status); };
        auto app = fooApp();
        app.defaultForExtensions = {"md", "markdown"};
        app.command = DownloadableApp::Command{"foo", "Contents/Resources/bin/foo"};
        Reported reported;
        const auto outcome = t.steps().placeApp(bundle, app, reported.report());
        // The first flag is true even when both actions fail: a failed action does not undo the
        // installation.
        EXPECT_EQ(outcome, (DownloadedAppSteps::PlacementOutcome{true, c.actionsFailed}));
        EXPECT_THAT(reported.events, ElementsAreArray(c.events));
        // One request per app, holding the whole list of extensions, also when it is refused.
        ASSERT_EQ(apps->calls.size(), 1u);
        EXPECT_EQ(apps->calls[0].first, "/Applications/Foo.app");
        EXPECT_THAT(apps->calls[0].second, ElementsAre("md", "markdown"));
        EXPECT_THAT(t.commandLines(), ElementsAre(linkLine));
    }
}

TEST_F(StepsTest, AppsWithoutFollowUpActionsAskForNone) {
    fs->addDirectory("/Applications");
    // The command folder is there and can be written, so the missing ln call is due to the app
    // naming no command and not to the surroundings.
    fs->addDirectory("/opt/homebrew/bin");
    fs->addDirectory(bundle + "/Contents");
    auto apps = std::make_shared<RecordingDefaultApps>();
    defaultApps = apps;
    Reported reported;
    EXPECT_EQ(steps().placeApp(bundle, fooApp(), reported.report()),
              (DownloadedAppSteps::PlacementOutcome{true, false}));
    EXPECT_TRUE(apps->calls.empty());
    EXPECT_TRUE(runner->calls().empty());
}

TEST_F(StepsTest, ACommandLinkIsMadeOnlyWhereNothingStandsAndItsTargetExists) {
    const std::string app = "/Applications/Foo.app";
    const std::string linkLine =
        "/bin/ln -s " + app + "/Contents/Resources/bin/foo /opt/homebrew/bin/foo";
    struct Case {
        std::string name;
        std::function<void(StepsHarness&)> arrange;
        bool answer;
        bool runsLn;
    };
    // The answer says whether something went wrong, not whether a link was made. Having no usable
    // folder, or a name already taken, is accepted and gives true without running ln. A dangling
    // link counts as taken as well, although nothing stands at its target. False is left for a
    // missing executable and a failing ln.
    const std::vector<Case> cases{
        {"made", [](StepsHarness&) {}, true, true},
        {"no Homebrew command folder",
         [](StepsHarness& t) { t.fs->removeItem("/opt/homebrew/bin"); }, true, false},
        {"a command folder the user cannot write",
         [](StepsHarness& t) { t.fs->makeReadOnly("/opt/homebrew/bin"); }, true, false},
        {"a command of that name is there",
         [](StepsHarness& t) { t.fs->addExecutable("/opt/homebrew/bin/foo", "theirs"); }, true,
         false},
        {"a dangling link of that name is there",
         [](StepsHarness& t) { t.fs->addSymbolicLink("/opt/homebrew/bin/foo", "/nowhere/foo"); },
         true, false},
        {"the executable is missing from the bundle",
         [&](StepsHarness& t) { t.fs->removeItem(app + "/Contents/Resources/bin/foo"); }, false,
         false},
        {"ln fails", [&](StepsHarness& t) { t.handlers[linkLine] = [] { return exited(1); }; },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepsHarness t;
        t.fs->addDirectory("/opt/homebrew/bin");
        t.fs->addExecutable(app + "/Contents/Resources/bin/foo");
        // The handler only reports success and makes no link, so the cases are judged by the
        // answer and by the number of calls.
        t.handlers[linkLine] = [] { return exited(0); };
        c.arrange(t);
        EXPECT_EQ(t.steps().linkCommand("foo", "Contents/Resources/bin/foo", app), c.answer);
        EXPECT_EQ(t.commandLines().size(), c.runsLn ? 1u : 0u);
    }
    // Repeats the case of the taken name to check that the command already there keeps its
    // content.
    StepsHarness t;
    t.fs->addDirectory("/opt/homebrew/bin");
    t.fs->addExecutable("/opt/homebrew/bin/foo", "theirs");
    t.steps().linkCommand("foo", "Contents/Resources/bin/foo", app);
    EXPECT_EQ(t.fs->contents("/opt/homebrew/bin/foo"), "theirs");
}

// Both step objects share one runner, so it holds the calls of the whole path. An equal number of
// limits and calls shows that none was started without a limit.
TEST_F(StepsTest, EveryProgramRunsWithATimeLimit) {
    goodImage();
    goodBundle();
    ASSERT_EQ(steps().unpackDiskImage(image, fooApp()), UnpackOutcome::success);
    ASSERT_EQ(steps().verifySignature(bundle, fooApp()), std::nullopt);
    const auto limits = runner->timeLimits();
    EXPECT_EQ(limits.size(), runner->calls().size());
    for (double limit : limits)
        EXPECT_GT(limit, 0.0);
}

TEST_F(StepsTest, CleaningUpNeverWalksIntoAVolumeStillAttached) {
    fs->addFile(work + "/foo.dmg", "image");
    fs->addDirectory(bundle + "/Contents");
    // A file under the mount point stands for a volume whose detach did not work.
    fs->addFile(mount + "/Foo.app/Contents/Info.plist", "on the volume");
    // The unpacked folder goes with its content, but the mount point may be removed only when
    // empty. Deleting through it would reach the files of the volume.
    steps().removeStepFolders();
    EXPECT_FALSE(fs->fileExists(unpacked));
    EXPECT_EQ(fs->contents(mount + "/Foo.app/Contents/Info.plist"), "on the volume");
    EXPECT_TRUE(fs->fileExists(work + "/foo.dmg")) << "the download is the installer's";

    // Leaves an empty mount point, as after a detach, so the second call can remove it. That call
    // also has to cope with the unpacked folder being gone already, and it keeps the work folder
    // itself.
    fs->removeItem(mount + "/Foo.app");
    steps().removeStepFolders();
    EXPECT_FALSE(fs->fileExists(mount));
    EXPECT_TRUE(fs->fileExists(work));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
