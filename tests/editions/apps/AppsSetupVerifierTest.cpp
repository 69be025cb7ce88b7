// The free-apps final check against the apps the user chose, and the outcome screen's lists
// read back from it, from the choices and from the disk.

#include "editions/apps/AppsSetupVerifier.h"

#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::InMemoryFileSystem;
using Line = SpineRenderPolicy::OutcomeLine;
using Item = SpineRenderPolicy::OutcomeLine::Item;
using Chosen = SpineRenderPolicy::ChosenAppResult;

// Follows the user's choices from the record, through the verifier's check of the disk, to the
// texts and lists shown at the end. The verifier writes its findings as comma-separated details,
// which detailList splits and buildChosenAppResults turns into one entry per app. The outcome
// lines take another path: they are built straight from the recorded selections and the disk,
// without a verification result. Both paths run here against an in-memory disk with this home
// folder, so no real app or shell is needed.
constexpr const char* kHome = "/Users/tester";

// Adds each path as a directory, Homebrew commands included, and returns a shared pointer because
// that is what the verifier and the outcome functions are given.
std::shared_ptr<InMemoryFileSystem> diskWith(const std::vector<std::string>& paths) {
    auto fs = std::make_shared<InMemoryFileSystem>(kHome);
    for (const auto& path : paths)
        fs->addDirectory(path);
    return fs;
}

// Maps each slug to itself, as these tests only look at slugs. Order matters: the record keeps it,
// and a second call adds to the earlier choices, so vlc followed by firefox reads back as
// "vlc,firefox".
void choose(AppsChoiceRecord& record, const std::vector<std::string>& slugs) {
    std::map<std::string, std::string> bySlug;
    for (const auto& slug : slugs)
        bySlug[slug] = slug;
    record.addChosenSlugs(slugs, bySlug);
}

// Passes no earlier value and an empty shell runner, so the result rests on the record, the whole
// catalogue and the disk alone.
SetupVerificationResult verifyWith(AppsChoiceRecord& record,
                                   const std::shared_ptr<FileSystemOperating>& fs) {
    return AppsSetupVerifier(record, CatalogueCategory::all())
        .verify(std::nullopt, ShellRunner{nullptr}, fs);
}

