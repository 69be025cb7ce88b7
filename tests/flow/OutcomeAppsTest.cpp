/*
 * Checks which "Open" rows and "installed" lines come out for a given system profile, and which
 * README the start-here step picks. The tests build a profile with profileWith, hand it over with
 * an in-memory file system and compare whole lists, so a change of order fails as well as a
 * missing row. Rows and lines are checked side by side, because an app may have an open row and no
 * line. The startHereReadme tests use no profile, just a list of project folders and the files put
 * there.
 */
#include "flow/OutcomeApps.h"

#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using OpenableApp = SpineRenderPolicy::OpenableApp;

// Starts from a default profile, so an app counts as found only if the test's own change sets its
// flag.
SystemProfile profileWith(const std::function<void(SystemProfile&)>& change) {
    SystemProfile profile;
    change(profile);
    return profile;
}

TEST(OutcomeAppsTest, NoProfileGivesNoRows) {
    test::InMemoryFileSystem fs;
    EXPECT_TRUE(OutcomeApps::codeEditors(std::nullopt, fs).empty());
    // Passing true asks for the maker's editor as well, yet without a profile even that one gets
    // no row.
    EXPECT_TRUE(OutcomeApps::notesEditors(std::nullopt, true).empty());
    EXPECT_TRUE(OutcomeApps::codeEditorLines(std::nullopt).empty());
    EXPECT_TRUE(OutcomeApps::notesEditorLines(std::nullopt, true).empty());
}

// One flag covers two bundle names, so the disk decides which is opened while the label stays the
// same. With just Windsurf.app there, that one is named; with neither, the row still appears and
// names Devin.app.
TEST(OutcomeAppsTest, DevinDesktopOpensTheBundleThatIsThere) {
    const auto devin = profileWith([](SystemProfile& p) { p.aiTooling.devin = true; });
    struct Case {
        const char* name;
        std::vector<std::string> bundlesOnDisk;
        std::string appName;
    } cases[] = {
        {"only the earlier bundle in the user's folder",
         {"/Users/tester/Applications/Windsurf.app"},
         "Windsurf.app"},
        {"neither bundle", {}, "Devin.app"},
        {"both, the preferred in the system folder",
         {"/Applications/Devin.app", "/Users/tester/Applications/Windsurf.app"},
         "Devin.app"},
    };
    for (const auto& c : cases) {
        // A new file system for each case, or bundles added for an earlier one would still be
        // found.
        test::InMemoryFileSystem fs;
        for (const auto& bundle : c.bundlesOnDisk)
            fs.addDirectory(bundle);
        EXPECT_EQ(OutcomeApps::codeEditors(devin, fs),
                  (std::vector<OpenableApp>{{.label = "Open Devin Desktop", .appName = c.appName}}))
            << c.name;
    }
}

TEST(OutcomeAppsTest, CodeEditorsInTableOrderWithTheHomebrewAppLast) {
    test::InMemoryFileSystem fs;
    // VS Code is set before Zed, but Zed is expected first: the order does not come from the order
    // in which flags are set.
    const auto profile = profileWith([](SystemProfile& p) {
        p.aiTooling.vsCode = true;
        p.aiTooling.zed = true;
        p.homebrewApp = true;
    });
    EXPECT_EQ(OutcomeApps::codeEditors(profile, fs),
              (std::vector<OpenableApp>{
                  {.label = "Open Zed", .appName = "Zed.app"},
                  {.label = "Open VS Code", .appName = "Visual Studio Code.app"},
                  {.label = "Open RoruVO", .appName = "Homebrew.app"},
              }));
    // The Homebrew app has an open row above but no line among the editors.
    EXPECT_EQ(OutcomeApps::codeEditorLines(profile),
              (std::vector<std::string>{"Zed installed", "VS Code installed"}));
}

