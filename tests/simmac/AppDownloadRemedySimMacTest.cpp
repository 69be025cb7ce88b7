// The app-download remedy through the runner's `run`, with the live services, in a simulated Mac:
// the Foo.app downloads of dl.foo-maker.test and the maker's editor app at its latest-release
// address on github.com.

#include "SimMac.h"
#include "SimulatedInternet.h"
#include "fakes/StreamReading.h"

#include "downloads/LiveDefaultAppSetting.h"
#include "runner/PostInstallChecker.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"
#include "services/DefaultAddresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Event = SetupRemediationRunner::Event;
namespace fs = std::filesystem;

// Leaves pellumHandoff unset. A test that expects a record sets it on its own copy before the run.
SetupRemediationRunner liveRunner() {
    const auto& live = AppServices::live();
    SetupRemediationRunner runner;
    runner.process = live.processRunner;
    runner.fs = live.fs;
    runner.http = live.http;
    runner.defaultApps = std::make_shared<LiveDefaultAppSetting>(live.fs);
    return runner;
}

// Takes nothing from the runner, so its answer rests on what is on the Mac's disk and not on what
// the run reported.
PostInstallChecker liveChecker() {
    return PostInstallChecker{ShellRunner{AppServices::live().processRunner},
                              AppServices::live().fs};
}

// Collects the whole stream, with a limit of 120 seconds. The empty second argument is the reason
// given for privileged actions.
std::vector<Event> run(const SetupRemediationRunner& runner, const DownloadableApp& app) {
    auto stream = runner.run(SetupRemediation::downloadApp(app), "");
    return test::readAll(stream, std::chrono::seconds(120));
}

// The tests look for this bundle name on disk and this display name in the output lines, so a
// change to either must be made there too.
DownloadableApp fooApp() {
    DownloadableApp app;
    app.slug = "foo";
    app.displayName = "Foo";
    app.bundleName = "Foo.app";
    app.bundleIdentifier = "com.foo-maker.foo";
    app.downloadURL = "https://dl.foo-maker.test/Foo.zip";
    app.teamIdentifier = "ABCDE12345";
    app.fileKind = DownloadableApp::FileKind::zip;
    return app;
}

// Fixed values make two calls return equal records, which lets a test give one to the runner and
// compare the written file with another.
PellumHandoff handoffRecord() {
    PellumHandoff record;
    record.installSource = "qrvn-free";
    record.setupAppVersion = "2.4 (311)";
    record.experience = "skipped";
    record.workplace = "not-asked";
    record.runContext = "production";
    record.runID = "0b6c3c8e-96b4-4a8e-9d0f-1f2a3b4c5d6e";
    record.sessionID = "7d1e2f30-4a5b-4c6d-8e7f-8091a2b3c4d5";
    return record;
}

QRVN_SIMMAC_SCENARIO(AppDownloadRemedyInMac, "new-mac");

TEST(AppDownloadRemedyInMac, TheFixtureAppInstallsAndThePostInstallCheckFindsIt) {
    // Must exist before the run starts and stay alive until it ends, as the download is answered
    // by it.
    test::SimulatedInternet internet;
    const auto remedy = SetupRemediation::downloadApp(fooApp());
    const auto events = run(liveRunner(), fooApp());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::completed(0));
    const auto lines = test::outputLines(events);
    // At least two lines are needed for the first and last to be different ones. What comes
    // between them is left open.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "Downloading Foo…");
    EXPECT_EQ(lines.back(), "Foo is installed.");
    EXPECT_EQ(liveChecker().check(remedy.postInstallCheck()), std::nullopt);
    EXPECT_TRUE(fs::is_regular_file("/Applications/Foo.app/Contents/MacOS/Foo"));
}

