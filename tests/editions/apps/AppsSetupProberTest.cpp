// Finding the catalogue apps on the Mac's disk.

#include "editions/apps/AppsSetupProber.h"

#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::InMemoryFileSystem;

// Checks which catalogue apps are reported as installed for a given set of paths on an in-memory
// disk. Each test builds its own file system with this home folder, adds bundles or Homebrew
// commands, and compares the slugs or the bundle name that come back. The per-user Applications
// folder is found under this home, so the paths in the tests have to start with the same text.
constexpr const char* kHome = "/Users/tester";

// Walks the categories' entries, skips those that are not apps, and throws on an unknown slug, so
// a mistyped slug stops the test instead of handing back a bad reference.
const CatalogueApp& appNamed(const std::string& slug) {
    // Static because the function returns a reference into this list, which has to outlive the
    // call.
    static const auto categories = CatalogueCategory::all();
    for (const auto& category : categories)
        for (const auto& entry : category.entries)
            if (const auto* app = entry.as<CatalogueApp>(); app && app->slug == slug)
                return *app;
    throw std::runtime_error("no app " + slug);
}

TEST(DetectInstalledApps, LooksInBothApplicationsFoldersAndHomebrewsBin) {
    struct Case {
        std::string name;
        std::vector<std::string> paths;
        std::set<std::string> installed;
    };
    const std::vector<Case> cases{
        {"nothing", {}, {}},
        {"bundle only in the user's folder",
         {"/Users/tester/Applications/Firefox.app"},
         {"firefox"}},
        {"bundle in /Applications", {"/Applications/Firefox.app"}, {"firefox"}},
        {"command only", {"/opt/homebrew/bin/yt-dlp"}, {"yt-dlp"}},
        {"bundle named apart from the app", {"/Applications/Bartender 7.app"}, {"bartender"}},
        {"old bundle name is not the app", {"/Applications/Bartender.app"}, {}},
        {"command in another Homebrew", {"/usr/local/bin/ffmpeg"}, {}},
        {"bundle under another user's home", {"/Users/other/Applications/VLC.app"}, {}},
        {"several",
         {"/Applications/iTerm.app", "/Users/tester/Applications/Spark Desktop.app",
          "/opt/homebrew/bin/ffmpeg", "/Applications/Claude.app"},
         {"iterm2", "spark", "ffmpeg", "claude"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryFileSystem fs(kHome);
        // Commands are added as directories too, so the yt-dlp row shows that the path being there
        // is enough.
        for (const auto& path : c.paths)
            fs.addDirectory(path);
        EXPECT_EQ(detectInstalledApps(CatalogueCategory::all(), fs), c.installed);
    }
}

TEST(DetectInstalledApps, SeesOnlyTheCategoriesAsked) {
    InMemoryFileSystem fs(kHome);
    fs.addDirectory("/Applications/Firefox.app");
    fs.addDirectory("/Applications/Warp.app");
    // Warp is on the same disk but outside the categories passed in, so it is left out.
    EXPECT_EQ(detectInstalledApps(CatalogueCategory::firstPart(), fs),
              std::set<std::string>{"firefox"});
    EXPECT_EQ(detectInstalledApps({CatalogueCategory::terminals()}, fs),
              std::set<std::string>{"warp"});
    EXPECT_TRUE(detectInstalledApps({}, fs).empty());
}

TEST(InstalledBundleName, NamesTheBundleFoundAndIgnoresCommands) {
    InMemoryFileSystem fs(kHome);
    fs.addDirectory("/Users/tester/Applications/Bartender 7.app");
    fs.addExecutable("/opt/homebrew/bin/yt-dlp");
    EXPECT_EQ(installedBundleName(appNamed("bartender"), fs), "Bartender 7.app");
    // The command is on disk, yet there is no bundle to name. The last check shows that yt-dlp
    // still counts as installed.
    EXPECT_EQ(installedBundleName(appNamed("yt-dlp"), fs), std::nullopt);
    EXPECT_EQ(installedBundleName(appNamed("firefox"), fs), std::nullopt);
    EXPECT_EQ(detectInstalledApps(CatalogueCategory::extras(), fs),
              (std::set<std::string>{"bartender", "yt-dlp"}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
