#pragma once
// The Java-repair edition's screen texts: the Java editions' stage texts and row titles, worded
// as finding out what is wrong with Java and fixing it. No state.

#include "model/SpineCopyProviding.h"

namespace qrvn {

class BkwJavaSpineCopy final : public SpineCopyProviding {
public:
    std::optional<SpineScreenCopy>
    screenCopy(const std::string& domainID,
               const std::optional<SetupDiagnosis>& diagnosis) const override;
    std::string summaryRowTitle(const std::string& domainID,
                                const SetupDiagnosis& diagnosis) const override;

    std::string needsAttentionTitle() const override { return "Here's what needs fixing"; }
    std::string allReadyTitle() const override { return "Nothing needs fixing"; }
    std::string verifyingTitle() const override { return "Checking that Java works\u2026"; }
    std::string keepGoingTitle() const override { return "Java is working"; }
    std::string readyHeadline() const override { return "Java is working"; }
    std::string verifiedSubtitle() const override { return "Java was checked and works"; }
    std::string retryAdvice() const override {
        return "Some items below still need setting up. To try again, open this app and click "
               "Check Java. Anything already done is skipped.";
    }
    std::string readyArticlePath() const override { return "java/download"; }
    std::string troubleshootingArticlePath() const override { return "java/unable-to-locate"; }
};

} // namespace qrvn
