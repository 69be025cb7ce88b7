// An app installed from its maker end to end in a simulated Mac: the live services, the
// stand-ins of ditto, hdiutil, codesign, spctl and xattr, and the simulated internet serving
// the Foo.app downloads (signed by team ABCDE12345, and tampered ones) from dl.foo-maker.test.

#include "RecordingProcessRunner.h"
#include "SimMac.h"
#include "SimulatedInternet.h"
#include "fakes/StreamReading.h"

#include "downloads/DirectDownloadInstaller.h"
#include "downloads/LiveDefaultAppSetting.h"
#include "fakes/ManualClock.h"
#include "services/AppServices.h"
#include "services/LiveHTTPFetcher.h"
#include "services/ProcessInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Event = DirectDownloadInstaller::Event;
using Failure = DirectDownloadInstaller::Failure;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using test::RecordingProcessRunner;

// The file's ending decides how the download is unpacked: "Foo-busy.dmg" becomes a disk image, and
// any other ending counts as a zip. The remaining fields describe a correctly signed app, so a
// test changes just what it is about.
DownloadableApp fooApp(const std::string& file = "Foo.zip") {
    DownloadableApp app;
    app.slug = "foo";
    app.displayName = "Foo";
    app.bundleName = "Foo.app";
    app.bundleIdentifier = "com.foo-maker.foo";
    app.downloadURL = "https://dl.foo-maker.test/" + file;
    app.teamIdentifier = "ABCDE12345";
    app.fileKind =
        file.ends_with(".dmg") ? DownloadableApp::FileKind::dmg : DownloadableApp::FileKind::zip;
    return app;
}

// One install of the live services against the simulated internet.
class DirectDownloadInMac : public ::testing::Test {
protected:
    // Puts together the installer with live services, the fixture's recorder and its work folder.
    // The recorder is taken at the time of the call, so a test that replaces it has to do so
    // before. A manual clock can be passed in to step through the waits.
    DirectDownloadInstaller installer(std::shared_ptr<Clock> clock = Clock::system()) const {
        const auto& live = AppServices::live();
        const auto version = ProcessInfo::operatingSystemVersion();
        DirectDownloadInstaller i;
        i.process = process;
        i.http = live.http;
        i.fs = live.fs;
        i.defaultApps = std::make_shared<LiveDefaultAppSetting>(live.fs);
        i.workFolder = workFolder;
        // Read from the simulated Mac, so the version rules see the scenario's system.
        i.macOSMajor = version.majorVersion;
        i.macOSMinor = version.minorVersion;
        i.notarizationRetryDelay = Seconds(3);
        i.clock = std::move(clock);
        return i;
    }

    // The events with the download's progress folded into its first report.
    std::vector<Event> install(const DownloadableApp& app) { return install(app, installer()); }
    // The number of progress reports depends on timing, so a run of them is folded into one fixed
    // event equal to kProgress. Reports of 100 and 200 bytes followed by a check become kProgress
    // and the check, with the 200 kept in lastProgress.
    std::vector<Event> install(const DownloadableApp& app, const DirectDownloadInstaller& with) {
        auto stream = with.install(app);
        std::vector<Event> events;
        for (auto& event : test::readAll(stream, std::chrono::seconds(120))) {
            if (const auto* progress = event.as<Event::Downloading>()) {
                // Copied before the event is overwritten below, because the pointer leads into
                // that same event.
                lastProgress = *progress;
                // Only neighbouring reports are folded. Progress that came after some other event
                // would show up as an entry of its own and fail the comparison.
                if (!events.empty() && events.back().as<Event::Downloading>())
                    continue;
                event = Event::downloading(0, std::nullopt);
            }
            events.push_back(event);
        }
        return events;
    }

