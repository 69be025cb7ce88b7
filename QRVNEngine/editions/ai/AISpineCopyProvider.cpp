/*
 * Chooses the words for a stage by its domain ID, trying the edition's own texts first and leaving
 * the rest to the Claude family's provider. The texts of the edition's own two stages come from
 * the same diagnosis functions the planner uses, so screen and plan can't word them differently.
 * Summary titles are worded from the diagnosis, while the extra rows read the profile directly.
 */
#include "editions/ai/AISpineCopyProvider.h"

#include "editions/ai/AISpineProvider.h"
#include "model/FoundationDiagnoses.h"

namespace qrvn {

namespace {

using Classification = SetupDiagnosisClassification;

// The stage's own texts when it has a diagnosis, else the texts of its "not yet" diagnosis.
SpineScreenCopy ownStageScreen(std::string windowTitle,
                               const std::optional<SetupDiagnosis>& diagnosis,
                               const SetupDiagnosis& notYet) {
    // Both choices are const objects owned by the caller, so this binds without a copy. The
    // strings are copied into the result before a temporary passed as notYet ends.
    const SetupDiagnosis& shown = diagnosis ? *diagnosis : notYet;
    return {std::move(windowTitle), shown.headline, shown.detail, std::nullopt};
}

// With no default case, the compiler can warn when a classification is added. Until it is handled,
// a new value falls through to the last text.
std::string statusWord(Classification classification) {
    switch (classification) {
    case Classification::ready:
        return "installed";
    case Classification::fixable:
        return "not installed yet";
    case Classification::blocked:
        return "needs attention";
    case Classification::unknown:
        break;
    }
    return "couldn't check";
}

// Words and flag come from the same value, so a row can't say one thing and mark another.
SpineSummaryRow row(const std::string& name, bool installed) {
    return {name + ": " + (installed ? "installed" : "not installed yet"), installed};
}

} // namespace

std::optional<SpineScreenCopy>
AISpineCopyProvider::screenCopy(const std::string& domainID,
                                const std::optional<SetupDiagnosis>& diagnosis) const {
    // Relies on a default-made SystemProfile having both desktop app flags false; otherwise the
    // fallback would show the "already installed" text.
    if (domainID == "ai-apps")
        return ownStageScreen("AI apps", diagnosis, aiAppsDiagnosis(SystemProfile{}));
    if (domainID == "knowledgebase-project")
        return ownStageScreen("Knowledgebase", diagnosis, knowledgebaseProjectDiagnosis(false));
    // The diagnosis isn't used here: the text is the same whether or not Warp is installed.
    if (domainID == "warp")
        return SpineScreenCopy{
            "The terminal", "Install Warp, a better terminal",
            "A terminal is the app where you type commands. Warp is a free terminal with AI to "
            "help you learn and remember commands. The AI help needs a Warp account and uses AI "
            "credits.",
            std::nullopt};

    // Kept non-const because the Homebrew screen is altered in place: its body is replaced and its
    // footer removed, while the title and headline stay as the Claude family words them.
    auto screen = claude.screenCopy(domainID, diagnosis);
    if (domainID != "homebrew" || !screen)
        return screen;
    // The two Homebrew repairs speak for themselves, as in the Claude family.
    if (diagnosis && (diagnosis->headline == kHomebrewNotOnPathHeadline ||
                      diagnosis->headline == kHomebrewShellenvMissingHeadline))
        return screen;
    screen->body = "This installs Homebrew, the macOS package manager, and makes sure it can be "
                   "found on your command PATH. This app uses it to install your AI apps.";
    // Otherwise a footer from the Claude family would remain under the new body.
    screen->footer.reset();
    return screen;
}

std::string AISpineCopyProvider::summaryRowTitle(const std::string& domainID,
                                                 const SetupDiagnosis& diagnosis) const {
    // A fixable codex stage, for instance, becomes "ChatGPT: not installed yet".
    if (domainID == "ai-apps")
        return "AI apps: " + statusWord(diagnosis.classification);
    if (domainID == "codex")
        return "ChatGPT: " + statusWord(diagnosis.classification);
    if (domainID == "pellum")
        return "Pellum: " + statusWord(diagnosis.classification);
    return claude.summaryRowTitle(domainID, diagnosis);
}

std::optional<std::vector<SpineSummaryRow>>
AISpineCopyProvider::extraSummaryRows(const std::string& domainID, const SetupDiagnosis& diagnosis,
                                      const std::optional<SystemProfile>& profile) const {
    if (!profile || diagnosis.classification == Classification::blocked)
        return std::nullopt;
    if (domainID != "ai-apps" && domainID != "ai-claude")
        return std::nullopt;
    const AITooling& ai = profile->aiTooling;
    std::vector<SpineSummaryRow> rows{row("Claude Desktop", ai.claudeCodeDesktop),
                                      row("ChatGPT Desktop", ai.chatgptDesktop)};
    if (domainID == "ai-claude") {
        // A known location counts as well as the flag, so a command that was located shows as
        // installed even when its flag is false.
        rows.push_back(row("Claude Code CLI", ai.claudeCodeCLI || !ai.claudeCliLocations.empty()));
        rows.push_back(row("ChatGPT Codex CLI", ai.codexCLI || !ai.codexCliLocations.empty()));
    }
    return rows;
}

} // namespace qrvn