// The check passes when the failed list is empty, which includes choosing nothing. The outcome is
// a separate matter: "informed" when nothing was chosen, "blocked" when apps were chosen but none
// was found, and "likely_resolved" as soon as one was found. So firefox and vlc with only Firefox
// on disk gives "likely_resolved" but does not pass.
TEST(AppsSetupVerifier, ComparesTheChosenAppsWithTheDisk) {
    const struct Case {
        const char* name;
        std::vector<std::string> chosen;
        std::vector<std::string> onDisk;
        bool passed;
        std::string outcome;
        std::map<std::string, std::string> details;
        std::string rawOutput;
        std::vector<std::string> verifiedItems; // the lines, only when passed
    } cases[] = {
        {"one of two installed",
         {"firefox", "vlc"},
         {"/Applications/Firefox.app"},
         false,
         "likely_resolved",
         {{"chosen", "firefox,vlc"},
          {"installed", "firefox"},
          {"failed", "vlc"},
          {"bundle.firefox", "Firefox.app"}},
         "Firefox installed",
         {}},
        {"none installed",
         {"vlc"},
         {},
         false,
         "blocked",
         {{"chosen", "vlc"}, {"installed", ""}, {"failed", "vlc"}},
         "",
         {}},
        {"nothing chosen",
         {},
         {"/Applications/Firefox.app"},
         true,
         "informed",
         {{"chosen", ""}, {"installed", ""}, {"failed", ""}},
         "",
         {}},
        {"all installed, in the order chosen, one only in the user's folder",
         {"vlc", "firefox"},
         {"/Applications/Firefox.app", "/Users/tester/Applications/VLC.app"},
         true,
         "likely_resolved",
         {{"chosen", "vlc,firefox"},
          {"installed", "vlc,firefox"},
          {"failed", ""},
          {"bundle.vlc", "VLC.app"},
          {"bundle.firefox", "Firefox.app"}},
         "VLC installed\nFirefox installed",
         {"VLC installed", "Firefox installed"}},
        {"a slug the catalogue does not know always fails",
         {"firefox", "no-such-app"},
         {"/Applications/Firefox.app"},
         false,
         "likely_resolved",
         {{"chosen", "firefox,no-such-app"},
          {"installed", "firefox"},
          {"failed", "no-such-app"},
          {"bundle.firefox", "Firefox.app"}},
         "Firefox installed",
         {}},
        {"a tool found through its command has no bundle",
         {"yt-dlp"},
         {"/opt/homebrew/bin/yt-dlp"},
         true,
         "likely_resolved",
         {{"chosen", "yt-dlp"}, {"installed", "yt-dlp"}, {"failed", ""}},
         "yt-dlp installed",
         {"yt-dlp installed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppsChoiceRecord record;
        choose(record, c.chosen);
        const auto result = verifyWith(record, diskWith(c.onDisk));
        EXPECT_EQ(result.passed, c.passed);
        EXPECT_EQ(result.engineOutcome, c.outcome);
        // Compares the whole map, so the three lists must be present even when empty, and a bundle
        // key may appear only for an app found as a bundle.
        EXPECT_EQ(result.details, c.details);
        EXPECT_EQ(result.rawOutput, c.rawOutput);
        // The failed checks must agree with the "failed" detail, since both describe the same
        // apps. For "vlc" both sides are a list holding just vlc.
        EXPECT_EQ(result.failedChecks, detailList("failed", result.details));
        EXPECT_EQ(result.verifiedItems, c.verifiedItems);
        EXPECT_EQ(result.exitCode, std::nullopt);
        EXPECT_EQ(result.errorText, std::nullopt);
        EXPECT_TRUE(result.messageLines.empty());
    }
}

// A null file system is accepted and treated like an empty disk: the chosen app fails and the
// outcome is "blocked".
TEST(AppsSetupVerifier, NoFileSystemFindsNothing) {
    AppsChoiceRecord record;
    choose(record, {"firefox"});
    const auto result = verifyWith(record, nullptr);
    EXPECT_EQ(result.engineOutcome, "blocked");
    EXPECT_EQ(result.failedChecks, std::vector<std::string>{"firefox"});
}

TEST(AppsSetupVerifier, ReadsTheRecordItWasGiven) {
    AppsChoiceRecord record;
    choose(record, {"vlc"});
    const AppsSetupVerifier verifier(record, {CatalogueCategory::media()});
    // Compares addresses, not contents: the verifier refers to the caller's record instead of
    // copying it. That is why the choice added below still reaches verify, and why the record has
    // to outlive the verifier.
    EXPECT_EQ(&verifier.record(), &record);
    EXPECT_EQ(verifier.categories(), std::vector{CatalogueCategory::media()});
    // Firefox is not among the verifier's categories, so choosing it can never pass.
    choose(record, {"firefox"});
    const auto result =
        verifier.verify(std::nullopt, ShellRunner{nullptr},
                        diskWith({"/Applications/VLC.app", "/Applications/Firefox.app"}));
    EXPECT_EQ(result.details.at("chosen"), "vlc,firefox");
    // Firefox.app is on the disk, but the slug is looked up in the media category alone, so it
    // counts as failed.
    EXPECT_EQ(result.details.at("failed"), "firefox");
    EXPECT_EQ(result.rawOutput, "VLC installed");
}

TEST(DetailList, SplitsAtCommasDroppingEmptyPieces) {
    // The ragged value ",a,,b," splits into five pieces, three of them empty, which leaves a and
    // b. An absent key gives the same empty list as an empty value, so callers need not check for
    // the key first.
    const std::map<std::string, std::string> details{
        {"chosen", "firefox,vlc"}, {"empty", ""}, {"ragged", ",a,,b,"}, {"one", "vlc"}};
    const struct Case {
        const char* key;
        std::vector<std::string> list;
    } cases[] = {
        {"chosen", {"firefox", "vlc"}},
        {"empty", {}},
        {"ragged", {"a", "b"}},
        {"one", {"vlc"}},
        {"absent", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detailList(c.key, details), c.list) << c.key;
}

TEST(BuildChosenAppResults, OneEntryPerKnownChosenApp) {
    // Without a verification result there is nothing to list, so the answer is empty and not an
    // error.
    EXPECT_TRUE(buildChosenAppResults(std::nullopt, CatalogueCategory::all()).empty());

    AppsChoiceRecord record;
    choose(record, {"firefox", "no-such-app", "vlc", "spotify"});
    const auto result = verifyWith(
        record, diskWith({"/Users/tester/Applications/Firefox.app", "/Applications/Spotify.app"}));
    const auto entries = buildChosenAppResults(result, CatalogueCategory::all());
    // Four slugs were chosen, but no-such-app has no catalogue entry to take a name or page from,
    // so three remain, in the order chosen. This is an assertion because the lines below index
    // into the list.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].slug, "firefox");
    EXPECT_EQ(entries[0].name, "Firefox");
    EXPECT_EQ(entries[0].openAppName, "Firefox.app");
    EXPECT_EQ(entries[0].category, "Web browsers");
    EXPECT_EQ(entries[1].slug, "vlc");
    // VLC is not on the disk, so it keeps its entry but has no app name to open.
    EXPECT_EQ(entries[1].openAppName, std::nullopt);
    EXPECT_EQ(entries[1].category, "Video and music");
    EXPECT_EQ(entries[2].slug, "spotify");
    EXPECT_TRUE(entries[2].openAppName);

    // The pages are the catalogue's, whatever became of the app.
    for (const auto& entry : entries)
        for (const auto& category : CatalogueCategory::all())
            for (const auto& e : category.entries)
                if (const auto* app = e.as<CatalogueApp>(); app && app->slug == entry.slug)
                    EXPECT_EQ(entry.downloadPage, app->page) << entry.slug;
}

// The details are written by hand so that vlc is installed but has no bundle key. Its name then
// comes from the catalogue, while Firefox keeps the recorded name even though it differs from the
// usual one.
TEST(BuildChosenAppResults, InstalledWithoutARecordedBundleOpensTheFirstBundleName) {
    SetupVerificationResult result;
    result.details = {{"chosen", "vlc,firefox"},
                      {"installed", "vlc,firefox"},
                      {"bundle.firefox", "Firefox Nightly.app"}};
    const auto entries = buildChosenAppResults(result, CatalogueCategory::all());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].openAppName, "VLC.app");
    EXPECT_EQ(entries[1].openAppName, "Firefox Nightly.app");
}

// Commas separate the names except before the last, which is joined by "and" with no comma in
// front. One name stands alone and an empty list gives empty text.
TEST(JoinedAppNames, ReadsAsASentence) {
    const struct Case {
        std::vector<std::string> names;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{"VLC"}, "VLC"},
        {{"Firefox", "VLC"}, "Firefox and VLC"},
        {{"Firefox", "VLC", "Signal"}, "Firefox, VLC and Signal"},
        {{"A", "B", "C", "D"}, "A, B, C and D"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinedAppNames(c.names), c.text) << c.text;
}

// The selections on the media and browser stages, and what the outcome screen lists.
TEST(BuildOutcomeLines, ListsWhatIsInstalledAndNamesWhatIsMissing) {
    // A category gets a line only if something in it is installed or something chosen from it is
    // missing. Installed apps are listed even when nobody chose them, but missing ones are named
    // only when chosen under that category's own id. In the first row, download:vlc under browsers
    // adds nothing to the browsers line, because VLC belongs to media.
    const struct Case {
        const char* name;
        std::map<std::string, std::vector<std::string>> selections;
        std::vector<std::string> onDisk;
        std::vector<Line> lines;
    } cases[] = {
        {"each stage names its own missing apps",
         {{"browsers", {"brew:firefox", "download:vlc"}}, {"media", {"brew:vlc"}}},
         {},
         {Line{"Web browsers", {}, "Firefox was not installed"},
          Line{"Video and music", {}, "VLC was not installed"}}},
        {"two missing in one category",
         {{"media", {"brew:vlc", "download:iina"}}},
         {},
         {Line{"Video and music", {}, "VLC and IINA were not installed"}}},
        {"installed before the run, nothing chosen",
         {},
         {"/Applications/VLC.app"},
         {Line{"Video and music", {Item{.name = "VLC", .bundleName = "VLC.app"}}, std::nullopt}}},
        {"a tool found only in Homebrew's folder",
         {{"video_tools", {"brew:yt-dlp"}}},
         {"/opt/homebrew/bin/yt-dlp"},
         {Line{"Download and convert video",
               {Item{.name = "yt-dlp",
                     .terminalCommand = "yt-dlp",
                     .terminalHint = "yt-dlp saves videos from YouTube and many other sites. "
                                     "Type yt-dlp, a space and the video's web address, then "
                                     "press Return."}},
               std::nullopt}}},
        {"a chosen remedy of another stage names nothing here",
         {{"browsers", {"brew:vlc"}}},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppsChoiceRecord record;
        // Selections are recorded under the category's id, which is how each outcome line finds
        // its own choices.
        for (const auto& [domain, ids] : c.selections)
            record.recordChoice(domain, ids);
        EXPECT_EQ(buildOutcomeLines(record, CatalogueCategory::all(), diskWith(c.onDisk)), c.lines);
    }
}

TEST(CategoryOutcomeLine, ExampleProjectByItsFolder) {
    const auto& notes = CatalogueCategory::notes();
    const std::map<std::string, std::vector<std::string>> chosen{
        {"notes", {"example:knowledgebase"}}};
    // The third argument is the set of installed app slugs. It stays empty throughout this test,
    // because an example project is judged by its folder on the disk and not by that set.
    const auto line = categoryOutcomeLine(notes, chosen, {}, diskWith({}));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->category, notes.title);
    EXPECT_TRUE(line->installed.empty());
    EXPECT_EQ(line->notInstalledText, "AI-Knowledgebase was not installed");

    // The folder sits under Projects in the home folder, and its full path is handed on so that
    // the screen can refer to it.
    const auto made = categoryOutcomeLine(notes, chosen, {},
                                          diskWith({"/Users/tester/Projects/AI-Knowledgebase"}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->installed,
              (std::vector<Item>{{.name = "AI-Knowledgebase",
                                  .folderPath = "/Users/tester/Projects/AI-Knowledgebase"}}));
    EXPECT_EQ(made->notInstalledText, std::nullopt);

    // Neither chosen nor on the disk, so there is no line at all, as opposed to a line with empty
    // lists.
    EXPECT_FALSE(categoryOutcomeLine(notes, {}, {}, diskWith({})));
    // With no file system there is no home folder to look in, so the chosen project is reported as
    // not installed.
    const auto unknownHome = categoryOutcomeLine(notes, chosen, {}, nullptr);
    ASSERT_TRUE(unknownHome);
    EXPECT_EQ(unknownHome->notInstalledText, "AI-Knowledgebase was not installed");
}

TEST(CategoryOutcomeLine, MissingAppsByEitherRouteInEntryOrder) {
    CatalogueCategory mixed{.id = "mixed", .title = "Mixed"};
    // Browsers are read before media, so Firefox always comes before VLC in the mixed category.
    // The expected texts depend on that order.
    for (const auto* source : {&CatalogueCategory::browsers(), &CatalogueCategory::media()})
        for (const auto& entry : source->entries)
            if (const auto* app = entry.as<CatalogueApp>();
                app && (app->slug == "firefox" || app->slug == "vlc"))
                mixed.entries.push_back(entry);
    // Stops the test if either app is gone from its category or turns up twice, as the cases below
    // need exactly these two entries.
    ASSERT_EQ(mixed.entries.size(), 2u);
    // The text follows the order of the entries, not of the selection, and both the brew and
    // download prefixes count. An id without a prefix, or with the slug in other letter case such
    // as brew:VLC, matches no app and is ignored.
    const struct Case {
        std::vector<std::string> selected;
        std::set<std::string> present;
        std::optional<std::string> text;
    } cases[] = {
        {{"download:vlc", "brew:firefox"}, {}, "Firefox and VLC were not installed"},
        {{"brew:vlc", "download:firefox"}, {}, "Firefox and VLC were not installed"},
        {{"brew:vlc", "brew:firefox"}, {"firefox"}, "VLC was not installed"},
        {{"brew:vlc"}, {"vlc"}, std::nullopt},
        {{"vlc", "firefox", "brew:VLC"}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The disk is empty on purpose: which apps count as installed is decided by the set passed
        // in.
        const auto line =
            categoryOutcomeLine(mixed, {{"mixed", c.selected}}, c.present, diskWith({}));
        // A missing text has two meanings. With nothing present there must be no line, but when
        // vlc is present the line exists, lists VLC and simply has no text about missing apps.
        if (!c.text && c.present.empty()) {
            EXPECT_FALSE(line);
            continue;
        }
        ASSERT_TRUE(line);
        EXPECT_EQ(line->notInstalledText, c.text);
        EXPECT_EQ(line->installed.size(), c.present.size());
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