    // The log has one call a line with its arguments separated by tabs. They become spaces so that
    // the expected calls can be written as plain command lines.
    static std::vector<std::string> hdiutilCalls() {
        std::vector<std::string> lines;
        std::istringstream log(test::readTextFile("/var/simmac/hdiutil.log"));
        for (std::string line; std::getline(log, line);) {
            std::replace(line.begin(), line.end(), '\t', ' ');
            lines.push_back(line);
        }
        return lines;
    }

    // A member, so the simulated internet is up before a test starts its first install and stays
    // up to its end.
    test::SimulatedInternet internet;
    // Passes the commands on to the live runner and keeps a record of them, so tests can ask
    // whether spctl ran.
    std::shared_ptr<RecordingProcessRunner> process =
        std::make_shared<RecordingProcessRunner>(AppServices::live().processRunner);
    // Known to the fixture as well as the installer, so that a test can check afterwards that the
    // folder is gone.
    fs::path workFolder = DirectDownloadInstaller::freshWorkFolder();
    fs::path home = test::homeFolder();
    // The real byte counts behind the folded progress event.
    Event::Downloading lastProgress;
};

// Has to stay equal to the event that install() puts in place of the progress reports.
const Event kProgress = Event::downloading(0, std::nullopt);

QRVN_SIMMAC_SCENARIO(DirectDownloadInMac, "new-mac");

// The expected events show the fixed order: download, checks, placing, done. The flag in the last
// one is false because no follow-up failed; the test with two failing follow-ups gets true.
TEST_F(DirectDownloadInMac, AZipAppIsDownloadedCheckedAndPlacedInApplications) {
    EXPECT_EQ(
        install(fooApp()),
        (std::vector<Event>{kProgress, Event::checking(), Event::installing("/Applications"),
                            Event::installed("/Applications/Foo.app"), Event::completed(false)}));
    // A missing total becomes -1, which no received count can equal, so this also demands that the
    // server's length was known.
    EXPECT_EQ(lastProgress.bytesReceived, lastProgress.totalBytes.value_or(-1));
    // Compared with the file that was served, so a download that stopped early can't pass even if
    // its two counts agree.
    EXPECT_EQ(lastProgress.bytesReceived,
              static_cast<std::int64_t>(fs::file_size(QRVN_FOO_APP_FIXTURES "/Foo.zip")));
    EXPECT_TRUE(fs::is_regular_file("/Applications/Foo.app/Contents/MacOS/Foo"));
    EXPECT_FALSE(fs::exists(workFolder));
    EXPECT_EQ(internet.requests(),
              (std::vector<std::string>{"GET https://dl.foo-maker.test/Foo.zip 200"}));
    EXPECT_TRUE(process->ran("/usr/sbin/spctl"));
}

// The image is examined first, then attached read-only inside the work folder, and detached before
// that folder is deleted. A folder with a volume still mounted in it could not be removed.
TEST_F(DirectDownloadInMac, ADiskImageIsAttachedCopiedFromAndDetached) {
    EXPECT_EQ(install(fooApp("Foo.dmg")).back(), Event::completed(false));
    EXPECT_TRUE(fs::is_regular_file("/Applications/Foo.app/Contents/MacOS/Foo"));
    const auto mount = (workFolder / "mount").string();
    // The saved file is named after the app's slug and not after the address: Foo.dmg is
    // requested, foo.dmg is written.
    const auto image = (workFolder / "foo.dmg").string();
    EXPECT_EQ(hdiutilCalls(), (std::vector<std::string>{
                                  "imageinfo " + image,
                                  "attach -nobrowse -readonly -noautoopen -noverify -mountpoint " +
                                      mount + " " + image,
                                  "detach " + mount,
                              }));
    EXPECT_FALSE(fs::exists(workFolder));
}

