/*
 * Checks how an install stage turns rows and ticks into work. Remedies become a map keyed by
 * identifier, that map limits which rows get seeded and which ticks install, and the chosen
 * remedies end up in a pending install or as plain string keys. Several tests loop over a local
 * table of cases and print the case's name on failure, so a new rule usually means a new table
 * row. Each test builds its own remedies and shares no state with the others.
 */
#include "flow/StageSelections.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Kind = SpineRenderPolicy::SpecialStageKind;
using R = SetupRemediation;

// Rows come out ungrouped and never pre-ticked unless a test says otherwise, so a call spells out
// only what its test depends on.
CaskChoice row(const R& remedy, std::optional<std::string> group = std::nullopt,
               CaskChoice::Tick tick = CaskChoice::Tick::never) {
    CaskChoice choice;
    choice.label = remedy.displayLabel();
    // The same string is the key in remediationsByID and in the sets of ticks, which is how a row
    // finds its remedy.
    choice.remediationID = remedy.id();
    choice.accessibilityID = "install-" + remedy.id();
    choice.tick = tick;
    choice.group = std::move(group);
    return choice;
}

// Keeps order and duplicates, so comparing two results also catches a wrong order or a remedy
// listed twice.
std::vector<std::string> ids(const std::vector<R>& remedies) {
    std::vector<std::string> out;
    for (const auto& remedy : remedies)
        out.push_back(remedy.id());
    return out;
}

TEST(CatalogueRunsTest, ConsecutiveRowsOfOneGroupShareARunAndAGroupComingBackStartsAnother) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> groups;
        std::vector<std::pair<std::optional<std::string>, std::size_t>> runs; // group, size
    };
    const std::optional<std::string> none;
    // "A A B A" must give sizes 2, 1, 1. Gathering rows by group name would give 3 and 1 and move
    // the last row ahead of B.
    const std::vector<Case> cases{
        {"none", {}, {}},
        {"A A B A", {"A", "A", "B", "A"}, {{"A", 2}, {"B", 1}, {"A", 1}}},
        {"ungrouped rows share one run", {none, none, "A"}, {{none, 2}, {"A", 1}}},
        {"ungrouped between groups", {"A", none, "A"}, {{"A", 1}, {none, 1}, {"A", 1}}},
    };
    // One remedy per row of the longest case, which has four. A longer case needs more entries
    // here, or remedies[i] reads past the end.
    const R remedies[] = {R::installZed(), R::installCursor(), R::installVSCode(),
                          R::installObsidian()};
    for (const auto& c : cases) {
        std::vector<CaskChoice> rows;
        for (std::size_t i = 0; i < c.groups.size(); ++i)
            rows.push_back(row(remedies[i], c.groups[i]));
        const auto runs = catalogueRuns(rows);
        // Must stop the test on a mismatch, because the loop below indexes c.runs with positions
        // taken from runs.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.name;
        // Counts across all runs and isn't reset: with "A A B A" the first run covers rows 0 and
        // 1, the second row 2, the third row 3.
        std::size_t next = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // Two runs can carry the same group, so the position is what tells them apart.
            EXPECT_EQ(runs[i].position, i) << c.name;
            EXPECT_EQ(runs[i].group, c.runs[i].first) << c.name;
            ASSERT_EQ(runs[i].items.size(), c.runs[i].second) << c.name;
            for (const auto& item : runs[i].items)
                EXPECT_EQ(item, rows[next++]) << c.name << ": rows keep their order";
        }
    }
}

TEST(RemediationsByIDTest, TheFirstRemedyOfAnIdentifierWins) {
    // Two remedies that differ only in a flag share their identifier.
    const auto refreshing = R::installUv(true), plain = R::installUv(false);
    // Both checks guard the premise. If the identifiers differed, or equality ignored the flag,
    // the expectations below would prove nothing about which remedy wins.
    ASSERT_EQ(refreshing.id(), plain.id());
    ASSERT_NE(refreshing, plain);
    // The plain remedy comes last on purpose: if later entries overwrote earlier ones, it would be
    // the one found under the shared identifier.
    const auto byID = remediationsByID({refreshing, R::installZed(), plain});
    ASSERT_EQ(byID.size(), 2u);
    EXPECT_EQ(byID.at(plain.id()), refreshing);
    EXPECT_EQ(offeredIDs(byID), (std::set<std::string>{plain.id(), R::installZed().id()}));
    EXPECT_TRUE(remediationsByID({}).empty());
}

