/*
 * Builds the setup plan by walking an ordered list of stage ids and giving each one a diagnosis
 * and a list of actions. Catalogue stages take both from the same category rows, so what a stage
 * says and what it offers agree; the Homebrew-related stages get theirs from shared providers. The
 * session's price answer and developer answers decide which stages appear, while the profile and
 * probes decide what each stage contains.
 */
#include "editions/apps/AppsSpineProvider.h"

#include "model/BasicSetupStage.h"
#include "model/BrewSpineProvider.h"
#include "model/FoundationDiagnoses.h"
#include "model/SharedStageCatalog.h"

#include <memory>

namespace qrvn {

namespace {

// A guess stored in the session wins over the profile, even when it is false, so tooling that
// shows up in the profile later doesn't change the plan. The user's answer can only add: guess
// false and answer true gives true, but guess true and answer false stays true.
bool countsAsDeveloper(const SystemProfile& profile, const SetupSession& session) {
    const bool developer = session.developerGuessAtLaunch ? *session.developerGuessAtLaunch
                                                          : profile.hasDeveloperTooling();
    if (session.buildsSoftware)
        return developer || *session.buildsSoftware;
    return developer;
}

bool isFixable(const SetupDiagnosis& diagnosis) {
    return diagnosis.classification == SetupDiagnosisClassification::fixable;
}

// Marked fixable although remediations() returns nothing for this stage, so the plan holds it as a
// step without actions.
SetupDiagnosis appsInstalledDiagnosis() {
    SetupDiagnosis diagnosis;
    diagnosis.headline = "Your apps are installed";
    diagnosis.classification = SetupDiagnosisClassification::fixable;
    return diagnosis;
}

} // namespace

std::vector<CatalogueRow> AppsSpineProvider::categoryRows(const CatalogueCategory& category,
                                                          const SystemProfile& profile,
                                                          const SetupProbeBundle& bundle,
                                                          const SetupSession& session) {
    return category.rows(pricePreference(session.priceBucket), profile.macosVersion.majorVersion,
                         profile.macosVersion.minorVersion,
                         homebrewAvailability(homebrewState(profile, bundle)),
                         bundle.catalogueInstalled, bundle.knowledgebaseExists);
}

// The order of insertion is the order of the plan. Categories are filtered by price alone at this
// point, so one can be listed and still end up with no rows once the macOS version and Homebrew
// are considered.
std::vector<std::pair<std::string, DomainPlacement>>
AppsSpineProvider::domainOrder(const SystemProfile& profile, const SetupSession& session) {
    const PricePreference price = pricePreference(session.priceBucket);
    std::vector<std::pair<std::string, DomainPlacement>> order;
    for (const auto& category : CatalogueCategory::firstPart())
        if (category.hasVisibleEntry(price))
            order.emplace_back(category.id, DomainPlacement::primary);
    order.emplace_back(kAppsInstalledStageID, DomainPlacement::offer);
    for (const char* id : {"clt", "shell-config", "xcode-license", "homebrew", "homebrew-app"})
        order.emplace_back(id, DomainPlacement::optional);
    // Unlike the other categories, the terminals are added without asking whether the price answer
    // leaves an entry visible.
    if (countsAsDeveloper(profile, session))
        order.emplace_back(CatalogueCategory::terminals().id, DomainPlacement::optional);
    for (const auto& category : CatalogueCategory::extras())
        if (category.hasVisibleEntry(price))
            order.emplace_back(category.id, DomainPlacement::optional);
    return order;
}

// A row carries a remediation only while its item isn't installed, so one such row is enough to
// make the category installable. An extra category with two installed apps is `ready`, and so is
// one with no rows; a first-part category is `fixable` in both cases.
SetupDiagnosis AppsSpineProvider::categoryDiagnosis(const CatalogueCategory& category,
                                                    const std::vector<CatalogueRow>& rows) {
    SetupDiagnosis diagnosis;
    diagnosis.headline = category.title;
    diagnosis.detail = category.description;
    bool installable = false;
    for (const auto& row : rows)
        installable = installable || row.remediation.has_value();
    diagnosis.classification = installable || category.isFirstPart
                                   ? SetupDiagnosisClassification::fixable
                                   : SetupDiagnosisClassification::ready;
    return diagnosis;
}

std::optional<SetupWorkflow>
AppsSpineProvider::workflow(const std::optional<std::string>& leadingText,
                            const SystemProfile& profile, const SetupProbeBundle& bundle,
                            const SetupSession& session) const {
    if (leadingText)
        return std::nullopt;
    SetupWorkflow plan;
    for (const auto& [domainID, placement] : domainOrder(profile, session)) {
        SetupDiagnosis diagnosis;
        // The three branches split the ids by source. The offer id is tested first because it is
        // no category, and whatever the catalogue doesn't know goes to the Homebrew provider, so a
        // new id in domainOrder needs a home in one of them.
        if (domainID == kAppsInstalledStageID) {
            diagnosis = appsInstalledDiagnosis();
        } else if (const auto category = CatalogueCategory::byID(domainID)) {
            diagnosis =
                categoryDiagnosis(*category, categoryRows(*category, profile, bundle, session));
        } else {
            diagnosis = BrewSpineProvider::diagnosis(domainID, profile, bundle);
        }
        std::vector<SetupAction> actions;
        // Goes through the public remediations(), so the plan's actions match what a direct call
        // with the same arguments returns. Category rows are computed a second time here.
        for (const auto& remedy : remediations(domainID, profile, bundle, session))
            actions.push_back(SetupAction::forRemedy(remedy));
        // Diagnosis and actions are moved into the stage, so neither may be read after this point
        // in the loop.
        plan.steps.push_back(WorkflowStep{
            std::make_shared<BasicSetupStage>(domainID, std::move(diagnosis), std::move(actions)),
            placement});
    }
    return plan;
}

std::vector<SetupRemediation> AppsSpineProvider::remediations(const std::string& domainID,
                                                              const SystemProfile& profile,
                                                              const SetupProbeBundle& bundle,
                                                              const SetupSession& session) const {
    if (domainID == kAppsInstalledStageID)
        return {};
    if (const auto category = CatalogueCategory::byID(domainID)) {
        std::vector<SetupRemediation> remedies;
        // The rows are this call's own vector, so moving the remedies out of them affects nobody
        // else. Installed items have no remedy and are skipped, which leaves the list in catalogue
        // order without gaps.
        for (auto& row : categoryRows(*category, profile, bundle, session))
            if (row.remediation)
                remedies.push_back(std::move(*row.remediation));
        return remedies;
    }
    if (domainID == "homebrew")
        return homebrewRemediations(homebrewState(profile, bundle));
    if (domainID == "clt") {
        // The remedy is offered only for a fixable diagnosis; ready, blocked and unknown all give
        // an empty list.
        if (isFixable(BrewSpineProvider::diagnosis("clt", profile, bundle)))
            return {SetupRemediation::installCommandLineTools()};
        return {};
    }
    if (domainID == "warp") {
        if (isFixable(BrewSpineProvider::diagnosis("warp", profile, bundle)))
            return {SetupRemediation::installWarp()};
        return {};
    }
    if (domainID == "user-package")
        return {};
    // Planned ids without a branch above, such as "shell-config" and "xcode-license", are answered
    // by the shared catalogue.
    return SharedStageCatalog{}.remediations(domainID, profile, bundle, session);
}

} // namespace qrvn