TEST_F(DirectDownloadInMac, ADetachThatFailsIsForced) {
    EXPECT_EQ(install(fooApp("Foo-busy.dmg")).back(), Event::completed(false));
    const auto mount = (workFolder / "mount").string();
    const auto calls = hdiutilCalls();
    // The next statement steps back two entries from the end, so there have to be two.
    ASSERT_GE(calls.size(), 2u);
    // The plain detach comes first and the forced one only after it has failed.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"detach " + mount, "detach -force " + mount}));
    // The simulated Mac's list of attached images has to be empty, which shows that the forced
    // detach took effect.
    EXPECT_EQ(test::readTextFile("/var/simmac/disk-images"), "");
}

// The licence is found through imageinfo alone. Attaching such an image would stop at a question
// that nobody is there to answer, so the install ends before the attach and before any checks.
TEST_F(DirectDownloadInMac, ADiskImageAskingForALicenceIsNeverAttached) {
    EXPECT_EQ(install(fooApp("Foo-licence.dmg")),
              (std::vector<Event>{kProgress, Event::failed(Failure::licencePrompt)}));
    EXPECT_EQ(hdiutilCalls(),
              (std::vector<std::string>{"imageinfo " + (workFolder / "foo.dmg").string()}));
    EXPECT_FALSE(fs::exists("/Applications/Foo.app"));
    EXPECT_FALSE(fs::exists(workFolder));
}

// The home Applications folder counts as well as the shared one, and a bare bundle folder is
// enough to count as installed. The decision comes before any request, so nothing is downloaded or
// replaced.
TEST_F(DirectDownloadInMac, AnAppAlreadyInTheHomeApplicationsFolderIsLeftAlone) {
    fs::create_directories(home / "Applications/Foo.app/Contents");
    EXPECT_EQ(install(fooApp()),
              (std::vector<Event>{Event::alreadyInstalled((home / "Applications/Foo.app").string()),
                                  Event::completed(false)}));
    EXPECT_TRUE(internet.requests().empty());
    EXPECT_FALSE(fs::exists(workFolder));
}

// Each bad download ends in the failure for its own cause, and in none of the five does the run
// get as far as spctl.
TEST_F(DirectDownloadInMac, TamperedDownloadsAreRefusedAndNothingIsPlaced) {
    struct Case {
        const char* file;
        Failure failure;
        bool assessed; // whether spctl ran
    };
    const std::vector<Case> cases{
        {"Foo-other-team.zip", Failure::teamMismatch, false},
        {"Foo-unsigned.zip", Failure::signatureInvalid, false},
        {"Foo-changed.zip", Failure::signatureInvalid, false},
        {"Foo-not-notarized.zip", Failure::notNotarized, false}, // the requirement fails first
        {"Foo-truncated.zip", Failure::unpackFailed, false},
    };
    for (const auto& c : cases) {
        // A new recorder for each case, so that the question about spctl covers this install
        // alone. It has to be in place before install() builds its installer.
        process = std::make_shared<RecordingProcessRunner>(AppServices::live().processRunner);
        std::vector<Event> expected{kProgress, Event::checking(), Event::failed(c.failure)};
        // Unpacking comes before the checks, so a truncated file never reports them: progress,
        // checking, failed shrinks to progress, failed.
        if (c.failure == Failure::unpackFailed) // never checked
            expected.erase(expected.begin() + 1);
        EXPECT_EQ(install(fooApp(c.file)), expected) << c.file;
        EXPECT_EQ(process->ran("/usr/sbin/spctl"), c.assessed) << c.file;
        EXPECT_FALSE(fs::exists("/Applications/Foo.app")) << c.file;
        EXPECT_FALSE(fs::exists(home / "Applications/Foo.app")) << c.file;
        EXPECT_FALSE(fs::exists(workFolder)) << c.file;
    }
}

// The same download as in the table, refused for the same reason but by another check: with this
// flag spctl goes first, so it is the one that says no.
TEST_F(DirectDownloadInMac, AnAppThatAssessesFirstIsRefusedBySpctl) {
    auto app = fooApp("Foo-not-notarized.zip");
    app.assessesBeforeRequirement = true;
    EXPECT_EQ(install(app).back(), Event::failed(Failure::notNotarized));
    const auto lines = process->commandLines();
    ASSERT_FALSE(lines.empty());
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the line. Being the last command also means that nothing ran after the refusal.
    EXPECT_EQ(lines.back().rfind("/usr/sbin/spctl --assess --type execute ", 0), 0u);
}

