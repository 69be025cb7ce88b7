// The catalogue's content: categories, apps, their install routes and their addresses.

#include "editions/apps/Catalogue.h"

#include "services/DefaultAddresses.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Copies the apps, so the result does not depend on the argument's lifetime. An app listed twice
// is kept twice, and the unique-slug check relies on that.
std::vector<CatalogueApp> appsOf(const std::vector<CatalogueCategory>& categories) {
    std::vector<CatalogueApp> apps;
    for (const auto& category : categories)
        for (const auto& entry : category.entries)
            if (const auto* app = entry.as<CatalogueApp>())
                apps.push_back(*app);
    return apps;
}

const CatalogueApp& appNamed(const std::string& slug) {
    // Built on the first call and kept for the whole run. Callers hold on to references into this
    // list, which would dangle if it were an ordinary local.
    static const auto apps = appsOf(CatalogueCategory::all());
    for (const auto& app : apps)
        if (app.slug == slug)
            return app;
    // A slug that is missing or misspelt in a table fails loudly here, with its name, before a
    // caller can use a wrong record.
    throw std::runtime_error("no app " + slug);
}

// Compares the complete list of ids, so adding, removing or moving a category must be reflected
// here. The flag that separates the two parts is then checked from each list.
TEST(CatalogueContent, HasSeventeenCategoriesInDisplayOrder) {
    std::vector<std::string> ids;
    for (const auto& category : CatalogueCategory::all())
        ids.push_back(category.id);
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "browsers", "office", "messaging", "media", "remove_apps", "ai_assistants",
                       "editors", "notes", "gmail", "terminal", "video_tools", "archives",
                       "windows", "menu_bar", "phone_transfer", "pdf", "image_video"}));
    for (const auto& category : CatalogueCategory::firstPart())
        EXPECT_TRUE(category.isFirstPart) << category.id;
    // "terminal" comes right after the first part in the order above, but it belongs to the
    // second.
    EXPECT_FALSE(CatalogueCategory::terminals().isFirstPart);
    for (const auto& category : CatalogueCategory::extras())
        EXPECT_FALSE(category.isFirstPart) << category.id;
    EXPECT_EQ(CatalogueCategory::notes().title, "Knowledgebase");
    EXPECT_EQ(CatalogueCategory::notes().description,
              "A knowledgebase (PKM, personal knowledge manager, or \"second brain\") keeps your "
              "notes as Markdown files that link together.");
    EXPECT_EQ(CatalogueCategory::removeApps().id, "remove_apps");
}

TEST(CatalogueContent, HasFiftyAppsWithUniqueSlugsAndTheirPrices) {
    const auto apps = appsOf(CatalogueCategory::all());
    // Stops at a wrong total, because the price counts below could not match then either.
    ASSERT_EQ(apps.size(), 50u);
    std::set<std::string> slugs;
    std::map<PriceLabel, int> prices;
    for (const auto& app : apps) {
        // insert reports false in its second member when the slug is already in the set, and that
        // points to the duplicate.
        EXPECT_TRUE(slugs.insert(app.slug).second) << "duplicate slug " << app.slug;
        // A label seen for the first time starts at 0 in the map, so no set-up is needed.
        ++prices[app.price];
    }
    // The three counts add up to the total: 38 + 8 + 4 = 50. No app can therefore carry another
    // label unnoticed.
    EXPECT_EQ(prices[PriceLabel::free], 38);
    EXPECT_EQ(prices[PriceLabel::freePlan], 8);
    EXPECT_EQ(prices[PriceLabel::freeTrial], 4);
}

// Counts over the whole catalogue first, so that a second project in another category would be
// found as well.
TEST(CatalogueContent, HoldsOneProjectFirstInNotes) {
    int projects = 0;
    for (const auto& category : CatalogueCategory::all())
        for (const auto& entry : category.entries)
            projects += entry.as<ProjectTemplate>() ? 1 : 0;
    EXPECT_EQ(projects, 1);
    // front() on an empty vector is undefined behaviour, so the test must stop before it.
    ASSERT_FALSE(CatalogueCategory::notes().entries.empty());
    EXPECT_EQ(CatalogueCategory::notes().entries.front(),
              CatalogueEntry::project(ProjectTemplate::knowledgebase));
}

