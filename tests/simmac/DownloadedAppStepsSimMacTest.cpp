// A downloaded app's unpacking, checks and placement, run by the live services against the
// simulated Mac's ditto, hdiutil, xattr, codesign and spctl, over the Foo.app fixtures the build
// makes (simmac/fixtures/make-foo-app.sh).

#include "SimMac.h"

#include "downloads/DownloadedAppSteps.h"
#include "downloads/LiveDefaultAppSetting.h"
#include "services/AppServices.h"
#include "support/TemporaryFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Takes fixture downloads through unpacking, the signature check and placement, in that order,
// because the later steps work on the bundle copy that a successful unpack leaves. Install gives a
// test its own work folder and picks the unpacking by file extension. Results are read back from
// the disk, the callbacks and the log of hdiutil calls. The tests share fixed paths such as
// /Applications and that log, and count on finding no Foo.app and no earlier log lines there.
const fs::path fixtures = QRVN_FOO_APP_FIXTURES;

// Returned by value, so a test can change its own copy. The team identifier is what the signature
// is compared with: Foo-other-team.zip fails on it with teamMismatch. No command or file
// extensions are set, so placement has no extra actions unless a test adds them.
DownloadableApp fooApp() {
    DownloadableApp app;
    app.slug = "foo";
    app.displayName = "Foo";
    app.bundleName = "Foo.app";
    app.teamIdentifier = "ABCDE12345";
    return app;
}

// A work folder as an install has it, with one fixture download in it.
struct Install {
    explicit Install(const std::string& fixture) {
        steps.process = services.processRunner;
        steps.fs = services.fs;
        steps.defaultApps = std::make_shared<LiveDefaultAppSetting>(services.fs);
        steps.workFolder = makeTemporaryFolder("qrvn-download-");
        // Keeps only the fixture's extension, which unpack() goes by: "Foo-licence.dmg" becomes
        // "foo.dmg" in the work folder.
        download = steps.workFolder / ("foo" + fs::path(fixture).extension().string());
        fs::copy_file(fixtures / fixture, download);
    }
    ~Install() {
        // The error_code overload reports failure without a filesystem_error, which must not leave
        // a destructor.
        std::error_code ec;
        fs::remove_all(steps.workFolder, ec);
    }

    // An extension other than ".dmg" goes to the zip route. Tests pass their own app to look for a
    // different bundle name.
    UnpackOutcome unpack(const DownloadableApp& app = fooApp()) const {
        return download.extension() == ".dmg" ? steps.unpackDiskImage(download, app)
                                              : steps.unpackZipArchive(download, app);
    }

    const AppServices& services = AppServices::live();
    DownloadedAppSteps steps;
    fs::path download;
};

// Gives one string per hdiutil call, in call order, with the verb and its arguments separated by
// tabs.
std::vector<std::string> hdiutilLog() {
    std::vector<std::string> lines;
    std::string text = test::readTextFile("/var/simmac/hdiutil.log");
    // Each pass cuts at the next newline and restarts behind it: "a\nb\n" gives "a" for start 0,
    // "b" for start 2, and ends at start 4. Text after the last newline would be left out.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(DownloadedApp, AZipOfASignedNotarisedAppIsUnpackedCheckedAndPlaced) {
    Install install("Foo.zip");
    ASSERT_EQ(install.unpack(), UnpackOutcome::success);
    const auto bundle = install.steps.bundleCopy(fooApp());
    EXPECT_TRUE(fs::is_regular_file(bundle / "Contents/MacOS/Foo"));
    ASSERT_EQ(install.steps.verifySignature(bundle, fooApp()), std::nullopt);

    auto app = fooApp();
    app.defaultForExtensions = {"md", "markdown", "mdown", "mkd"};
    // The path is relative to the bundle, so it holds wherever the app is placed.
    app.command = DownloadableApp::Command{"foo", "Contents/Resources/bin/foo"};
    std::vector<std::string> events;
    const auto outcome =
        install.steps.placeApp(bundle, app,
                               {[&](const std::string& f) { events.push_back("installing " + f); },
                                [&](const std::string& p) { events.push_back("installed " + p); },
                                [&](DirectDownloadFailure) { events.push_back("actionFailed"); }});
    EXPECT_TRUE(outcome.installed);
    EXPECT_FALSE(outcome.actionsFailed) << "no Homebrew: no link, and no failure";
    // The first callback gets the target folder before the work, the second the full path of the
    // placed bundle. ElementsAre also rules out an actionFailed event.
    EXPECT_THAT(events, ElementsAre("installing /Applications", "installed /Applications/Foo.app"));
    EXPECT_TRUE(fs::is_regular_file("/Applications/Foo.app/Contents/Resources/bin/foo"));
    // Placement moves the bundle out of the work folder, so the old path is no longer valid
    // afterwards.
    EXPECT_FALSE(fs::exists(bundle));
    EXPECT_FALSE(fs::exists("/opt/homebrew/bin/foo"));

    // The extensions are not looked for themselves: the handler file names the Markdown content
    // type and the app's bundle identifier.
    const auto handlers = test::readTextFile(
        test::homeFolder() /
        "Library/Preferences/com.apple.LaunchServices/com.apple.launchservices.secure.plist");
    EXPECT_THAT(handlers, HasSubstr("<string>net.daringfireball.markdown</string>"));
    EXPECT_THAT(handlers, HasSubstr("<string>com.foo-maker.foo</string>"));
}

