// Turning a category into the rows one user sees on one Mac.

#include "editions/apps/Catalogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using HA = HomebrewAvailability;
using PP = PricePreference;

// The defaults describe a Mac on macOS 15.3 with working Homebrew, nothing installed and no
// knowledgebase project. Tests override just the fields they vary with designated initializers,
// which must follow the declaration order, so reordering these fields breaks calls such as
// Mac{.homebrew = ..., .installed = ...}. Since 15.3 is below 15.6, appcleaner has no row under
// the defaults.
struct Mac {
    PP price = PP::freeTierOrTrial;
    MacOSVersion macOS{15, 3};
    HA homebrew = HA::working;
    std::set<std::string> installed{};
    bool knowledgebaseExists = false;
};

// Throws on an unknown ID instead of returning no rows. Several tests expect an empty result, and
// a mistyped category would otherwise satisfy them.
std::vector<CatalogueRow> rowsOf(const std::string& id, const Mac& mac) {
    const auto category = CatalogueCategory::byID(id);
    if (!category)
        throw std::runtime_error("no category " + id);
    return category->rows(mac.price, mac.macOS.major, mac.macOS.minor, mac.homebrew, mac.installed,
                          mac.knowledgebaseExists);
}

// Rows without a slug, such as a project row, can't be found here because an empty optional never
// equals a string. The result is a copy, since the vector from rowsOf dies with this call. An app
// that was filtered out and a slug that doesn't exist both come back as nullopt.
std::optional<CatalogueRow> rowOf(const std::string& id, const std::string& slug, const Mac& mac) {
    for (auto& row : rowsOf(id, mac))
        if (row.slug == slug)
            return row;
    return std::nullopt;
}

// An absent, unknown or differently capitalised answer falls back to freeTierOrTrial. That
// fallback belongs to pricePreference alone: fromRawValue reports unknown text as nullopt.
TEST(CatalogueEnumerations, ReadTheirRawValuesExactly) {
    EXPECT_EQ(pricePreference(std::nullopt), PP::freeTierOrTrial);
    EXPECT_EQ(pricePreference("completely-free"), PP::completelyFree);
    EXPECT_EQ(pricePreference("skipped"), PP::skipped);
    EXPECT_EQ(pricePreference("free-tier-or-trial"), PP::freeTierOrTrial);
    EXPECT_EQ(pricePreference("Completely-Free"), PP::freeTierOrTrial);
    EXPECT_EQ(pricePreference(""), PP::freeTierOrTrial);
    EXPECT_EQ(rawValue(PriceLabel::freeTrial), "Free trial, then paid");
    EXPECT_EQ(fromRawValue<PriceLabel>("Free plan"), PriceLabel::freePlan);
    EXPECT_EQ(fromRawValue<PriceLabel>("free"), std::nullopt);

    // Two copies of Homebrew or a missing shellenv line still count as working, so such Macs keep
    // the brew route. Homebrew off the PATH or under the Intel prefix counts as broken, which
    // routes apps just as a missing Homebrew does.
    const std::vector<std::pair<HomebrewState, HA>> states{
        {HomebrewState::ready, HA::working},    {HomebrewState::twoCopies, HA::working},
        {HomebrewState::notOnPath, HA::broken}, {HomebrewState::intelPrefix, HA::broken},
        {HomebrewState::absent, HA::missing},   {HomebrewState::shellenvMissing, HA::working},
    };
    for (const auto& [state, availability] : states)
        EXPECT_EQ(homebrewAvailability(state), availability) << rawValue(state);
}