// The manual clock makes the wait exact: after 2.9 seconds there is still one request, and the
// next 0.1 makes the 3.0 at which the second goes out. A second 500 ends the install.
TEST_F(DirectDownloadInMac, A500IsTriedTwice3SecondsApartThenFails) {
    internet.control("dl.foo-maker.test/Foo.zip", "status 500");
    auto clock = std::make_shared<test::ManualClock>();
    auto app = fooApp();
    app.retriesDroppedDownload = true;
    // The installer is called directly because the helper reads the stream to its end, which can't
    // come while the clock stands still.
    auto stream = installer(clock).install(app);
    // Waits until the installer is really asleep. Moving the clock before that would leave the
    // sleeper three seconds from a later start.
    ASSERT_TRUE(clock->waitForSleeperDueIn(3.0));
    EXPECT_EQ(internet.requests().size(), 1u);
    clock->advance(2.9);
    EXPECT_EQ(internet.requests().size(), 1u);
    clock->advance(0.1);
    EXPECT_EQ(test::readAll(stream, std::chrono::seconds(120)),
              (std::vector<Event>{Event::failed(Failure::downloadFailed)}));
    EXPECT_EQ(internet.requests(),
              (std::vector<std::string>{"GET https://dl.foo-maker.test/Foo.zip 500",
                                        "GET https://dl.foo-maker.test/Foo.zip 500"}));
    EXPECT_FALSE(fs::exists(workFolder));
}

// The clock is never moved, so the stop request is what ends the wait. The result is a cancel and
// not a failed download, although the first try had failed, and no second request is sent.
TEST_F(DirectDownloadInMac, CancellingDuringTheRetryWaitEndsCanceled) {
    internet.control("dl.foo-maker.test/Foo.zip", "dropped");
    auto clock = std::make_shared<test::ManualClock>();
    auto app = fooApp();
    app.retriesDroppedDownload = true;
    std::stop_source caller;
    auto stream = installer(clock).install(app, caller.get_token());
    ASSERT_TRUE(clock->waitForSleeperDueIn(3.0));
    caller.request_stop();
    EXPECT_EQ(test::readAll(stream, std::chrono::seconds(120)),
              (std::vector<Event>{Event::canceled()}));
    EXPECT_EQ(internet.requests().size(), 1u);
    EXPECT_FALSE(fs::exists(workFolder));
}

// The 302 is in the log and no request follows it, so the plain address was refused before
// anything was sent to it.
TEST_F(DirectDownloadInMac, ARedirectToPlainHTTPIsNotFollowed) {
    internet.control("dl.foo-maker.test/Foo.zip", "redirect http://dl.foo-maker.test/Foo.dmg");
    EXPECT_EQ(install(fooApp()), (std::vector<Event>{Event::failed(Failure::downloadFailed)}));
    EXPECT_EQ(internet.requests(),
              (std::vector<std::string>{"GET https://dl.foo-maker.test/Foo.zip 302"}));
}

// Differs from the redirect case in that the app's own address is plain, so not even a first
// request goes out.
TEST_F(DirectDownloadInMac, APlainHTTPAddressIsNeverAskedFor) {
    auto app = fooApp();
    app.downloadURL = "http://dl.foo-maker.test/Foo.zip";
    EXPECT_EQ(install(app), (std::vector<Event>{Event::failed(Failure::downloadFailed)}));
    EXPECT_TRUE(internet.requests().empty());
    EXPECT_FALSE(fs::exists(workFolder));
}

