#pragma once
// The Python edition's screen texts: its own stage screens and summary-row titles, and its
// titles of the verifying, keep-going and outcome screens. No state.

#include "model/SpineCopyProviding.h"

namespace qrvn {

class PythonSpineCopy final : public SpineCopyProviding {
public:
    std::optional<SpineScreenCopy>
    screenCopy(const std::string& domainID,
               const std::optional<SetupDiagnosis>& diagnosis) const override;
    std::string summaryRowTitle(const std::string& domainID,
                                const SetupDiagnosis& diagnosis) const override;

    std::string verifyingTitle() const override { return "Checking that Python works\u2026"; }
    std::string keepGoingTitle() const override { return "Python is ready"; }
    std::string readyHeadline() const override { return "Python is ready to use"; }
    std::string verifiedSubtitle() const override {
        return "Python is installed and can install packages";
    }
    std::string readyArticlePath() const override { return "python"; }
    std::string troubleshootingArticlePath() const override { return "python"; }
};

} // namespace qrvn
