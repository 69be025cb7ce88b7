#pragma once
// The Homebrew edition's screen texts: its foundation and offer stages and its summary rows.
// No state.

#include "model/SpineCopyProviding.h"

namespace qrvn {

class BrewSpineCopy final : public SpineCopyProviding {
public:
    // "clt", "homebrew", "user-package", "warp" and "pellum"; none for any other stage. A
    // Homebrew finding that needs its own words ("can't find it", "Intel Mac", "Finish") is
    // shown as diagnosed. Never a footer.
    std::optional<SpineScreenCopy>
    screenCopy(const std::string& domainID,
               const std::optional<SetupDiagnosis>& diagnosis) const override;
    // "<title>: <status>", Homebrew's special states in words of their own.
    std::string summaryRowTitle(const std::string& domainID,
                                const SetupDiagnosis& diagnosis) const override;

    std::string verifyingTitle() const override { return "Checking that Homebrew works\u2026"; }
    std::string keepGoingTitle() const override { return "Homebrew is set up"; }
    std::string readyHeadline() const override { return "Homebrew is ready to use"; }
    std::string readyArticlePath() const override { return "homebrew/4"; }
    std::string troubleshootingArticlePath() const override { return "homebrew"; }
};

} // namespace qrvn
