// The free-apps catalogue against simulated Macs: the live prober finds the catalogue apps on
// disk, and the rows follow the Mac's macOS version and Homebrew.

#include "SimMac.h"

#include "editions/apps/AppsSetupProber.h"
#include "model/FoundationDiagnoses.h"
#include "probing/FoundationProber.h"
#include "services/AppServices.h"
#include "services/LiveProcessRunner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

QRVN_SIMMAC_SCENARIO(FreeAppsOnAppsMac, "apps-mac");
TEST(FreeAppsOnAppsMac, ProberFindsTheCatalogueAppsAndKeepsTheFoundationResults) {
    const auto& services = AppServices::live();
    const ShellRunner shell{services.processRunner};
    const auto apps = AppsSetupProber().probe(shell, services.fs);
    EXPECT_EQ(apps.catalogueInstalled,
              (std::set<std::string>{"firefox", "vlc", "bartender", "claude", "yt-dlp"}));
    EXPECT_FALSE(apps.knowledgebaseExists);

    auto foundation = FoundationProber().probe(shell, services.fs);
    // The foundation probe leaves this set empty. Copying the apps result into it lets the single
    // comparison below cover the remaining fields.
    EXPECT_TRUE(foundation.catalogueInstalled.empty());
    foundation.catalogueInstalled = apps.catalogueInstalled;
    EXPECT_EQ(apps, foundation) << "only the installed catalogue apps differ";
}

TEST(FreeAppsOnAppsMac, RowsOfferHomebrewAndShowWhatIsThere) {
    const auto& services = AppServices::live();
    const auto profile = test::liveSystemProfile();
    const auto bundle = AppsSetupProber().probe(ShellRunner{services.processRunner}, services.fs);
    // Asserted before rows are built, since they depend on it and their expectations hold for a
    // working Homebrew.
    const auto homebrew = homebrewAvailability(homebrewState(profile, bundle));
    ASSERT_EQ(homebrew, HomebrewAvailability::working);

    // Fixes the inputs taken from this Mac, so that only the category varies between calls.
    const auto rows = [&](const CatalogueCategory& category) {
        return category.rows(PricePreference::skipped, profile.macosVersion.majorVersion,
                             profile.macosVersion.minorVersion, homebrew, bundle.catalogueInstalled,
                             bundle.knowledgebaseExists);
    };
    const auto media = rows(CatalogueCategory::media());
    ASSERT_FALSE(media.empty());
    EXPECT_EQ(media.front().slug, "vlc");
    EXPECT_EQ(media.front().remediationID, "brew:vlc");
    // The row stays in the list with its remediation ID, but has nothing left to offer.
    EXPECT_FALSE(media.front().remediation) << "VLC is in ~/Applications";

    const auto notes = rows(CatalogueCategory::notes());
    ASSERT_FALSE(notes.empty());
    // With Claude installed and no knowledgebase found, the row moves on to offering the example.
    EXPECT_EQ(notes.front().remediationID, "example:knowledgebase") << "Claude is there";
    EXPECT_TRUE(notes.front().remediation);
}

// Homebrew's stand-in knows every package of the catalogue, and what it installs is what the
// installed-apps probe looks for.
QRVN_SIMMAC_SCENARIO(FreeAppsThroughHomebrew, "homebrew-mac");
TEST(FreeAppsThroughHomebrew, KnowsEveryCataloguePackageWithItsBundleOrCommand) {
    LiveProcessRunner runner;
    const auto brew = [&](const std::vector<std::string>& arguments) {
        return runner.run("/opt/homebrew/bin/brew", arguments, std::nullopt);
    };
    int packages = 0;
    for (const auto& category : CatalogueCategory::all()) {
        for (const auto& entry : category.entries) {
            const auto* app = entry.as<CatalogueApp>();
            // Entries of another type give a null pointer, and apps without a Homebrew package
            // have nothing to ask brew about.
            if (!app || !app->brew)
                continue;
            ++packages;
            const auto& package = *app->brew;
            SCOPED_TRACE(package.token);
            // The "--" ends the options, so the token is read as a name whatever it starts with.
            const auto info = brew({"info", "--json=v2", "--", package.token});
            ASSERT_EQ(info.exitCode, 0) << info.standardError;
            if (package.kind == BrewPackage::Kind::cask) {
                // Guards the [0] below, and holds casks to exactly one bundle name.
                ASSERT_EQ(package.bundleNames.size(), 1u);
                // The raw strings join to the JSON text around the name: for a bundle Foo.app it
                // is {"app":["Foo.app"]}.
                EXPECT_NE(
                    info.standardOutput.find(R"({"app":[")" + package.bundleNames[0] + R"("]})"),
                    std::string::npos)
                    << info.standardOutput;
            } else {
                EXPECT_NE(info.standardOutput.find(R"("formulae": [{"name":")" + package.token),
                          std::string::npos)
                    << info.standardOutput;
            }
        }
    }
    // Shows that the loop didn't pass by skipping entries. Adding or removing a Homebrew package
    // in the catalogue means changing this number.
    EXPECT_EQ(packages, 48);

    // Brew tokens can differ from catalogue slugs: "handbrake-app" is detected as "handbrake"
    // below, and "readdle-spark" as "spark".
    for (const auto& token : {"handbrake-app", "hiddenbar", "readdle-spark"})
        EXPECT_EQ(brew({"install", "--cask", token}).exitCode, 0) << token;
    for (const auto& token : {"ffmpeg", "yt-dlp"})
        EXPECT_EQ(brew({"install", "--formula", token}).exitCode, 0) << token;
    const auto fs = AppServices::live().fs;
    // An exact set, so an app that wasn't installed above would fail the test too.
    EXPECT_EQ(detectInstalledApps(CatalogueCategory::all(), *fs),
              (std::set<std::string>{"handbrake", "hiddenbar", "spark", "ffmpeg", "yt-dlp"}));
    // Detection looks for the command; this shows that it can also be run.
    const auto version = runner.run("/opt/homebrew/bin/ffmpeg", {"--version"}, std::nullopt);
    EXPECT_EQ(version.exitCode, 0);
}

QRVN_SIMMAC_SCENARIO(FreeAppsOnMacOS155, "macos-15-5");
TEST(FreeAppsOnMacOS155, LeavesOutAppsThatNeedANewerMacOS) {
    const auto profile = test::liveSystemProfile();
    // Confirms the simulated version first, as the single row expected below depends on it.
    ASSERT_EQ(profile.macosVersion.majorVersion, 15);
    ASSERT_EQ(profile.macosVersion.minorVersion, 5);
    // Homebrew is given as working and nothing as installed, so neither can be the reason for a
    // row being absent.
    const auto rows = CatalogueCategory::removeApps().rows(
        PricePreference::skipped, profile.macosVersion.majorVersion,
        profile.macosVersion.minorVersion, HomebrewAvailability::working, {}, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().slug, "grandperspective");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