TEST(DownloadedApp, TamperedDownloadsFailTheirCheckAndStayOutOfApplications) {
    struct Case {
        std::string fixture;
        UnpackOutcome unpacked;
        // nullopt means that the check isn't reached, since unpacking has already failed for that
        // row.
        std::optional<DirectDownloadFailure> check;
    };
    const std::vector<Case> cases{
        {"Foo-other-team.zip", UnpackOutcome::success, DirectDownloadFailure::teamMismatch},
        {"Foo-unsigned.zip", UnpackOutcome::success, DirectDownloadFailure::signatureInvalid},
        {"Foo-changed.zip", UnpackOutcome::success, DirectDownloadFailure::signatureInvalid},
        {"Foo-not-notarized.zip", UnpackOutcome::success, DirectDownloadFailure::notNotarized},
        {"Foo-truncated.zip", UnpackOutcome::unpackFailed, std::nullopt},
        {"Foo-licence.dmg", UnpackOutcome::licencePrompt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        Install install(c.fixture);
        ASSERT_EQ(install.unpack(), c.unpacked);
        // Without a successful unpack there is no bundle copy to verify, so such rows end with
        // their unpack outcome.
        if (c.unpacked == UnpackOutcome::success) {
            EXPECT_EQ(install.steps.verifySignature(install.steps.bundleCopy(fooApp()), fooApp()),
                      c.check);
        }
        EXPECT_FALSE(fs::exists("/Applications/Foo.app"));
    }
    // The licence image was asked about, never attached.
    const auto log = hdiutilLog();
    // The log spans all six rows. The zip rows add nothing to it, which leaves one line, from the
    // licence image.
    ASSERT_EQ(log.size(), 1u);
    // rfind with position 0 tests for a prefix: it gives 0 if the line starts with "imageinfo" and
    // a tab, else npos.
    EXPECT_EQ(log.front().rfind("imageinfo\t", 0), 0u);
}

TEST(DownloadedApp, ADiskImageIsAttachedAtTheMountPointCopiedFromAndDetached) {
    Install install("Foo.dmg");
    ASSERT_EQ(install.unpack(), UnpackOutcome::success);
    const auto bundle = install.steps.bundleCopy(fooApp());
    EXPECT_EQ(install.steps.verifySignature(bundle, fooApp()), std::nullopt)
        << "the copy is the signed bundle";
    const auto mount = install.steps.mountPoint().string();
    const auto image = install.download.string();
    // The image is inspected before it is attached, which is how a licence prompt is found in
    // time. Detaching names the mount point, not the image file.
    EXPECT_THAT(hdiutilLog(),
                ElementsAre("imageinfo\t" + image,
                            "attach\t-nobrowse\t-readonly\t-noautoopen\t-noverify\t-mountpoint\t" +
                                mount + "\t" + image,
                            "detach\t" + mount));
    // The folder itself must outlive the detach, as is_empty throws for a path that doesn't exist.
    EXPECT_TRUE(fs::is_empty(mount)) << "nothing stays mounted";
    EXPECT_EQ(test::readTextFile("/var/simmac/disk-images"), "");
}

TEST(DownloadedApp, ABusyDiskImageIsDetachedByForce) {
    Install install("Foo-busy.dmg");
    ASSERT_EQ(install.unpack(), UnpackOutcome::success);
    const auto mount = install.steps.mountPoint().string();
    const auto log = hdiutilLog();
    // An assertion, because the lines below index into the log. The plain detach comes third and
    // the forced one fourth, so force is used only after the normal way has failed.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "detach\t" + mount);
    EXPECT_EQ(log[3], "detach\t-force\t" + mount);
    EXPECT_EQ(test::readTextFile("/var/simmac/disk-images"), "");
}

// The image holds Foo.app while Bar.app is wanted, so the failure shows up only once the image is
// attached. The detach must happen on this path too, or the image would stay mounted.
TEST(DownloadedApp, ADiskImageWithoutTheBundleFailsAndIsDetached) {
    Install install("Foo.dmg");
    auto app = fooApp();
    app.bundleName = "Bar.app";
    EXPECT_EQ(install.unpack(app), UnpackOutcome::unpackFailed);
    EXPECT_EQ(hdiutilLog().back(), "detach\t" + install.steps.mountPoint().string());
    EXPECT_EQ(test::readTextFile("/var/simmac/disk-images"), "");
}

// The bundle name has to match what the archive holds; another app found there is not accepted in
// its place.
TEST(DownloadedApp, AZipWhoseBundleHasAnotherNameFails) {
    Install install("Foo.zip");
    auto app = fooApp();
    app.bundleName = "Bar.app";
    EXPECT_EQ(install.unpack(app), UnpackOutcome::unpackFailed);
}

TEST(DownloadedApp, AnExistingAppIsNeverReplaced) {
    Install install("Foo.zip");
    ASSERT_EQ(install.unpack(), UnpackOutcome::success);
    // Planted after unpacking and before placement, with contents that would reveal an overwrite
    // or a merge.
    fs::create_directories("/Applications/Foo.app/Contents");
    test::writeTextFile("/Applications/Foo.app/Contents/Info.plist", "theirs");
    const auto bundle = install.steps.bundleCopy(fooApp());
    EXPECT_FALSE(install.steps.placeApp(bundle, fooApp(), {}).installed);
    EXPECT_EQ(test::readTextFile("/Applications/Foo.app/Contents/Info.plist"), "theirs");
    // A refused placement leaves the unpacked copy where it was.
    EXPECT_TRUE(fs::exists(bundle));
}

QRVN_SIMMAC_SCENARIO(DownloadedAppForStandardAccount, "standard-account");
TEST(DownloadedAppForStandardAccount, GoesIntoTheHomeApplicationsFolder) {
    Install install("Foo.zip");
    ASSERT_EQ(install.unpack(), UnpackOutcome::success);
    std::string folder;
    const auto outcome =
        install.steps.placeApp(install.steps.bundleCopy(fooApp()), fooApp(),
                               {[&](const std::string& f) { folder = f; }, nullptr, nullptr});
    EXPECT_TRUE(outcome.installed);
    // The announced folder is the one really used, not /Applications with a later change of mind.
    EXPECT_EQ(folder, (test::homeFolder() / "Applications").string());
    EXPECT_TRUE(fs::is_directory(test::homeFolder() / "Applications/Foo.app/Contents"));
}

QRVN_SIMMAC_SCENARIO(DownloadedAppWithHomebrew, "developer-mac");
TEST(DownloadedAppWithHomebrew, LinksItsCommandIntoHomebrewsFolderButNeverOverAnother) {
    Install install("Foo.zip");
    ASSERT_EQ(install.unpack(), UnpackOutcome::success);
    auto app = fooApp();
    app.command = DownloadableApp::Command{"foo", "Contents/Resources/bin/foo"};
    const auto outcome = install.steps.placeApp(install.steps.bundleCopy(app), app, {});
    // Installed, and no action failed.
    EXPECT_EQ(outcome, (DownloadedAppSteps::PlacementOutcome{true, false}));
    // The link leads to the placed app, not to the work folder, which is deleted when the Install
    // goes.
    EXPECT_EQ(fs::read_symlink("/opt/homebrew/bin/foo"),
              "/Applications/Foo.app/Contents/Resources/bin/foo");

    // A link whose target is missing: a check that follows links would take the name for free.
    fs::create_symlink("/nowhere/bar", "/opt/homebrew/bin/bar");
    // A name already taken counts as no failure, though the link stays as it was.
    EXPECT_TRUE(
        install.steps.linkCommand("bar", "Contents/Resources/bin/foo", "/Applications/Foo.app"));
    EXPECT_EQ(fs::read_symlink("/opt/homebrew/bin/bar"), "/nowhere/bar");
    // With no such file in the bundle the call reports failure and must not leave a dangling link.
    EXPECT_FALSE(install.steps.linkCommand("baz", "Contents/Resources/bin/missing",
                                           "/Applications/Foo.app"));
    // is_symlink looks at the link itself; exists would be false for a dangling one as well.
    EXPECT_FALSE(fs::is_symlink("/opt/homebrew/bin/baz"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