TEST(SeedCatalogueSelectionTest, SeedsOncePerStageAndOnlyOfferedRows) {
    const auto zed = R::installZed(), cursor = R::installCursor(), code = R::installVSCode();
    // Cursor's app is already on the Mac: the stage does not offer it.
    const auto byID = remediationsByID({zed, code});
    // The cursor row asks to be ticked always but has no entry in byID, so no case below may tick
    // it: being offered comes before the row's own tick rule.
    const std::vector<CaskChoice> items{row(zed, {}, CaskChoice::Tick::never),
                                        row(cursor, {}, CaskChoice::Tick::always),
                                        row(code, {}, CaskChoice::Tick::developers)};
    struct Case {
        const char* name;
        bool preselects;
        bool developer;
        std::set<std::string> ticked;
    };
    // Preselecting overrides the tick rule: the last case ticks zed, whose rule is never, and
    // code, although the user is no developer.
    const std::vector<Case> cases{
        {"nothing pre-ticked", false, false, {}},
        {"developers' row for a developer", false, true, {code.id()}},
        {"every installable row", true, false, {zed.id(), code.id()}},
    };
    for (const auto& c : cases) {
        // Fresh sets for each case make the first call a first visit. The foreign tick shows
        // whether seeding adds to the selection or replaces it.
        std::set<std::string> selected{"other-stage-tick"}, seeded;
        EXPECT_TRUE(seedCatalogueSelection(selected, seeded, "editors", items, byID, c.preselects,
                                           c.developer))
            << c.name;
        auto expected = c.ticked;
        expected.insert("other-stage-tick"); // a union: other stages' ticks stay
        EXPECT_EQ(selected, expected) << c.name;
        EXPECT_EQ(seeded, std::set<std::string>{"editors"}) << c.name;

        // The user un-ticks everything; a later visit of the same stage keeps it so.
        selected.clear();
        // False means nothing was seeded. The decision rests on the stage's name in seeded, not on
        // selected being empty, or clearing every tick would bring them back.
        EXPECT_FALSE(seedCatalogueSelection(selected, seeded, "editors", items, byID, c.preselects,
                                            c.developer))
            << c.name;
        EXPECT_TRUE(selected.empty()) << c.name;
    }
}

