// The free-apps catalogue's direct downloads against the simulated internet: the app-download
// remedy, run through the runner with the live services, reads each kind of update feed as its
// maker's service answers it, downloads what the feed names, checks the signing team and places
// the app under its bundle name; the tampered VLC is refused. Every download record of the
// catalogue is served at its address.

#include "SimMac.h"
#include "SimulatedInternet.h"
#include "fakes/StreamReading.h"

#include "downloads/FeedResolution.h"
#include "downloads/LiveDefaultAppSetting.h"
#include "editions/apps/Catalogue.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"
#include "services/LiveHTTPFetcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Event = SetupRemediationRunner::Event;
namespace fs = std::filesystem;

SetupRemediationRunner liveRunner() {
    const auto& live = AppServices::live();
    SetupRemediationRunner runner;
    runner.process = live.processRunner;
    runner.fs = live.fs;
    runner.http = live.http;
    runner.defaultApps = std::make_shared<LiveDefaultAppSetting>(live.fs);
    return runner;
}

// The catalogue's download records, by app slug.
std::optional<DownloadableApp> downloadRecord(const std::string& slug) {
    for (const auto& category : CatalogueCategory::all())
        for (const auto& entry : category.entries)
            if (const auto* app = entry.as<CatalogueApp>(); app && app->slug == slug)
                return app->download;
    return std::nullopt;
}

// The catalogue's download records and the engine's own desktop apps.
std::vector<DownloadableApp> allDownloadRecords() {
    std::vector<DownloadableApp> records{DownloadableApp::claudeDesktop(),
                                         DownloadableApp::chatGPTDesktop()};
    for (const auto& category : CatalogueCategory::all())
        for (const auto& entry : category.entries)
            if (const auto* app = entry.as<CatalogueApp>(); app && app->download)
                records.push_back(*app->download);
    return records;
}

struct Download {
    const char* slug;
    const char* feed;     // nullptr: a plain download
    const char* download; // the address the app comes from
    bool placed;
    const char* lastLine;
};

void PrintTo(const Download& c, std::ostream* out) {
    *out << c.slug;
}

// Runs the record's remedy and checks what it reports, what it fetched and what it placed.
void checkDownload(const Download& c) {
    const auto record = downloadRecord(c.slug);
    ASSERT_TRUE(record);
    test::SimulatedInternet internet;

    auto stream = liveRunner().run(SetupRemediation::downloadApp(*record), "");
    const auto events = test::readAll(stream, std::chrono::seconds(120));
    const auto lines = test::outputLines(events);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::completed(c.placed ? 0 : 1)) << ::testing::PrintToString(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.lastLine);

    // The feed, then the one download it names.
    std::vector<std::string> fetched;
    if (c.feed)
        fetched.push_back("GET " + std::string(c.feed) + " 200");
    fetched.push_back("GET " + std::string(c.download) + " 200");
    EXPECT_EQ(internet.requests(), fetched);

    const fs::path placed = fs::path("/Applications") / record->bundleName;
    EXPECT_EQ(fs::is_directory(placed), c.placed);
    if (c.placed) {
        const auto plist = test::readTextFile(placed / "Contents/Info.plist");
        EXPECT_NE(plist.find("<string>" + record->bundleIdentifier + "</string>"),
                  std::string::npos);
        const auto seal = test::readTextFile(placed / "Contents/_CodeSignature/simmac-seal");
        EXPECT_NE(seal.find("team=" + record->teamIdentifier + "\n"), std::string::npos);
    }
}

