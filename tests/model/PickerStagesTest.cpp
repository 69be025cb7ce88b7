/*
 * Checks the rows of the three picker stages and the list of agent skills. A row and a remedy are
 * tied together only by the remediationID string, so the tests compare the rows with what the
 * catalogue offers for an empty and for an equipped Mac. Those offered identifiers then go into
 * preselectedRemediationIDs, which combines them with each row's tick rule and the developer flag.
 * The skill test applies the same developer split to availableAgentSkills.
 */
#include "configuration/AgentSkillCatalog.h"
#include "model/SharedStageCatalog.h"

#include <gtest/gtest.h>

#include <set>

namespace qrvn {
namespace QRVN_UNITY_ID {

using CaskChoice = SpineRenderPolicy::CaskChoice;
using Tick = CaskChoice::Tick;
using Multiselect = SpineRenderPolicy::SpecialStageKind::CaskMultiselect;

// The returned reference points into kind, so kind must outlive its use.
const Multiselect& picker(const SpineRenderPolicy::SpecialStageKind& kind) {
    const auto* multiselect = kind.as<Multiselect>();
    EXPECT_NE(multiselect, nullptr);
    return *multiselect;
}

// Holds only the values that differ between rows. What the rows have in common, such as not being
// recommended, is checked directly in expectRows.
struct Row {
    std::string label;
    std::string subtitle;
    std::string remediationID;
    std::string accessibilityID;
    Tick tick;
};

void expectRows(const Multiselect& stage, const std::vector<Row>& rows) {
    // The loop below indexes stage.items by the expected row count, so a different size has to
    // stop here. ASSERT returns from this helper only; the calling test goes on with its next
    // stage.
    ASSERT_EQ(stage.items.size(), rows.size()) << stage.installID;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CaskChoice& item = stage.items[i];
        EXPECT_EQ(item.label, rows[i].label);
        EXPECT_EQ(item.subtitle, rows[i].subtitle) << item.label;
        EXPECT_EQ(item.remediationID, rows[i].remediationID) << item.label;
        EXPECT_EQ(item.accessibilityID, rows[i].accessibilityID) << item.label;
        EXPECT_EQ(item.tick, rows[i].tick) << item.label;
        EXPECT_FALSE(item.recommended) << item.label;
        // One check covers three optional fields: if any of them is set, the whole condition is
        // true and the row fails.
        EXPECT_FALSE(item.priceLabel || item.group || item.catalogueSlug) << item.label;
    }
}

TEST(PickerStages, RowsOfTheThreeStages) {
    const auto& claude = picker(SharedStageCatalog::claudeStageKind());
    EXPECT_EQ(claude.title, "Install Claude");
    EXPECT_EQ(claude.installID, "ai-claude");
    EXPECT_FALSE(claude.preselectsInstallable);
    expectRows(claude, {
                           {"Claude Desktop", "App for chat, projects, and coding", "brew:claude",
                            "install-claude-desktop", Tick::always},
                           {"Claude Code CLI", "Terminal-based coding", "brew:claude-code@latest",
                            "install-claude-cli", Tick::developers},
                       });
    // The single-choice functions must return the same values as the rows of the stage, with the
    // desktop app first, so a change to one side alone fails here.
    EXPECT_EQ(claude.items[0], SharedStageCatalog::claudeDesktopChoice());
    EXPECT_EQ(claude.items[1], SharedStageCatalog::claudeCodeCLIChoice());

    const auto& editor = picker(SharedStageCatalog::editorStageKind());
    EXPECT_EQ(editor.title, "Install code editor");
    EXPECT_EQ(editor.installID, "editor");
    EXPECT_FALSE(editor.preselectsInstallable);
    expectRows(editor,
               {
                   {"Zed", "Fast, with built-in AI help", "brew:zed", "install-zed", Tick::never},
                   {"Cursor", "Built around AI, based on VS Code", "brew:cursor", "install-cursor",
                    Tick::never},
                   {"Devin Desktop", "Built around AI agents (formerly Windsurf)",
                    "brew:devin-desktop", "install-devin-desktop", Tick::never},
                   {"VS Code", "Widely used, with many add-ons", "brew:visual-studio-code",
                    "install-vscode", Tick::never},
               });

    // The Obsidian and Tolaria subtitles are read from the remedies' captions instead of being
    // spelled out, so the picker and the remedy must show the same sentence.
    const auto& notes = picker(SharedStageCatalog::knowledgebaseStageKind());
    EXPECT_EQ(notes.title, "Knowledgebase");
    EXPECT_EQ(notes.installID, "notes");
    EXPECT_FALSE(notes.preselectsInstallable);
    expectRows(notes, {
                          {"AI-Knowledgebase", "Use our example project directly with AI.",
                           "example:knowledgebase", "install-knowledgebase", Tick::never},
                          {"Obsidian", SetupRemediation::installObsidian().caption(),
                           "brew:obsidian", "install-obsidian", Tick::never},
                          {"Tolaria", SetupRemediation::installTolaria().caption(), "brew:tolaria",
                           "install-tolaria", Tick::never},
                      });
}

// Asks the catalogue with an empty session, so the answer varies only with the domain, profile and
// bundle given. The set drops order and duplicates, which suits the lookups and size check below.
std::set<std::string> offeredIDs(const std::string& domain, const SystemProfile& profile,
                                 const SetupProbeBundle& bundle) {
    std::set<std::string> ids;
    for (const auto& remedy :
         SharedStageCatalog{}.remediations(domain, profile, bundle, SetupSession::empty()))
        ids.insert(remedy.id());
    return ids;
}

// Every row names a remedy that the catalogue offers on the same stage while the app is missing,
// and no longer offers once it is installed.
TEST(PickerStages, RowsNameTheRemediesTheCatalogueOffers) {
    // Carries a profile and a probe bundle because the two report different things: Obsidian and
    // Tolaria are flags in the profile, while the example knowledgebase is a flag in the bundle.
    struct Case {
        const char* domain;
        const SpineRenderPolicy::SpecialStageKind& kind;
        SystemProfile installed;
        SetupProbeBundle installedBundle;
    };
    SystemProfile claudeInstalled;
    claudeInstalled.aiTooling.claudeCodeDesktop = true;
    claudeInstalled.aiTooling.claudeCodeCLI = true;
    claudeInstalled.aiTooling.claudeCliLocations = {"/opt/homebrew/bin/claude"};
    SystemProfile editorsInstalled;
    editorsInstalled.aiTooling.zed = editorsInstalled.aiTooling.cursor = true;
    editorsInstalled.aiTooling.devin = editorsInstalled.aiTooling.vsCode = true;
    SystemProfile notesInstalled;
    notesInstalled.markdownEditors.obsidian = notesInstalled.markdownEditors.tolaria = true;
    SetupProbeBundle knowledgebase;
    knowledgebase.knowledgebaseExists = true;

    const Case cases[] = {
        {"ai-claude", SharedStageCatalog::claudeStageKind(), claudeInstalled, {}},
        {"editor", SharedStageCatalog::editorStageKind(), editorsInstalled, {}},
        {"notes", SharedStageCatalog::knowledgebaseStageKind(), notesInstalled, knowledgebase},
    };
    for (const auto& c : cases) {
        const auto& stage = picker(c.kind);
        EXPECT_EQ(stage.installID, c.domain);
        // A default profile and bundle stand for a Mac on which nothing has been found.
        const auto missing = offeredIDs(c.domain, {}, {});
        const auto present = offeredIDs(c.domain, c.installed, c.installedBundle);
        for (const auto& item : stage.items) {
            EXPECT_TRUE(missing.contains(item.remediationID)) << c.domain << " " << item.label;
            EXPECT_FALSE(present.contains(item.remediationID)) << c.domain << " " << item.label;
        }
        // Together with the contains checks this rules out extra remedies: with two distinct
        // Claude rows both found and two identifiers offered, there is no remedy left without a
        // row.
        EXPECT_EQ(missing.size(), stage.items.size()) << c.domain;
    }
}

TEST(PickerStages, OnlyClaudeRowsStartTicked) {
    // The expected identifiers are in row order, since the result is compared as a vector. For a
    // non-developer the CLI row with Tick::developers drops out and only "brew:claude" stays;
    // editors and notes have Tick::never, so even a developer starts with none ticked.
    struct Case {
        const char* name;
        const SpineRenderPolicy::SpecialStageKind& kind;
        const char* domain;
        bool developer;
        std::vector<std::string> ticked;
    } cases[] = {
        {"Claude, not a developer",
         SharedStageCatalog::claudeStageKind(),
         "ai-claude",
         false,
         {"brew:claude"}},
        {"Claude, developer",
         SharedStageCatalog::claudeStageKind(),
         "ai-claude",
         true,
         {"brew:claude", "brew:claude-code@latest"}},
        {"editors, developer", SharedStageCatalog::editorStageKind(), "editor", true, {}},
        {"knowledgebase, developer",
         SharedStageCatalog::knowledgebaseStageKind(),
         "notes",
         true,
         {}},
    };
    for (const auto& c : cases) {
        const auto& stage = picker(c.kind);
        // The offered identifiers come from an empty profile, so nothing is filtered out as
        // installed and the tick rule alone decides.
        EXPECT_EQ(CaskChoice::preselectedRemediationIDs(stage.items, offeredIDs(c.domain, {}, {}),
                                                        stage.preselectsInstallable, c.developer),
                  c.ticked)
            << c.name;
    }

    // Claude Desktop already installed: its row is not offered, so not ticked.
    SystemProfile desktop;
    // Only the desktop flag is set, so the CLI remedy is still offered. With the developer flag
    // true, the result is the CLI row alone, although the desktop row is marked Tick::always.
    desktop.aiTooling.claudeCodeDesktop = true;
    const auto& claude = picker(SharedStageCatalog::claudeStageKind());
    EXPECT_EQ(CaskChoice::preselectedRemediationIDs(
                  claude.items, offeredIDs("ai-claude", desktop, {}), false, true),
              std::vector<std::string>{"brew:claude-code@latest"});
}

TEST(AgentSkillCatalog, DeveloperSkillsOnlyForDevelopers) {
    struct Expected {
        std::string slug;
        std::string displayName;
        std::string badge;
        bool developerOnly;
    };
    // The order matters because skills are compared by index. The two developer skills stand last,
    // so the shorter list for other users must equal the first three entries.
    const std::vector<Expected> all{
        {"humanizer", "Humanizer", "Rewrites text so it doesn't contain obvious AI wording.",
         false},
        {"grilling", "Grill me",
         "Type \"grill me\" for any plan or idea, and AI asks you questions, until nothing is "
         "unclear.",
         false},
        {"wait-what", "Wait what",
         "When an answer doesn't make sense, type /wait-what and AI explains it more simply.",
         false},
        {"antivibe", "Antivibe", "Explains code the AI wrote, as short lessons.", true},
        {"learning-opportunities", "Learning opportunities",
         "After AI builds something, offers a short learning exercise to explain it.", true},
    };
    for (const bool developer : {false, true}) {
        const auto skills = availableAgentSkills(developer);
        // Guards the indexing below: a list longer than the five expected entries would read past
        // the end of all.
        ASSERT_EQ(skills.size(), developer ? 5u : 3u);
        for (std::size_t i = 0; i < skills.size(); ++i) {
            EXPECT_EQ(skills[i].slug, all[i].slug);
            EXPECT_EQ(skills[i].displayName, all[i].displayName);
            EXPECT_EQ(skills[i].badge, all[i].badge);
            EXPECT_EQ(skills[i].developerOnly, all[i].developerOnly);
            // The bundle source must carry the skill's own slug, so renaming a slug means renaming
            // its source too.
            EXPECT_EQ(skills[i].source, AgentSkill::Source::bundle(all[i].slug));
            EXPECT_FALSE(skills[i].preselected);
        }
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