TEST(AppDownloadRemedyInMac, TheEditorAppLandsFromItsMakerAndFindsItsRecord) {
    test::SimulatedInternet internet;
    auto runner = liveRunner();
    runner.pellumHandoff = handoffRecord();
    const auto& editor = DownloadableApp::pellum();
    const auto events = run(runner, editor);
    // Guards the step back from the end below, which would be undefined with fewer than two
    // events.
    ASSERT_GE(events.size(), 2u);
    // The flag must come immediately before the completion: a reader that stops at the completed
    // event would miss anything sent after it.
    EXPECT_EQ(std::vector<Event>(events.end() - 2, events.end()),
              (std::vector<Event>{Event::completionFlag("pellum_handoff_written", true),
                                  Event::completed(0)}))
        << ::testing::PrintToString(test::outputLines(events));
    // The whole list is compared, so a retry or a second address would fail here as well as a
    // wrong one.
    EXPECT_EQ(internet.requests(),
              (std::vector<std::string>{"GET " + DefaultAddresses::shared().pellumLatestDownload +
                                        " 200"}));
    EXPECT_EQ(liveChecker().check(SetupRemediation::downloadApp(editor).postInstallCheck()),
              std::nullopt);

    const fs::path record =
        test::homeFolder() / "Library/Application Support/Pellum/setup-handoff.json";
    // Comparing the text pins the exact bytes written, and decoding it shows that a reader gets
    // back the same seven values.
    EXPECT_EQ(test::readTextFile(record), *handoffRecord().encoded());
    EXPECT_EQ(PellumHandoff::decode(test::readTextFile(record)), handoffRecord());
    struct stat info {};
    ASSERT_EQ(::stat(record.c_str(), &info), 0);
    // The mask 07777 also covers the set-user, set-group and sticky bits, so the mode must be
    // exactly read and write for the owner.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // Nothing else was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(record.parent_path()), fs::directory_iterator{}),
              1);
}

// Needs a Mac on which the test before it has not run: that one leaves both the app and the record
// behind, and here neither may exist at the start.
TEST(AppDownloadRemedyInMac, TheEditorAppAlreadyThereWritesNoRecord) {
    test::SimulatedInternet internet;
    // A bundle folder with an empty Contents is enough to count as installed.
    fs::create_directories("/Applications/Pellum.app/Contents");
    auto runner = liveRunner();
    runner.pellumHandoff = handoffRecord();
    const auto events = run(runner, DownloadableApp::pellum());
    // An app that is already there still completes with 0. The false flag is what tells this run
    // from one that installed the app and wrote the record.
    EXPECT_EQ(events, (std::vector<Event>{
                          Event::output("Downloading Pellum…"),
                          Event::output("Pellum is already installed at /Applications/"
                                        "Pellum.app, so it was left as it is."),
                          Event::completionFlag("pellum_handoff_written", false),
                          Event::completed(0),
                      }));
    EXPECT_TRUE(internet.requests().empty());
    // Not even the record's folder may be created, although the runner was given a record to
    // write.
    EXPECT_FALSE(fs::exists(test::homeFolder() / "Library/Application Support/Pellum"));
}

QRVN_SIMMAC_SCENARIO(AppDownloadRemedyForAStandardAccount, "standard-account");

TEST(AppDownloadRemedyForAStandardAccount, TheAppGoesIntoTheHomeApplicationsFolder) {
    test::SimulatedInternet internet;
    const auto events = run(liveRunner(), fooApp());
    // The folder is built from the simulated home, so the output line has to show the full path
    // and not a short form with a tilde.
    const auto folder = (test::homeFolder() / "Applications").string();
    const auto lines = test::outputLines(events);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Putting Foo in " + folder + "…"), lines.end())
        << ::testing::PrintToString(lines);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_EQ(liveChecker().check(SetupRemediation::downloadApp(fooApp()).postInstallCheck()),
              std::nullopt);
    // The post-install check passes for the copy in the home folder, so this line is what shows
    // that no second copy went into the shared folder.
    EXPECT_FALSE(fs::exists("/Applications/Foo.app"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