std::string slugName(const ::testing::TestParamInfo<Download>& info) {
    std::string name = info.param.slug;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

class CatalogueDownload : public ::testing::TestWithParam<Download> {};
QRVN_SIMMAC_SCENARIO(CatalogueDownload, "new-mac");

// One record of each feed kind, plain downloads, and the tampered VLC.
TEST_P(CatalogueDownload, TheRemedyResolvesChecksAndPlacesTheApp) {
    checkDownload(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, CatalogueDownload,
    ::testing::Values(
        // Sparkle: the current item of the appcast, not the beta nor the one for a newer macOS.
        Download{"iina", "https://www.iina.io/appcast.xml",
                 "https://dl-portal.iina.io/IINA.v1.4.1.dmg", true, "IINA is installed."},
        // The maker's SUFeedEntries list: the highest entry version, not the last entry.
        Download{"bbedit", "https://versioncheck.barebones.com/BBEdit.xml",
                 "https://s3.amazonaws.com/BBSW-download/BBEdit_15.5.3.dmg", true,
                 "BBEdit is installed."},
        // GitHub's latest release: the one asset with the record's suffix.
        Download{"tolaria", "https://api.github.com/repos/refactoringhq/tolaria/releases/latest",
                 "https://github.com/refactoringhq/tolaria/releases/download/v0.9.4/"
                 "Tolaria_0.9.4_macOS_Silicon.dmg",
                 true, "Tolaria is installed."},
        // A releases JSON: the current release, listed after an older one.
        Download{"claude", "https://downloads.claude.ai/releases/darwin/universal/RELEASES.json",
                 "https://downloads.claude.ai/releases/darwin/universal/1.0.1768/"
                 "Claude-8f2c61a.zip",
                 true, "Claude is installed."},
        // A listing of version folders: the highest version, the template filled in.
        Download{"libreoffice", "https://download.documentfoundation.org/libreoffice/stable/",
                 "https://download.documentfoundation.org/libreoffice/stable/25.8.3/mac/aarch64/"
                 "LibreOffice_25.8.3_MacOS_aarch64.dmg",
                 true, "LibreOffice is installed."},
        // electron-builder's YAML: the arm64 zip, resolved against the feed's folder.
        Download{"signal", "https://updates.signal.org/desktop/latest-mac.yml",
                 "https://updates.signal.org/desktop/signal-desktop-mac-arm64-7.82.0.zip", true,
                 "Signal is installed."},
        // Orion's appcast for macOS 15.
        Download{"orion", "https://cdn.kagi.com/updates/15_0/appcast.xml",
                 "https://cdn.kagi.com/updates/15_0/Orion-0.99.136.zip", true,
                 "Orion is installed."},
        // Plain downloads: an address with a query, and a file address.
        Download{"firefox", nullptr,
                 "https://download.mozilla.org/?product=firefox-latest-ssl&os=osx&lang=en-US", true,
                 "Firefox is installed."},
        Download{"brave", nullptr, "https://referrals.brave.com/latest/Brave-Browser-arm64.dmg",
                 true, "Brave is installed."},
        // VLC's appcast says "http"; the download, upgraded to https, is signed by another team.
        Download{"vlc", "https://update.videolan.org/vlc/sparkle/vlc-arm64.xml",
                 "https://get.videolan.org/vlc/3.0.21/macosx/vlc-3.0.21-arm64.dmg", false,
                 "The VLC download didn't pass its safety check, so it wasn't installed. (It was "
                 "signed by someone else.)"}),
    slugName);

// On macOS 26 Orion's record takes its feed for that version.
class CatalogueDownloadOnMacOS26 : public ::testing::TestWithParam<Download> {};
QRVN_SIMMAC_SCENARIO(CatalogueDownloadOnMacOS26, "macos-26");
TEST_P(CatalogueDownloadOnMacOS26, TheRemedyResolvesChecksAndPlacesTheApp) {
    checkDownload(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Feeds, CatalogueDownloadOnMacOS26,
                         ::testing::Values(Download{
                             "orion", "https://cdn.kagi.com/updates/26_0/appcast.xml",
                             "https://cdn.kagi.com/updates/26_0/Orion-1.0.1.zip", true,
                             "Orion is installed."}),
                         slugName);

// Every download record of the catalogue, and the engine's desktop apps, resolve (through the
// feed when there is one) to a served file that holds the bundle.
QRVN_SIMMAC_SCENARIO(CatalogueDownloads, "new-mac");
TEST(CatalogueDownloads, EveryRecordIsServedAtItsAddress) {
    test::SimulatedInternet internet;
    const auto records = allDownloadRecords();
    ASSERT_GE(records.size(), 30u);
    LiveHTTPFetcher http;
    for (const auto& record : records) {
        std::vector<std::string> addresses{record.downloadURL};
        for (const auto& [major, address] : record.downloadURLByMacOSMajor)
            addresses.push_back(address);
        for (auto address : addresses) {
            SCOPED_TRACE(record.slug + " " + address);
            if (record.feed) {
                const auto resolved =
                    resolveFeedDownload(http, address, *record.feed, record.fileKind, 15, 3);
                ASSERT_TRUE(resolved);
                address = *resolved;
            }
            // Over http, which serves the same files: each https fetch costs a handshake.
            ASSERT_EQ(address.rfind("https://", 0), 0u);
            URLRequest request;
            request.url = "http://" + address.substr(8);
            request.timeoutInterval = 20;
            const auto [body, response] = http.data(request);
            EXPECT_EQ(response.statusCode, 200);
            const std::string bytes(body.begin(), body.end());
            EXPECT_NE(bytes.find(record.bundleName + "/Contents/_CodeSignature/simmac-seal"),
                      std::string::npos);
        }
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