TEST(OutcomeAppsTest, TheHomebrewAppAloneIsOneOpenRowAndNoLine) {
    test::InMemoryFileSystem fs;
    const auto profile = profileWith([](SystemProfile& p) { p.homebrewApp = true; });
    EXPECT_EQ(OutcomeApps::codeEditors(profile, fs),
              (std::vector<OpenableApp>{{.label = "Open RoruVO", .appName = "Homebrew.app"}}));
    EXPECT_TRUE(OutcomeApps::codeEditorLines(profile).empty());
}

TEST(OutcomeAppsTest, TheMakersEditorOnlyWhenAskedForAndItOpensStartHere) {
    const auto profile = profileWith([](SystemProfile& p) {
        p.markdownEditors.pellum = true;
        p.markdownEditors.tolaria = true;
        p.markdownEditors.obsidian = true;
    });
    // Read from the editor's own entry, so this test does not have to repeat the bundle name.
    const auto pellumBundle = OutcomeApps::pellumEditor().bundles.front();
    EXPECT_EQ(OutcomeApps::notesEditors(profile, true),
              (std::vector<OpenableApp>{
                  {.label = "Open Pellum", .appName = pellumBundle, .opensStartHere = true},
                  {.label = "Open Obsidian", .appName = "Obsidian.app"},
                  {.label = "Open Tolaria", .appName = "Tolaria.app"},
              }));
    EXPECT_EQ(
        OutcomeApps::notesEditorLines(profile, true),
        (std::vector<std::string>{"Pellum installed", "Obsidian installed", "Tolaria installed"}));
    // With false, the profile still has pellum set, but its line and its row both go; the other
    // two keep their order.
    EXPECT_EQ(OutcomeApps::notesEditorLines(profile, false),
              (std::vector<std::string>{"Obsidian installed", "Tolaria installed"}));
    EXPECT_EQ(OutcomeApps::notesEditors(profile, false).size(), 2u);
}

// The folders are passed as B, AI-Simple-Project, C in each case. When B and C have a README, B
// wins by coming earlier; once the simple project has one, it wins from second place.
TEST(OutcomeAppsTest, StartHereReadmePrefersTheSimpleProject) {
    struct Case {
        const char* name;
        std::vector<std::string> readmes;
        std::optional<std::string> expected;
    } cases[] = {
        {"the simple project has none", {"/p/B/README.md", "/p/C/README.md"}, "/p/B/README.md"},
        {"the simple project has one",
         {"/p/B/README.md", "/p/AI-Simple-Project/README.md", "/p/C/README.md"},
         "/p/AI-Simple-Project/README.md"},
        {"no folder has one", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        test::InMemoryFileSystem fs;
        for (const auto& readme : c.readmes)
            fs.addFile(readme, "# Start here\n");
        EXPECT_EQ(startHereReadme({"/p/B", "/p/AI-Simple-Project", "/p/C"}, fs), c.expected)
            << c.name;
    }
    test::InMemoryFileSystem empty;
    EXPECT_EQ(startHereReadme({}, empty), std::nullopt);
}

TEST(OutcomeAppsTest, TheSimpleProjectComesFirstWhateverItsPathEndsWith) {
    test::InMemoryFileSystem fs;
    fs.addFile("/p/B/README.md", "# Start here\n");
    fs.addFile("/p/AI-Simple-Project/README.md", "# Start here\n");
    // With a trailing slash, a plain split would give an empty last component, so the slashes must
    // be dropped before the name is compared. The expected path also has a single slash before
    // README.md.
    for (const char* simple : {"/p/AI-Simple-Project/", "/p/AI-Simple-Project//"}) {
        EXPECT_EQ(startHereReadme({"/p/B/", simple}, fs), "/p/AI-Simple-Project/README.md")
            << simple;
    }
    // This path contains the simple project's name, but its last component is "docs". It gets no
    // preference, and B wins as the first folder listed.
    fs.addFile("/p/AI-Simple-Project/docs/README.md", "# Docs\n");
    EXPECT_EQ(startHereReadme({"/p/B/", "/p/AI-Simple-Project/docs/"}, fs), "/p/B/README.md")
        << "only the last component counts";
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