TEST_F(DirectDownloadInMac, ADownloadThatDripsOrNeverEndsFailsWithinItsBoundsAsADownloadFailure) {
    // The fetcher's minimum rate over a window of 2 s instead of 60, and a maximum of 4 MiB
    // instead of 2 GiB, so that each case takes seconds.
    auto with = installer();
    // The other limits keep their defaults. At one byte every half second about 4 bytes arrive in
    // the window of 2 seconds, where 1000 bytes a second would need about 2000, so the rate rule
    // stops the drip. The idle limit would not, as each byte starts it again.
    with.http = std::make_shared<LiveHTTPFetcher>(
        Clock::system(), LiveHTTPFetcher::Limits{.downloadMinimumBytesPerSecond = 1000,
                                                 .downloadRateWindow = Seconds(2)});
    // 4 << 20 is 4,194,304 bytes. It ends the body that announces no length and never stops, which
    // the rate rule would let through while it arrives fast enough.
    with.maximumDownloadBytes = 4 << 20;
    struct Case {
        const char* name;
        const char* rule;
    } cases[] = {
        {"a byte every half second, never idle for the idle limit", "dripping 500"},
        {"a body without a length and without end", "endless"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the previous case's rule, so that just this one applies to the address.
        internet.clearControls();
        internet.control("dl.foo-maker.test/Foo.zip", c.rule);
        const auto start = std::chrono::steady_clock::now();
        const auto events = install(fooApp(), with);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), Event::failed(Failure::downloadFailed));
        EXPECT_LE(events.size(), 2u) << "at most the progress before";
        // Well before the idle limit, which neither server ever reaches, and the server's own end.
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::duration<double>(DirectDownloadInstaller::downloadIdleSeconds));
        // Progress must never report more than the maximum, so the limit has to act before the
        // extra bytes are counted.
        EXPECT_LE(lastProgress.bytesReceived, with.maximumDownloadBytes);
        EXPECT_FALSE(fs::exists(workFolder));
    }
}

// An appcast on updates.foo-maker.test whose newest item names `download`.
std::string appcast(const std::string& download) {
    // The newest item stands second, so a reader that takes the first one would ask for
    // Foo-1.1.zip and be caught by the request log. The address goes into the XML as it is, so it
    // may not hold characters that XML would need escaped. The length of 1 is not the real size,
    // and the install succeeds all the same.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Foo</title>
<item><title>1.1.0</title><sparkle:version>110</sparkle:version>
<enclosure url="https://dl.foo-maker.test/Foo-1.1.zip" sparkle:version="110" length="1"/></item>
<item><title>1.2.0</title><sparkle:version>120</sparkle:version>
<enclosure url=")" +
           download + R"(" sparkle:version="120" length="1"/></item>
</channel></rss>
)";
}

// With a feed, the download address is the feed's, and the app's own address comes out of what the
// feed says. The download host limits where that may lead.
DownloadableApp fooAppBehindAFeed() {
    auto app = fooApp();
    app.downloadURL = "https://updates.foo-maker.test/appcast.xml";
    DownloadableApp::Feed feed;
    feed.kind = DownloadableApp::Feed::Kind::sparkle();
    feed.downloadHost = "dl.foo-maker.test";
    app.feed = feed;
    return app;
}

// The two requests in this order show that the feed was read first and that the item with version
// 120 was chosen.
TEST_F(DirectDownloadInMac, TheFeedNamesTheDownload) {
    internet.serve("updates.foo-maker.test", "/appcast.xml",
                   appcast("https://dl.foo-maker.test/Foo.zip"));
    EXPECT_EQ(install(fooAppBehindAFeed()).back(), Event::completed(false));
    EXPECT_TRUE(fs::is_regular_file("/Applications/Foo.app/Contents/MacOS/Foo"));
    EXPECT_EQ(internet.requests(),
              (std::vector<std::string>{"GET https://updates.foo-maker.test/appcast.xml 200",
                                        "GET https://dl.foo-maker.test/Foo.zip 200"}));
}