TEST(CatalogueContent, FirstPartAppsHaveACaskExceptTheTwoDownloadOnlyApps) {
    for (const auto& app : appsOf(CatalogueCategory::firstPart())) {
        const bool downloadOnly = app.slug == "pellum" || app.slug == "avec";
        // Works in both directions: a missing cask fails, and so does a cask on one of the two
        // apps that are meant to have none.
        EXPECT_EQ(app.brew.has_value(), !downloadOnly) << app.slug;
        // The lines below read through this optional, so a missing record has to end the test
        // here.
        ASSERT_TRUE(app.download) << app.slug;
        EXPECT_EQ(app.download->slug, app.slug);
        EXPECT_TRUE(app.page) << app.slug;
        // The app's list must hold exactly one bundle name, the one in its download record. The
        // cask must then repeat that list, so all the routes look for the same bundle.
        EXPECT_EQ(app.bundleNames, std::vector<std::string>{app.download->bundleName}) << app.slug;
        if (app.brew) {
            EXPECT_EQ(app.brew->kind, BrewPackage::Kind::cask) << app.slug;
            EXPECT_EQ(app.brew->displayName, app.name);
            EXPECT_EQ(app.brew->bundleNames, app.bundleNames);
        }
        // This app has a record of its own, which a later test compares as a whole. The checks
        // above still apply to it, but the shared pattern below does not.
        if (app.slug == "pellum")
            continue;
        EXPECT_EQ(app.download->displayName, app.name);
        // This is the download record's own minimum, which can be lower than the app's:
        // "appcleaner" needs 15.6 while its record says 15.0.
        EXPECT_EQ(app.download->minimumMacOSMajor, 15);
        EXPECT_EQ(app.download->minimumMacOSMinor, 0);
        EXPECT_TRUE(app.download->installLabel.empty());
        EXPECT_TRUE(app.download->caption.empty());
        // The three flags share one expectation, so a failure says that at least one is off but
        // not which.
        EXPECT_TRUE(app.download->retriesNotarizationCheck &&
                    app.download->assessesBeforeRequirement && app.download->retriesDroppedDownload)
            << app.slug;
    }
}

TEST(CatalogueContent, SecondPartAppsInstallByHomebrewAlone) {
    std::vector<CatalogueCategory> second{CatalogueCategory::terminals()};
    // The begin and end iterators come from two separate calls, which works only because both
    // refer to the same list.
    second.insert(second.end(), CatalogueCategory::extras().begin(),
                  CatalogueCategory::extras().end());
    for (const auto& app : appsOf(second)) {
        EXPECT_FALSE(app.download) << app.slug;
        EXPECT_FALSE(app.page) << app.slug;
        ASSERT_TRUE(app.brew) << app.slug;
        EXPECT_EQ(app.brew->bundleNames, app.bundleNames);
        // Both sides are optional. An app without a command must have none in its package either.
        EXPECT_EQ(app.brew->command, app.command);
        EXPECT_EQ(app.minimumMacOS, (MacOSVersion{15, 0}));
    }
}

