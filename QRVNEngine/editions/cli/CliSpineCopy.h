#pragma once
// The command-line edition's screen texts: its stage screens (Command Line Tools, Homebrew,
// Warp, the project editor), its summary-row titles, its titles and article paths, and the
// shared texts for the rest. No state.

#include "model/SpineCopyProviding.h"

namespace qrvn {

class CliSpineCopy : public SpineCopyProviding {
public:
    // Absent for a domain without a screen of its own. The Homebrew screen shows a repair
    // diagnosis's own headline and detail.
    std::optional<SpineScreenCopy>
    screenCopy(const std::string& domainID,
               const std::optional<SetupDiagnosis>& diagnosis) const override;
    // A name, ": " and a status; a Homebrew repair's short phrase as the status.
    std::string summaryRowTitle(const std::string& domainID,
                                const SetupDiagnosis& diagnosis) const override;

    std::string verifyingTitle() const override {
        return "Checking that the command line works\u2026";
    }
    std::string keepGoingTitle() const override { return "Command line basics are ready"; }
    std::string readyHeadline() const override { return "Your command line is ready"; }
    std::string readyArticlePath() const override { return "commandlinetools"; }
    std::string troubleshootingArticlePath() const override { return "commandlinetools"; }
};

// The coding edition's texts: the command-line edition's stage screens and rows under its own
// titles and article paths.
class CodeSpineCopy final : public CliSpineCopy {
public:
    std::string verifyingTitle() const override {
        return "Checking that your coding tools work\u2026";
    }
    std::string keepGoingTitle() const override { return "The basics are ready, but keep going"; }
    std::string readyHeadline() const override { return "Your Mac is ready for coding"; }
    std::string readyArticlePath() const override { return "quorvane/coming-soon"; }
    std::string troubleshootingArticlePath() const override { return "quorvane/coming-soon"; }
};

} // namespace qrvn
