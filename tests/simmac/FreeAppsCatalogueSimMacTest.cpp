// The free-apps catalogue against simulated Macs: the live prober finds the catalogue apps on
// disk, and the rows follow the Mac's macOS version and Homebrew.

#include "SimMac.h"

#include "editions/apps/AppsSetupProber.h"
#include "model/FoundationDiagnoses.h"
#include "probing/FoundationProber.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qrvn {
namespace {

QRVN_SIMMAC_SCENARIO(FreeAppsOnAppsMac, "apps-mac");
TEST(FreeAppsOnAppsMac, ProberFindsTheCatalogueAppsAndKeepsTheFoundationResults) {
    const auto& services = AppServices::live();
    const ShellRunner shell{services.processRunner};
    const auto apps = AppsSetupProber().probe(shell, services.fs);
    EXPECT_EQ(apps.catalogueInstalled,
              (std::set<std::string>{"firefox", "vlc", "bartender", "claude", "yt-dlp"}));
    EXPECT_FALSE(apps.knowledgebaseExists);

    auto foundation = FoundationProber().probe(shell, services.fs);
    EXPECT_TRUE(foundation.catalogueInstalled.empty());
    foundation.catalogueInstalled = apps.catalogueInstalled;
    EXPECT_EQ(apps, foundation) << "only the installed catalogue apps differ";
}

TEST(FreeAppsOnAppsMac, RowsOfferHomebrewAndShowWhatIsThere) {
    const auto& services = AppServices::live();
    const auto profile = test::liveSystemProfile();
    const auto bundle = AppsSetupProber().probe(ShellRunner{services.processRunner}, services.fs);
    const auto homebrew = homebrewAvailability(homebrewState(profile, bundle));
    ASSERT_EQ(homebrew, HomebrewAvailability::working);

    const auto rows = [&](const CatalogueCategory& category) {
        return category.rows(PricePreference::skipped, profile.macosVersion.majorVersion,
                             profile.macosVersion.minorVersion, homebrew,
                             bundle.catalogueInstalled, bundle.knowledgebaseExists);
    };
    const auto media = rows(CatalogueCategory::media());
    ASSERT_FALSE(media.empty());
    EXPECT_EQ(media.front().slug, "vlc");
    EXPECT_EQ(media.front().remediationID, "brew:vlc");
    EXPECT_FALSE(media.front().remediation) << "VLC is in ~/Applications";

    const auto notes = rows(CatalogueCategory::notes());
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front().remediationID, "example:knowledgebase") << "Claude is there";
    EXPECT_TRUE(notes.front().remediation);
}

QRVN_SIMMAC_SCENARIO(FreeAppsOnMacOS155, "macos-15-5");
TEST(FreeAppsOnMacOS155, LeavesOutAppsThatNeedANewerMacOS) {
    const auto profile = test::liveSystemProfile();
    ASSERT_EQ(profile.macosVersion.majorVersion, 15);
    ASSERT_EQ(profile.macosVersion.minorVersion, 5);
    const auto rows = CatalogueCategory::removeApps().rows(
        PricePreference::skipped, profile.macosVersion.majorVersion,
        profile.macosVersion.minorVersion, HomebrewAvailability::working, {}, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().slug, "grandperspective");
}

} // namespace
} // namespace qrvn