// Runs the same install through each kind of feed, which differ only in how the address of the
// download is found.
TEST_F(DirectDownloadInMac, FooInstallsBehindAFeedOfEachKind) {
    using Kind = DownloadableApp::Feed::Kind;
    // The version folders' newest download lies beside the listing.
    internet.serve("updates.foo-maker.test", "/foo/releases/1.10/Foo-1.10.zip",
                   test::readTextFile(QRVN_FOO_APP_FIXTURES "/Foo.zip"));
    struct Case {
        const char* feed; // on https://updates.foo-maker.test/foo/
        Kind kind;
        const char* download;
    };
    const std::vector<Case> cases{
        {"appcast.xml", Kind::sparkle(), "https://dl.foo-maker.test/Foo.zip"},
        {"foo.plist", Kind::barebonesPlist(), "https://dl.foo-maker.test/Foo.dmg"},
        {"latest-mac.yml", Kind::electronYAML("Foo"), "https://dl.foo-maker.test/Foo.dmg"},
        {"latest-release.json", Kind::githubLatestRelease(".dmg"),
         "https://dl.foo-maker.test/Foo.dmg"},
        {"releases.json", Kind::releasesJSON(), "https://dl.foo-maker.test/Foo.zip"},
        {"releases/", Kind::versionFolders("Foo-{v}.zip"),
         "https://updates.foo-maker.test/foo/releases/1.10/Foo-1.10.zip"},
    };
    std::size_t logged = 0;
    for (const auto& c : cases) {
        auto app = fooAppBehindAFeed();
        app.downloadURL = std::string("https://updates.foo-maker.test/foo/") + c.feed;
        app.feed->kind = c.kind;
        // The host limit is taken off because the version folders keep their download on the
        // feed's own host and not on the download host.
        app.feed->downloadHost.reset();
        // The feed's address says nothing about the file behind it, so the kind has to be set from
        // the download that is expected.
        app.fileKind = std::string(c.download).ends_with(".dmg") ? DownloadableApp::FileKind::dmg
                                                                 : DownloadableApp::FileKind::zip;
        EXPECT_EQ(install(app).back(), Event::completed(false)) << c.feed;
        EXPECT_TRUE(fs::is_regular_file("/Applications/Foo.app/Contents/MacOS/Foo")) << c.feed;
        const auto requests = internet.requests();
        // The log keeps growing over the loop, so just the part since the last case is compared:
        // the first case looks at entries 0 and 1, the second starts at entry 2.
        EXPECT_EQ(
            std::vector<std::string>(requests.begin() + static_cast<long>(logged), requests.end()),
            (std::vector<std::string>{"GET " + app.downloadURL + " 200",
                                      std::string("GET ") + c.download + " 200"}))
            << c.feed;
        logged = requests.size();
        // Without this the next case would find the app already installed and ask for nothing.
        fs::remove_all("/Applications/Foo.app");
    }
}

// Covers a feed that can't be fetched and feeds that name an address the installer may not use.
// Both end as a feed failure with no progress before it, since no download was started.
TEST_F(DirectDownloadInMac, AFeedThatCannotBeUsedFailsAsFeedFailed) {
    struct Case {
        const char* name;
        std::string download; // named by the appcast
        const char* rule;     // for the appcast
    };
    const std::vector<Case> cases{
        {"404", "https://dl.foo-maker.test/Foo.zip", "status 404"},
        {"another host", "https://elsewhere.foo-maker.test/Foo.zip", nullptr},
        {"plain http", "http://dl.foo-maker.test/Foo.zip", nullptr},
        {"redirect to http", "https://dl.foo-maker.test/Foo.zip",
         "redirect http://updates.foo-maker.test/appcast.xml"},
    };
    int served = 0;
    for (const auto& c : cases) {
        // Each case has a path of its own, /appcast-1.xml and so on, so a rule set for one feed
        // can't reach the next.
        const std::string path = "/appcast-" + std::to_string(++served) + ".xml";
        internet.serve("updates.foo-maker.test", path, appcast(c.download));
        // A null rule leaves the feed answering normally, which the cases about the named address
        // need.
        if (c.rule)
            internet.control("updates.foo-maker.test" + path, c.rule);
        auto app = fooAppBehindAFeed();
        app.downloadURL = "https://updates.foo-maker.test" + path;
        EXPECT_EQ(install(app), (std::vector<Event>{Event::failed(Failure::feedFailed)})) << c.name;
    }
    // Only the feeds were asked for, each once.
    const auto requests = internet.requests();
    // One request for each case means that no failed feed was retried and the redirect was not
    // followed. The count would also show a request to the host that isn't allowed.
    EXPECT_EQ(requests.size(), cases.size());
    for (const auto& line : requests)
        EXPECT_EQ(line.find("dl.foo-maker.test"), std::string::npos) << line;
    EXPECT_FALSE(fs::exists(workFolder));
}

