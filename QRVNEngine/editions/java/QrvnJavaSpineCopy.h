#pragma once
// The Java edition's screen texts: the Java editions' stage texts and row titles, worded as
// installing Java. No state.

#include "model/SpineCopyProviding.h"

namespace qrvn {

class QrvnJavaSpineCopy final : public SpineCopyProviding {
public:
    std::optional<SpineScreenCopy>
    screenCopy(const std::string& domainID,
               const std::optional<SetupDiagnosis>& diagnosis) const override;
    std::string summaryRowTitle(const std::string& domainID,
                                const SetupDiagnosis& diagnosis) const override;

    std::string verifyingTitle() const override { return "Checking that Java works\u2026"; }
    std::string keepGoingTitle() const override { return "Java is ready"; }
    std::string readyHeadline() const override { return "Your Mac is ready for Java"; }
    std::string verifiedSubtitle() const override { return "Java was checked and works"; }
    std::string readyArticlePath() const override { return "java/download"; }
    std::string troubleshootingArticlePath() const override { return "java/unable-to-locate"; }
};

} // namespace qrvn
