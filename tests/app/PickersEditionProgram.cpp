// A test edition of the application, for the end-to-end walk of the pickers that only other
// editions' plans hold: the free-apps edition's configuration with a plan of the Command Line
// Tools, Homebrew, a typed Homebrew package, the agents' skills, the work-team connectors and Git
// with GitHub, all primary. The typed package is worded and offered as the Homebrew edition
// does; the other pickers are the developer editions' own.

#include "Application.h"

#include "composition/CompositionRoot.h"
#include "editions/apps/AppsSpineCopyProvider.h"
#include "editions/apps/AppsSpineProvider.h"
#include "editions/brew/BrewSpineCopy.h"
#include "model/BasicSetupStage.h"
#include "model/BrewSpineProvider.h"
#include "model/DomainPlacement.h"
#include "model/ProductConfig.h"
#include "model/SetupAction.h"
#include "model/SetupWorkflow.h"
#include "model/SharedStageCatalog.h"
#include "model/SpineCopyProviding.h"
#include "model/SpineProvider.h"
#include "model/WorkflowStep.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using qrvn::SetupProbeBundle;
using qrvn::SetupRemediation;
using qrvn::SetupSession;
using qrvn::SystemProfile;

constexpr const char* kPlan[] = {"clt",    "homebrew",      "user-package",
                                 "skills", "mcp-workteams", "git"};

class PickersSpineProvider final : public qrvn::SpineProvider {
public:
    std::optional<qrvn::SetupWorkflow> workflow(const std::optional<std::string>& leadingText,
                                                const SystemProfile& profile,
                                                const SetupProbeBundle& bundle,
                                                const SetupSession& session) const override {
        if (leadingText)
            return std::nullopt;
        qrvn::SetupWorkflow plan;
        for (const std::string domainID : kPlan) {
            std::vector<qrvn::SetupAction> actions;
            for (const auto& remedy : remediations(domainID, profile, bundle, session))
                actions.push_back(qrvn::SetupAction::forRemedy(remedy));
            plan.steps.push_back(qrvn::WorkflowStep{
                std::make_shared<qrvn::BasicSetupStage>(
                    domainID, qrvn::BrewSpineProvider::diagnosis(domainID, profile, bundle),
                    std::move(actions)),
                qrvn::DomainPlacement::primary});
        }
        return plan;
    }

    // The free-apps edition's remedies: its Homebrew foundation, none for the typed package, the
    // shared catalogue's for the rest.
    std::vector<SetupRemediation> remediations(const std::string& domainID,
                                               const SystemProfile& profile,
                                               const SetupProbeBundle& bundle,
                                               const SetupSession& session) const override {
        return apps_.remediations(domainID, profile, bundle, session);
    }

private:
    qrvn::AppsSpineProvider apps_;
};

// The free-apps edition's texts, with the Homebrew edition's words for the typed package.
class PickersSpineCopy final : public qrvn::SpineCopyProviding {
public:
    std::optional<qrvn::SpineScreenCopy>
    screenCopy(const std::string& domainID,
               const std::optional<qrvn::SetupDiagnosis>& diagnosis) const override {
        if (domainID == "user-package")
            return brew_.screenCopy(domainID, diagnosis);
        return apps_.screenCopy(domainID, diagnosis);
    }
    std::string summaryRowTitle(const std::string& domainID,
                                const qrvn::SetupDiagnosis& diagnosis) const override {
        if (domainID == "user-package")
            return brew_.summaryRowTitle(domainID, diagnosis);
        return apps_.summaryRowTitle(domainID, diagnosis);
    }
    std::string verifyingTitle() const override { return apps_.verifyingTitle(); }
    std::string moreSectionTitle() const override { return apps_.moreSectionTitle(); }
    std::string keepGoingTitle() const override { return apps_.keepGoingTitle(); }
    std::string keepGoingBody() const override { return apps_.keepGoingBody(); }
    std::string readyHeadline() const override { return apps_.readyHeadline(); }
    std::string notFinishedHeadline() const override { return apps_.notFinishedHeadline(); }
    std::string retryAdvice() const override { return apps_.retryAdvice(); }
    std::string readyArticlePath() const override { return apps_.readyArticlePath(); }
    std::string troubleshootingArticlePath() const override {
        return apps_.troubleshootingArticlePath();
    }

private:
    qrvn::AppsSpineCopyProvider apps_;
    qrvn::BrewSpineCopy brew_;
};

void composePickersEdition() {
    qrvn::composeApplication(); // the marks and telemetry read the configuration installed below
    qrvn::ProductConfig config = qrvn::ProductConfig::apps();
    config.spineProvider = std::make_shared<const PickersSpineProvider>();
    config.spineCopy = std::make_shared<const PickersSpineCopy>();
    auto& policy = config.spinePolicy;
    const auto developer = qrvn::SharedStageCatalog::developerSpecialStages();
    for (const char* domainID : {"skills", "mcp-workteams", "git"})
        policy.specialStages.insert_or_assign(domainID, developer.at(domainID));
    const qrvn::SpineRenderPolicy brew = qrvn::SpineRenderPolicy::brew();
    policy.specialStages.insert_or_assign("user-package", brew.specialStages.at("user-package"));
    policy.userPackageBrowseLink = brew.userPackageBrowseLink;
    policy.offers.insert_or_assign("user-package", brew.offers.at("user-package"));
    qrvn::ProductConfig::install(std::move(config));
}

} // namespace

int main(int argc, char** argv) {
    return qrvn::runApplication(argc, argv, composePickersEdition);
}
