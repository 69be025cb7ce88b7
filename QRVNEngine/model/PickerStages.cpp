// The picker stages of the shared stage catalogue: tickable rows for the Claude apps, the code
// editors and the knowledgebase, each row naming the remedy the catalogue offers for it.

#include "model/SetupRemediation.h"
#include "model/SharedStageCatalog.h"

namespace qrvn {

namespace {

using CaskChoice = SpineRenderPolicy::CaskChoice;
using SpecialStageKind = SpineRenderPolicy::SpecialStageKind;
using Tick = CaskChoice::Tick;

// The four leading parameters are all strings, so swapped arguments still compile; keep the order
// label, subtitle, remedy, accessibility. Rows made here start as not recommended and differ in
// their tick rule instead.
CaskChoice row(std::string label, std::string subtitle, std::string remediationID,
               std::string accessibilityID, Tick tick) {
    CaskChoice choice;
    choice.label = std::move(label);
    choice.subtitle = std::move(subtitle);
    choice.remediationID = std::move(remediationID);
    choice.accessibilityID = std::move(accessibilityID);
    choice.recommended = false;
    choice.tick = tick;
    return choice;
}

} // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// remedy's identifier is asked of SetupRemediation rather than typed again, which keeps the row
// and its remedy in step if the identifier changes.
const CaskChoice& SharedStageCatalog::claudeDesktopChoice() {
    static const CaskChoice choice =
        row("Claude Desktop", "App for chat, projects, and coding",
            SetupRemediation::installClaudeDesktop().id(), "install-claude-desktop", Tick::always);
    return choice;
}

// Carries Tick::developers where the desktop app's row carries Tick::always, so the two Claude
// rows follow different tick rules within one stage.
const CaskChoice& SharedStageCatalog::claudeCodeCLIChoice() {
    static const CaskChoice choice =
        row("Claude Code CLI", "Terminal-based coding", SetupRemediation::installClaudeCLI().id(),
            "install-claude-cli", Tick::developers);
    return choice;
}

// Takes its rows from the two functions above, so a change to either choice also reaches this
// stage. Since the stage is built once, the rows are fixed from the first call on.
const SpecialStageKind& SharedStageCatalog::claudeStageKind() {
    static const SpecialStageKind kind = SpecialStageKind::caskMultiselect(
        "Install Claude", "ai-claude", {claudeDesktopChoice(), claudeCodeCLIChoice()}, false);
    return kind;
}

// All four editors carry Tick::never, so no row is favoured over another by its tick rule or by
// the recommended flag.
const SpecialStageKind& SharedStageCatalog::editorStageKind() {
    static const SpecialStageKind kind = SpecialStageKind::caskMultiselect(
        "Install code editor", "editor",
        {
            row("Zed", "Fast, with built-in AI help", SetupRemediation::installZed().id(),
                "install-zed", Tick::never),
            row("Cursor", "Built around AI, based on VS Code",
                SetupRemediation::installCursor().id(), "install-cursor", Tick::never),
            row("Devin Desktop", "Built around AI agents (formerly Windsurf)",
                SetupRemediation::installDevinDesktop().id(), "install-devin-desktop", Tick::never),
            row("VS Code", "Widely used, with many add-ons", SetupRemediation::installVSCode().id(),
                "install-vscode", Tick::never),
        },
        false);
    return kind;
}

const SpecialStageKind& SharedStageCatalog::knowledgebaseStageKind() {
    // The lambda lets each remedy be fetched once and serve for both the caption and the
    // identifier of its row, while the stage is still built a single time.
    static const SpecialStageKind kind = [] {
        const auto obsidian = SetupRemediation::installObsidian();
        const auto tolaria = SetupRemediation::installTolaria();
        return SpecialStageKind::caskMultiselect(
            "Knowledgebase", "notes",
            {
                row("AI-Knowledgebase", "Use our example project directly with AI.",
                    "example:knowledgebase", "install-knowledgebase", Tick::never),
                row("Obsidian", obsidian.caption(), obsidian.id(), "install-obsidian", Tick::never),
                row("Tolaria", tolaria.caption(), tolaria.id(), "install-tolaria", Tick::never),
            },
            false);
    }();
    return kind;
}

} // namespace qrvn