// The apps whose record differs from the shared pattern, and the ones a fault would hide in.
TEST(CatalogueContent, SpecialRecordsReadAsIntended) {
    struct Case {
        std::string slug;
        // Left unset for an app that has no Homebrew package.
        std::optional<std::string> token;
        std::vector<std::string> bundleNames;
        std::optional<std::string> command;
        MacOSVersion minimum;
    };
    const std::vector<Case> cases{
        {"handbrake", "handbrake-app", {"HandBrake.app"}, std::nullopt, {15, 0}},
        {"spark", "readdle-spark", {"Spark Desktop.app"}, std::nullopt, {15, 0}},
        {"bartender", "bartender", {"Bartender 7.app"}, std::nullopt, {15, 0}},
        {"iterm2", "iterm2", {"iTerm.app"}, std::nullopt, {15, 0}},
        {"hiddenbar", "hiddenbar", {"Hidden Bar.app"}, std::nullopt, {15, 0}},
        {"appcleaner", "appcleaner", {"AppCleaner.app"}, std::nullopt, {15, 6}},
        {"yt-dlp", "yt-dlp", {}, "yt-dlp", {15, 0}},
        {"ffmpeg", "ffmpeg", {}, "ffmpeg", {15, 0}},
        {"avec", std::nullopt, {"Avec.app"}, std::nullopt, {15, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slug);
        const auto& app = appNamed(c.slug);
        // Turns a missing package into an unset token, so the download-only app goes through the
        // same comparison as the others without a branch.
        EXPECT_EQ(app.brew ? std::optional(app.brew->token) : std::nullopt, c.token);
        EXPECT_EQ(app.bundleNames, c.bundleNames);
        EXPECT_EQ(app.command, c.command);
        EXPECT_EQ(app.minimumMacOS, c.minimum);
        if (app.brew) {
            // A command marks a formula. The rows without one, such as "iterm2", must be casks.
            EXPECT_EQ(app.brew->kind,
                      c.command ? BrewPackage::Kind::formula : BrewPackage::Kind::cask);
        }
    }
    EXPECT_EQ(appNamed("appcleaner").download->minimumMacOSMinor, 0) << "its record keeps 15.0";
    EXPECT_EQ(appNamed("pellum").download, DownloadableApp::pellum());
    // The line shown in the catalogue must be the same text as the remedy's caption. For one of
    // the two apps, the literal below also catches a change made to both at once.
    EXPECT_EQ(appNamed("obsidian").line, SetupRemediation::installObsidian().caption());
    EXPECT_EQ(appNamed("tolaria").line, SetupRemediation::installTolaria().caption());
    EXPECT_EQ(appNamed("obsidian").line,
              "A popular \"second brain\" for linked notes. Free for personal and work use.");
    // The line is optional, and this app is one that has none.
    EXPECT_FALSE(appNamed("google-chrome").line);
    EXPECT_EQ(appNamed("yt-dlp").terminalHint,
              "yt-dlp saves videos from YouTube and many other sites. Type yt-dlp, a space and "
              "the video's web address, then press Return.");
    // These identifiers cannot be worked out from the slugs, and the second even lacks the slug's
    // last letter. Both are pinned exactly so that nobody tidies them.
    EXPECT_EQ(appNamed("chatgpt").download->bundleIdentifier, "com.openai.codex");
    EXPECT_EQ(appNamed("grandperspective").download->bundleIdentifier,
              "net.sourceforge.grandperspectiv");
}

TEST(CatalogueContent, FeedsCarryTheirKindHostAndSchemeUpgrade) {
    struct Case {
        std::string slug;
        DownloadableApp::Feed::Kind kind;
        // Only the presence of a host is checked, not its value.
        bool hasHost;
        bool upgradesPlainHTTP;
        DownloadableApp::FileKind file;
    };
    using K = DownloadableApp::Feed::Kind;
    using F = DownloadableApp::FileKind;
    const std::vector<Case> cases{
        {"orion", K::sparkle(), true, false, F::zip},
        {"libreoffice", K::versionFolders("mac/aarch64/LibreOffice_{v}_MacOS_aarch64.dmg"), false,
         false, F::dmg},
        {"signal", K::electronYAML("mac-arm64"), true, false, F::zip},
        {"vlc", K::sparkle(), false, true, F::dmg},
        {"iina", K::sparkle(), false, false, F::dmg},
        {"appcleaner", K::sparkle(), false, false, F::zip},
        {"claude", K::releasesJSON(), true, false, F::zip},
        {"coteditor", K::sparkle(), false, false, F::dmg},
        {"bbedit", K::barebonesPlist(), false, false, F::dmg},
        {"obsidian", K::githubLatestRelease(".dmg"), false, false, F::dmg},
        {"tolaria", K::githubLatestRelease("_macOS_Silicon.dmg"), false, false, F::dmg},
        {"spark", K::sparkle(), false, false, F::dmg},
        {"mimestream", K::sparkle(), false, false, F::dmg},
    };
    // Collects the slugs in the table, so that the loop further down can demand the opposite of
    // all others.
    std::set<std::string> withFeed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slug);
        withFeed.insert(c.slug);
        const auto& record = *appNamed(c.slug).download;
        // The record is read through its feed right after this, so a missing feed has to stop the
        // test.
        ASSERT_TRUE(record.feed);
        EXPECT_EQ(record.feed->kind, c.kind);
        EXPECT_EQ(record.feed->downloadHost.has_value(), c.hasHost);
        EXPECT_TRUE(record.feed->readsItemDetails);
        EXPECT_EQ(record.feed->upgradesPlainHTTP, c.upgradesPlainHTTP);
        EXPECT_EQ(record.fileKind, c.file);
    }
    for (const auto& app : appsOf(CatalogueCategory::firstPart())) {
        // A first-part app outside the table must have no feed. Giving one a feed therefore needs
        // a row above; "pellum" is left out of both checks.
        if (app.download && !withFeed.contains(app.slug) && app.slug != "pellum") {
            EXPECT_FALSE(app.download->feed) << app.slug;
        }
    }
    const auto& orion = *appNamed("orion").download;
    // There is exactly one special address, for macOS 15, and it has to differ from the general
    // one or the entry would have no effect.
    ASSERT_EQ(orion.downloadURLByMacOSMajor.size(), 1u);
    EXPECT_TRUE(orion.downloadURLByMacOSMajor.contains(15));
    EXPECT_NE(orion.downloadURLByMacOSMajor.at(15), orion.downloadURL);
}