// The alias below gives these tests a suite name of their own, and with it another simulated Mac,
// while the fixture stays the same class.
QRVN_SIMMAC_SCENARIO(DirectDownloadForAStandardAccount, "standard-account");
using DirectDownloadForAStandardAccount = DirectDownloadInMac;

// This account gets its own Applications folder instead of the shared one. The events are the same
// as for the shared folder, and both the installing and the installed event name the place
// actually used.
TEST_F(DirectDownloadForAStandardAccount, TheAppGoesIntoTheHomeApplicationsFolder) {
    const auto folder = (home / "Applications").string();
    EXPECT_EQ(install(fooApp()),
              (std::vector<Event>{kProgress, Event::checking(), Event::installing(folder),
                                  Event::installed(folder + "/Foo.app"), Event::completed(false)}));
    EXPECT_TRUE(fs::is_regular_file(home / "Applications/Foo.app/Contents/MacOS/Foo"));
    EXPECT_FALSE(fs::exists("/Applications/Foo.app"));
}

QRVN_SIMMAC_SCENARIO(DirectDownloadWithHomebrew, "developer-mac");
using DirectDownloadWithHomebrew = DirectDownloadInMac;

// Both follow-ups run after the app is in place. The false in the last event covers setting the
// default app as well, which has no check of its own here. The link holds the absolute path into
// the installed app.
TEST_F(DirectDownloadWithHomebrew, FollowUpsSetTheDefaultAppAndLinkTheCommand) {
    auto app = fooApp();
    app.defaultForExtensions = {"md", "markdown"};
    app.command = DownloadableApp::Command{"foo", "Contents/Resources/bin/foo"};
    EXPECT_EQ(install(app).back(), Event::completed(false));
    EXPECT_EQ(fs::read_symlink("/opt/homebrew/bin/foo"),
              "/Applications/Foo.app/Contents/Resources/bin/foo");
}

// The first follow-up's failure does not keep the second from being tried: each reports its own
// failure, in this order. The last event then carries true, and the app stays, since it was
// installed before either of them.
TEST_F(DirectDownloadWithHomebrew, BothFollowUpsFailingLeaveTheAppInstalled) {
    auto app = fooApp();
    app.defaultForExtensions = {"qrvn-undeclared"};
    app.command = DownloadableApp::Command{"foo", "Contents/Resources/bin/missing"};
    const auto events = install(app);
    // Guards the step back of four entries below.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(std::vector<Event>(events.end() - 4, events.end()),
              (std::vector<Event>{Event::installed("/Applications/Foo.app"),
                                  Event::actionFailed(Failure::defaultAppFailed),
                                  Event::actionFailed(Failure::commandLinkFailed),
                                  Event::completed(true)}));
    EXPECT_TRUE(fs::is_regular_file("/Applications/Foo.app/Contents/MacOS/Foo"));
    // symlink_status looks at the link itself. A plain exists() follows it and would say false for
    // a link to the missing program, so a dangling link would go unnoticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status("/opt/homebrew/bin/foo")));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