TEST(SelectedCatalogueRemediesTest, InstallableTicksInItemOrder) {
    const auto zed = R::installZed(), cursor = R::installCursor(), code = R::installVSCode(),
               notes = R::installObsidian();
    const std::vector<CaskChoice> items{row(zed), row(cursor), row(code), row(notes)};
    // Listed in another order than items, so the expected order can come only from the rows.
    const auto byID = remediationsByID({notes, code, cursor, zed});
    struct Case {
        const char* name;
        std::set<std::string> ticked;
        std::map<std::string, R> offered;
        std::vector<std::string> expected;
        bool enabled;
    };
    // The button is enabled exactly in the cases where the expected list isn't empty. It must not
    // light up for ticks that would install nothing.
    const std::vector<Case> cases{
        {"nothing ticked", {}, byID, {}, false},
        {"two of four, in item order",
         {notes.id(), cursor.id()},
         byID,
         {cursor.id(), notes.id()},
         true},
        {"ticks of other stages only", {"elsewhere"}, byID, {}, false},
        {"a tick on a row the stage no longer offers",
         {zed.id(), code.id()},
         remediationsByID({code}),
         {code.id()},
         true},
        {"only not-offered ticks", {zed.id()}, remediationsByID({code}), {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(selectedCatalogueRemedies(items, c.offered, c.ticked)), c.expected) << c.name;
        EXPECT_EQ(catalogueInstallEnabled(c.ticked, c.offered), c.enabled) << c.name;
    }

    // A row listed twice installs once.
    const std::vector<CaskChoice> doubled{row(zed), row(zed)};
    // The ticks are a set and hold zed once, so the repeat comes from the rows and has to be
    // dropped while walking them.
    EXPECT_EQ(ids(selectedCatalogueRemedies(doubled, byID, {zed.id()})), ids({zed}));
}

TEST(PriceChipTintTest, ByTheLabelsExactText) {
    // Upper and lower case and a trailing space count: "free" and "Free " both fall through to
    // amber, the tint for a label that matches neither known text.
    const std::vector<std::pair<std::string, PriceTint>> cases{
        {"Free", PriceTint::green},
        {"Free plan", PriceTint::blue},
        {"Free trial, then paid", PriceTint::amber},
        {"free", PriceTint::amber},
        {"Free ", PriceTint::amber},
        {"", PriceTint::amber},
    };
    for (const auto& [label, tint] : cases)
        EXPECT_EQ(priceChipTint(label), tint) << '"' << label << '"';
}

TEST(PathRepairTest, TheRepairsRunWithTheDesktopAppOnlyWhenTicked) {
    const auto repair = R::repairPath("/opt/homebrew/bin");
    const auto local = R::repairPath("/Users/me/.local/bin");
    const auto desktop = R::installClaudeDesktop();
    const auto cli = R::installClaudeCLI();
    // The desktop app stands between the two repairs, so the ticked result shows that stage order
    // is kept. The command-line remedy stays out either way.
    const std::vector<R> stage{repair, cli, desktop, local};
    EXPECT_EQ(pathRepairRemedies(stage, false), (std::vector<R>{repair, local}));
    EXPECT_EQ(pathRepairRemedies(stage, true), (std::vector<R>{repair, desktop, local}));
}

TEST(PendingInstallsTest, EachButtonsPanelIdTitleRemediesAndFailureRule) {
    const auto zed = R::installZed(), cursor = R::installCursor();
    const auto repair = R::repairPath("/opt/homebrew/bin");
    const Kind::GroupedInstall grouped{"Install the editors", "editors-all", "install-editors"};
    // The item list is empty, yet the expected install holds two remedies: they come from the
    // second argument, not from the stage's kind.
    const Kind::CaskMultiselect casks{"Install apps", "category-install", {}, false};
    using P = SetupFlowModel::PendingInstall;
    // The fourth field is the failure rule: false for a single remedy and a grouped install, true
    // for path repair, languages and a catalogue run.
    const std::vector<std::pair<P, P>> cases{
        {remedyPendingInstall(zed), P{zed.id(), zed.displayLabel(), {zed}, false, {}}},
        {groupedPendingInstall(grouped, {zed, cursor}),
         P{"editors-all", "Install the editors", {zed, cursor}, false, {}}},
        {pathRepairPendingInstall(repair, {repair}),
         P{repair.id(), repair.displayLabel(), {repair}, true, {}}},
        {languagesPendingInstall({zed}),
         P{"languages", "Install programming languages", {zed}, true, {}}},
        {catalogueRunPendingInstall(casks, {cursor, zed}),
         P{"category-install", "Install apps", {cursor, zed}, true, {}}},
    };
    for (const auto& [made, expected] : cases)
        EXPECT_EQ(made, expected) << expected.id;
}

// The override is looked up by the remedy's identifier. An entry under another identifier changes
// nothing, and one that matches is used as it stands.
TEST(RemedyCaptionTest, TheEditionsTextReplacesTheRemedysOwn) {
    const auto zed = R::installZed();
    EXPECT_EQ(remedyCaption(zed, {}), zed.caption());
    EXPECT_EQ(remedyCaption(zed, {{zed.id(), "Edition text"}}), "Edition text");
    EXPECT_EQ(remedyCaption(zed, {{zed.id(), ""}}), "");
    EXPECT_EQ(remedyCaption(zed, {{"other", "Not this"}}), zed.caption());
}

TEST(ApplySelectionKeysTest, KeysByTheStagesKind) {
    const auto zed = R::installZed(), cursor = R::installCursor(), code = R::installVSCode();
    const auto casks = Kind::caskMultiselect("t", "i", {row(code), row(zed), row(cursor)}, false);
    // Cursor has a row but no tick, "elsewhere" a tick but no row; neither may yield a key.
    const std::set<std::string> selectedCasks{zed.id(), code.id(), "elsewhere"};
    const std::set<std::string> skills{"zeta", "alpha"};
    const std::set<QRVNLanguage> languages{QRVNLanguage::rust, QRVNLanguage::java,
                                           QRVNLanguage::python};
    struct Case {
        const char* name;
        std::optional<Kind> kind;
        std::vector<std::string> keys;
    };
    // Cask keys are bare identifiers, while languages and skills carry a prefix.
    const std::vector<Case> cases{
        {"casks in item order", casks, {code.id(), zed.id()}},
        {"languages in the fixed order",
         Kind::languagesMultiselect(),
         {"language:python", "language:java", "language:rust"}},
        {"skills sorted", Kind::skillsMultiselect(), {"skill:alpha", "skill:zeta"}},
        {"an MCP slug outside the stage's bundle", Kind::mcpMultiselect(), {}},
        {"grouped install", Kind::groupedInstall("t", "i", "a"), {}},
        {"no kind", std::nullopt, {}},
    };
    // Every case gets the same selections of all sorts, so a key from the wrong sort would show
    // up.
    for (const auto& c : cases)
        EXPECT_EQ(applySelectionKeys(c.kind, "no-such-stage", selectedCasks, skills,
                                     {"not-a-server"}, languages),
                  c.keys)
            << c.name;

    // MCP keys keep only the stage's own servers, sorted.
    EXPECT_EQ(applySelectionKeys(Kind::mcpMultiselect(), "mcp-workteams", {}, {},
                                 {"slack", "fetch", "notion"}, {}),
              (std::vector<std::string>{"mcp:notion", "mcp:slack"}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