bool isHTTPS(const std::string& address) {
    return address.starts_with("https://") && address.size() > 8;
}

// Every address the catalogue reads is a setting, and every one is https: the feeds without a
// download host rely on the installer's signature checks, never on the scheme being skipped.
TEST(CatalogueContent, EveryAddressSettingIsHTTPS) {
    const auto& table = DefaultAddresses::shared().catalogueApps;
    for (const auto& [slug, addresses] : table) {
        SCOPED_TRACE(slug);
        // This entry's download setting is not checked here, but the address in its app record is,
        // in the second loop. Its page is checked in both.
        if (slug != "pellum") {
            EXPECT_TRUE(isHTTPS(addresses.download)) << addresses.download;
        }
        EXPECT_TRUE(isHTTPS(addresses.page)) << addresses.page;
        for (const auto& [major, address] : addresses.downloadByMacOSMajor)
            EXPECT_TRUE(isHTTPS(address)) << address;
        // Ties the host to three slugs in both directions: a host added elsewhere fails, and so
        // does one removed from these.
        EXPECT_EQ(addresses.downloadHost.has_value(),
                  slug == "orion" || slug == "signal" || slug == "claude");
        // An empty host would still count as present in the line above, so it is ruled out
        // separately.
        if (addresses.downloadHost) {
            EXPECT_FALSE(addresses.downloadHost->empty());
        }
    }
    // The first loop goes through the settings, this one through the apps. Together they catch a
    // bad address in the table, an app without settings, and a record whose address is not https.
    for (const auto& app : appsOf(CatalogueCategory::firstPart())) {
        SCOPED_TRACE(app.slug);
        EXPECT_TRUE(table.contains(app.slug)) << "no settings for the app";
        EXPECT_TRUE(isHTTPS(app.download->downloadURL)) << app.download->downloadURL;
        EXPECT_TRUE(isHTTPS(*app.page)) << *app.page;
        for (const auto& [major, address] : app.download->downloadURLByMacOSMajor)
            EXPECT_TRUE(isHTTPS(address));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