// The brew route needs both a working Homebrew and an app that has a brew package. Avec and Pellum
// therefore download even when Homebrew works.
TEST(CatalogueRows, RouteFollowsHomebrewAvailability) {
    struct Case {
        std::string category, slug;
        HA homebrew;
        std::string remediationID;
    };
    // The two routes name the app differently: a brew identifier carries the package token, a
    // download identifier the slug. Spark is brew:readdle-spark with Homebrew working and
    // download:spark with it missing.
    const std::vector<Case> cases{
        {"browsers", "brave", HA::working, "brew:brave-browser"},
        {"browsers", "brave", HA::broken, "download:brave"},
        {"browsers", "brave", HA::missing, "download:brave"},
        {"gmail", "spark", HA::working, "brew:readdle-spark"},
        {"gmail", "spark", HA::missing, "download:spark"},
        {"gmail", "avec", HA::working, "download:avec"},
        {"editors", "pellum", HA::working, "download:pellum"},
        {"image_video", "handbrake", HA::working, "brew:handbrake-app"},
        {"video_tools", "yt-dlp", HA::working, "brew:yt-dlp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slug + " " + std::to_string(static_cast<int>(c.homebrew)));
        const auto row = rowOf(c.category, c.slug, Mac{.homebrew = c.homebrew});
        ASSERT_TRUE(row);
        EXPECT_EQ(row->remediationID, c.remediationID);
        // Nothing is installed on this Mac, so the row must carry a remedy. The identifier is
        // stored on the row and also computed by the remedy, and the two must agree.
        ASSERT_TRUE(row->remediation);
        EXPECT_EQ(row->remediation->id(), c.remediationID);
        // as() gives a null pointer when the remedy is of another kind, so this ties the kind of
        // remedy to the prefix of its identifier.
        EXPECT_EQ(row->remediation->as<SetupRemediation::InstallBrewPackage>() != nullptr,
                  c.remediationID.starts_with("brew:"));
    }
}

// First-part categories keep rows without a working Homebrew, each with a download. Categories
// outside the first part come back empty for both the broken and the missing state.
TEST(CatalogueRows, WithoutWorkingHomebrewFirstPartAppsDownloadAndTheRestVanish) {
    for (const auto homebrew : {HA::broken, HA::missing}) {
        for (const auto& category : CatalogueCategory::all()) {
            SCOPED_TRACE(category.id);
            const auto rows = rowsOf(category.id, Mac{.macOS = {26, 0}, .homebrew = homebrew});
            if (!category.isFirstPart) {
                EXPECT_TRUE(rows.empty());
                continue;
            }
            // The slug can be dereferenced because nothing is installed here: a project row, which
            // has no slug, appears only once an AI assistant is installed.
            for (const auto& row : rows)
                EXPECT_EQ(row.remediationID, "download:" + *row.slug);
        }
    }
    // An installed Homebrew-only app is dropped too: the route filter comes before the
    // installed test.
    EXPECT_TRUE(rowsOf("terminal", Mac{.homebrew = HA::broken, .installed = {"warp"}}).empty());
}

// Appcleaner needs 15.6. Version 26.0 passes although its minor 0 is below 6, and 14.9 fails
// although its minor 9 is above it, so the minor counts only when the majors are equal.
// Grandperspective is offered from 15.0 on.
TEST(CatalogueRows, MacOSMinimumComparesMajorThenMinor) {
    const std::vector<std::pair<MacOSVersion, bool>> cases{
        {{15, 0}, false}, {{15, 5}, false}, {{15, 6}, true},
        {{15, 7}, true},  {{26, 0}, true},  {{14, 9}, false},
    };
    for (const auto& [macOS, offered] : cases) {
        SCOPED_TRACE(std::to_string(macOS.major) + "." + std::to_string(macOS.minor));
        EXPECT_EQ(rowOf("remove_apps", "appcleaner", Mac{.macOS = macOS}).has_value(), offered);
        EXPECT_EQ(rowOf("remove_apps", "grandperspective", Mac{.macOS = macOS}).has_value(),
                  macOS.major >= 15);
    }
}

// Neither of the two AI assistants is completely free, so that answer empties the category. A
// skipped question gives the same two rows as accepting free tiers or trials.
TEST(CatalogueRows, CompletelyFreeKeepsOnlyFreeApps) {
    const Mac freeOnly{.price = PP::completelyFree};
    EXPECT_TRUE(rowsOf("ai_assistants", freeOnly).empty());
    EXPECT_FALSE(CatalogueCategory::aiAssistants().hasVisibleEntry(PP::completelyFree));
    for (const auto price : {PP::freeTierOrTrial, PP::skipped}) {
        EXPECT_TRUE(CatalogueCategory::aiAssistants().hasVisibleEntry(price));
        EXPECT_EQ(rowsOf("ai_assistants", Mac{.price = price}).size(), 2u);
    }
    const std::vector<std::pair<std::string, std::string>> gone{
        {"menu_bar", "bartender"}, {"pdf", "pdf-expert"},    {"image_video", "canva"},
        {"terminal", "warp"},      {"messaging", "discord"}, {"gmail", "mimestream"},
    };
    for (const auto& [category, slug] : gone) {
        EXPECT_FALSE(rowOf(category, slug, freeOnly)) << slug;
        // The same slug must be found with the default price answer. Without this check, a
        // misspelt slug would pass the line above.
        EXPECT_TRUE(rowOf(category, slug, Mac{})) << slug;
    }
    // Every category but ai_assistants must still offer something to a user who wants only free
    // apps, even on macOS 15.3.
    for (const auto& category : CatalogueCategory::all()) {
        if (category.id == "ai_assistants")
            continue;
        EXPECT_TRUE(category.hasVisibleEntry(PP::completelyFree)) << category.id;
        EXPECT_FALSE(rowsOf(category.id, freeOnly).empty()) << category.id;
        for (const auto& row : rowsOf(category.id, freeOnly))
            EXPECT_EQ(row.priceLabel, "Free") << *row.slug;
    }
}

// An installed app stays in the list with its slug, label, line and group, but loses the price
// label and the remedy. The remediation identifier stays, so the row can still be matched by it.
TEST(CatalogueRows, InstalledAppKeepsItsIdentifierWithoutPriceOrRemedy) {
    const auto firefox = rowOf("browsers", "firefox", Mac{.installed = {"firefox"}});
    ASSERT_TRUE(firefox);
    EXPECT_EQ(*firefox, (CatalogueRow{.slug = "firefox",
                                      .label = "Firefox",
                                      .line = "Made by the non-profit Mozilla, with strong "
                                              "privacy settings.",
                                      .priceLabel = std::nullopt,
                                      .group = "Keeps your browsing private",
                                      .remediationID = "brew:firefox",
                                      .remediation = std::nullopt}));
    // The identifier follows the current route even for an installed app: Firefox is brew:firefox
    // with Homebrew working and download:firefox without it. Code that stores identifiers must
    // expect both.
    const auto missingHomebrew =
        rowOf("browsers", "firefox", Mac{.homebrew = HA::missing, .installed = {"firefox"}});
    ASSERT_TRUE(missingHomebrew);
    EXPECT_EQ(missingHomebrew->remediationID, "download:firefox");

    // Installed state is applied app by app: having Firefox leaves the price and remedy on Brave's
    // row.
    const auto brave = rowOf("browsers", "brave", Mac{.installed = {"firefox"}});
    ASSERT_TRUE(brave);
    EXPECT_EQ(brave->priceLabel, "Free");
    EXPECT_EQ(brave->group, "Blocks ads for you");
    // Relies on Brave being the first entry of the browsers category and having a brew package, so
    // moving another browser to the front means changing this expectation.
    EXPECT_EQ(brave->remediation,
              SetupRemediation::installBrewPackage(
                  *CatalogueCategory::browsers().entries.front().as<CatalogueApp>()->brew));
}

// The project row appears once ChatGPT or Claude is installed. If the project already exists, the
// row stays but loses its price and remedy, as an installed app's row does.
TEST(CatalogueRows, KnowledgebaseRowNeedsAnAIAssistant) {
    struct Case {
        std::string name;
        std::set<std::string> installed;
        bool knowledgebaseExists;
        bool projectRow;
        bool offered; // with a price and a remedy
    };
    const std::vector<Case> cases{
        {"no assistant", {}, false, false, false},
        {"only other apps", {"obsidian", "firefox"}, false, false, false},
        {"chatgpt", {"chatgpt"}, false, true, true},
        {"claude", {"claude"}, false, true, true},
        {"claude, project there", {"claude"}, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = rowsOf(
            "notes", Mac{.installed = c.installed, .knowledgebaseExists = c.knowledgebaseExists});
        ASSERT_FALSE(rows.empty());
        const auto& first = rows.front();
        EXPECT_EQ(first.label == "AI-Knowledgebase", c.projectRow);
        // The notes category gives two app rows here, and the project row goes in front of them,
        // making three. Installed Obsidian still counts, because installed apps keep their rows.
        EXPECT_EQ(rows.size(), c.projectRow ? 3u : 2u);
        if (!c.projectRow)
            continue;
        EXPECT_EQ(first.slug, std::nullopt);
        EXPECT_EQ(first.line, "Use our example project directly with AI.");
        EXPECT_EQ(first.group, std::nullopt);
        EXPECT_EQ(first.remediationID, "example:knowledgebase");
        if (c.offered) {
            EXPECT_EQ(first.priceLabel, "Free");
            EXPECT_EQ(first.remediation,
                      SetupRemediation::createProject(ProjectTemplate::knowledgebase));
        } else {
            EXPECT_EQ(first.priceLabel, std::nullopt);
            EXPECT_EQ(first.remediation, std::nullopt);
        }
    }
    // Visible for every price answer: a project always counts.
    const CatalogueCategory onlyProject{
        .id = "x", .entries = {CatalogueEntry::project(ProjectTemplate::knowledgebase)}};
    // hasVisibleEntry is given just the price answer, so it can be true while rows is empty. Here
    // rows drops the project because the installed set has no AI assistant.
    EXPECT_TRUE(onlyProject.hasVisibleEntry(PP::completelyFree));
    EXPECT_TRUE(onlyProject.rows(PP::skipped, 15, 0, HA::working, {}, false).empty());
}

// Each template is put in a category of its own, so the row text is checked even for templates
// that no catalogue category may list.
TEST(CatalogueRows, EveryTemplateHasItsProjectRow) {
    const std::vector<std::pair<ProjectTemplate, std::string>> labels{
        {ProjectTemplate::simple, "AI-Simple-Project"},
        {ProjectTemplate::coding, "AI-Coding-Lite"},
        {ProjectTemplate::complete, "AI-Coding-Complete"},
        {ProjectTemplate::knowledgebase, "AI-Knowledgebase"},
        {ProjectTemplate::python, "Python-Example-Project"},
        {ProjectTemplate::jupyter, "Jupyter-Notebooks"},
    };
    for (const auto& [projectTemplate, label] : labels) {
        const CatalogueCategory category{.id = "x",
                                         .entries = {CatalogueEntry::project(projectTemplate)}};
        // Claude must be in the installed set or there would be no row. Homebrew is missing on
        // purpose: creating a project doesn't depend on it.
        const auto rows = category.rows(PP::skipped, 15, 0, HA::missing, {"claude"}, false);
        ASSERT_EQ(rows.size(), 1u) << label;
        EXPECT_EQ(rows[0].label, label);
        EXPECT_EQ(rows[0].remediationID, "example:" + std::string(rawValue(projectTemplate)));
        // Checks that a line is present, not what it says.
        EXPECT_TRUE(rows[0].line.has_value()) << label;
    }
    EXPECT_EQ(exampleProjectRowText(ProjectTemplate::jupyter).line, "");
}

// The lookup is case-sensitive and also reaches the extras, where image_video has to stay last for
// this comparison to hold.
TEST(CatalogueLookup, ByIDMatchesExactly) {
    EXPECT_EQ(CatalogueCategory::byID("browsers"), CatalogueCategory::browsers());
    EXPECT_EQ(CatalogueCategory::byID("image_video"), CatalogueCategory::extras().back());
    EXPECT_EQ(CatalogueCategory::byID("Browsers"), std::nullopt);
    EXPECT_EQ(CatalogueCategory::byID("homebrew"), std::nullopt);
    EXPECT_EQ(CatalogueCategory::byID(""), std::nullopt);
}

// An app with both routes gets two keys, so Spark is found under its brew token and under its
// download slug. Pellum has just the download key, and project entries add no key.
TEST(CatalogueLookup, RemediationIDsLeadBackToSlugs) {
    const auto map = catalogueSlugsByRemediationID(CatalogueCategory::firstPart());
    EXPECT_EQ(map.at("brew:readdle-spark"), "spark");
    EXPECT_EQ(map.at("download:spark"), "spark");
    EXPECT_EQ(map.at("brew:brave-browser"), "brave");
    EXPECT_EQ(map.at("download:pellum"), "pellum");
    EXPECT_FALSE(map.contains("brew:pellum"));
    EXPECT_FALSE(map.contains("brew:handbrake-app")) << "a second-part app";
    for (const auto& [key, slug] : map)
        EXPECT_FALSE(key.starts_with("example:")) << key;
    // 26 casks and 28 downloads.
    EXPECT_EQ(map.size(), 54u);

    // Every app row's identifier is a key, whichever route it takes.
    const auto everything = catalogueSlugsByRemediationID(CatalogueCategory::all());
    EXPECT_EQ(everything.at("brew:handbrake-app"), "handbrake");
    // Running both Homebrew states covers both identifiers an app can show.
    for (const auto homebrew : {HA::working, HA::missing})
        for (const auto& category : CatalogueCategory::all())
            for (const auto& row : rowsOf(category.id, Mac{.macOS = {26, 0}, .homebrew = homebrew}))
                if (row.slug) {
                    // at() throws on a missing key, so an identifier left out of the map fails the
                    // test just as a wrong slug does.
                    EXPECT_EQ(everything.at(row.remediationID), *row.slug);
                }

    // A later app with the same key wins.
    const BrewPackage same{.token = "same", .displayName = "", .bundleNames = {}, .command = {}};
    // Both apps share one package, so both produce the key brew:same. The second entry overwrites
    // the first, and the order of the entries decides the result.
    const CatalogueApp first{.slug = "one", .brew = same};
    const CatalogueApp second{.slug = "two", .brew = same};
    const CatalogueCategory duplicated{
        .id = "x", .entries = {CatalogueEntry::app(first), CatalogueEntry::app(second)}};
    EXPECT_EQ(catalogueSlugsByRemediationID({duplicated}).at("brew:same"), "two");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
