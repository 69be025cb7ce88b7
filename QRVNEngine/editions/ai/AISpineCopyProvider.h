#pragma once
// The AI edition's screen texts: its two own stages ("ai-apps", "knowledgebase-project"), the
// terminal and Homebrew screens reworded for AI apps, summary rows for the apps and ChatGPT, and
// the extra summary rows that list the Claude and ChatGPT apps and command-line tools. Every
// other stage is worded by the Claude family's texts. No state.

#include "model/ClaudeSpineCopyProvider.h"
#include "model/SpineCopyProviding.h"

#include <optional>
#include <string>
#include <vector>

namespace qrvn {

class AISpineCopyProvider final : public SpineCopyProviding {
public:
    // Words the stages this edition does not word itself.
    ClaudeSpineCopyProvider claude;

    std::optional<SpineScreenCopy>
    screenCopy(const std::string& domainID,
               const std::optional<SetupDiagnosis>& diagnosis) const override;
    // "AI apps: ", "ChatGPT: " or "Pellum: " and the status; the Claude family's otherwise.
    std::string summaryRowTitle(const std::string& domainID,
                                const SetupDiagnosis& diagnosis) const override;

    std::string verifyingTitle() const override { return "Checking your AI apps\u2026"; }
    std::string keepGoingTitle() const override { return "Your AI basics are set up"; }
    std::string readyHeadline() const override { return "Your Mac is ready for AI"; }
    std::string readyArticlePath() const override { return "ai"; }
    std::string troubleshootingArticlePath() const override { return "ai"; }

    // The desktop apps under "ai-apps"; those and the two command-line tools under "ai-claude".
    // None without a profile, for a blocked stage, or for any other domain.
    std::optional<std::vector<SpineSummaryRow>>
    extraSummaryRows(const std::string& domainID, const SetupDiagnosis& diagnosis,
                     const std::optional<SystemProfile>& profile) const override;
};

} // namespace qrvn
