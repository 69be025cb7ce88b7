#pragma once
// The Claude Code edition's texts: the Claude family's per-domain screen texts and summary-row
// titles, which the AI and free-apps editions hand to it too, its own titles and article paths,
// and the shared texts for the rest. It also words a configuration that has no texts of its own.

#include "model/SetupDiagnosis.h"
#include "model/SpineCopyProviding.h"
#include "model/SpineScreenCopy.h"

#include <memory>
#include <optional>
#include <string>

namespace qrvn {

struct ClaudeSpineCopyProvider : SpineCopyProviding {
    // The domain's fixed screen, except that a Homebrew repair (not on the PATH, or the set-up
    // line missing) shows the diagnosis texts under the Homebrew window title. Absent for a
    // domain without a screen of its own.
    std::optional<SpineScreenCopy>
    screenCopy(const std::string& domainID,
               const std::optional<SetupDiagnosis>& diagnosis) const override;

    // "Homebrew: " and the repair phrase for a Homebrew repair; otherwise `domainStatusTitle`.
    std::string summaryRowTitle(const std::string& domainID,
                                const SetupDiagnosis& diagnosis) const override;

    std::string verifyingTitle() const override { return "Checking that Claude Code works\u2026"; }
    std::string keepGoingTitle() const override { return "Claude Code is set up"; }
    std::string readyHeadline() const override { return "Your Mac is ready for Claude Code"; }
    std::string readyArticlePath() const override { return "claude-code/update"; }
    std::string troubleshootingArticlePath() const override {
        return "claude-code/command-not-found";
    }

    // One shared instance.
    static std::shared_ptr<const ClaudeSpineCopyProvider> shared();
};

// The texts a configuration's screens use: its own `spineCopy`, else the Claude Code edition's.
std::shared_ptr<const SpineCopyProviding>
spineCopyOrFallback(const std::shared_ptr<const SpineCopyProviding>& spineCopy);

} // namespace qrvn
