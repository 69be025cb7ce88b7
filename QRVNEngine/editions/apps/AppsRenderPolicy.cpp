// The free-apps edition's render policy, its price question and its catalogue closures.

#include "editions/apps/AppsRenderPolicy.h"

#include "editions/apps/AppsChoiceRecord.h"
#include "editions/apps/AppsSetupVerifier.h"
#include "editions/apps/AppsSpineCopyProvider.h"
#include "editions/apps/Catalogue.h"
#include "model/ExperienceQuestionCopy.h"
#include "model/FoundationDiagnoses.h"
#include "model/SetupRemediation.h"
#include "services/DefaultAddresses.h"
#include "telemetry/TelemetryEvents.h"

namespace qrvn {

namespace {

using CaskChoice = SpineRenderPolicy::CaskChoice;
using SpecialStageKind = SpineRenderPolicy::SpecialStageKind;

// Turns a catalogue row into the choice the multiselect stage shows. The remediation id is carried
// over unchanged because the choice hook later receives the ticked ids and looks up slugs by them.
CaskChoice choiceOf(const CatalogueRow& row) {
    CaskChoice choice;
    choice.label = row.label;
    choice.subtitle = row.line;
    choice.remediationID = row.remediationID;
    // A row without a slug falls back to its remediation id, so the identifier is still specific
    // to the row. A slug "foo" gives "install-foo".
    choice.accessibilityID = "install-" + row.slug.value_or(row.remediationID);
    choice.recommended = false;
    choice.tick = CaskChoice::Tick::never;
    choice.priceLabel = row.priceLabel;
    choice.group = row.group;
    choice.catalogueSlug = row.slug;
    return choice;
}

SpineRenderPolicy buildAppsPolicy() {
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    // Read once and copied into the closures below, which outlive this function and so cannot
    // refer to the local list.
    const std::vector<CatalogueCategory> categories = CatalogueCategory::all();
    SpineRenderPolicy policy;

    policy.offers = {
        {"homebrew-app", {"homebrew_app", "post_homebrew", "homebrew_ready_macos26"}},
    };
    policy.homebrewIndependentDomains = {"clt", "shell-config", "xcode-license", "homebrew",
                                         "apps-installed"};
    // Only first-part categories join the fixed domains in this set; the other catalogue
    // categories are left out of it.
    for (const auto& category : CatalogueCategory::firstPart())
        policy.homebrewIndependentDomains.insert(category.id);
    // Each category gets all three settings under its own id, so a category added to the catalogue
    // needs no change here. The rows are not fixed at this point: catalogueRowChoices works them
    // out when asked, from the profile, the probes and the session.
    for (const auto& category : categories) {
        policy.advanceOnPartialFailureDomains.insert(category.id);
        policy.domainsWithoutArticleLink.insert(category.id);
        policy.specialStages.emplace(
            category.id, SpecialStageKind::caskMultiselect(category.title, category.id, {}, false));
    }
    // The summary stage is added by hand because the loop above covers catalogue categories only.
    policy.domainsWithoutArticleLink.insert("apps-installed");
    policy.specialStages.emplace("apps-installed", SpecialStageKind::chosenAppsSummary());

    policy.stageArticlePaths = {
        {"clt", "commandlinetools"},
        {"shell-config", "terminal/configuration"},
        {"homebrew", "homebrew/3"},
        {"homebrew-app", "homebrew/roruvo"},
    };
    policy.fallbackArticlePath = "quorvane/free-apps";
    policy.privilegedActionReason =
        "Quorvane with Free Apps needs your Mac password to install software.";
    // The key is taken from the remediation itself, so this reason still matches if that id
    // changes.
    policy.privilegedReasons = {
        {SetupRemediation::installTemurin().id(), "Installing Java needs your Mac password."},
    };
    // For scale, 5,000,000,000 bytes in 600 seconds is about 8.3 million bytes a second, or
    // roughly 67 megabits.
    policy.networkReadiness = NetworkReadinessConfig{
        .endpoints = {addresses.homebrewFormulaIndex, addresses.softwareUpdateCatalogIndex,
                      addresses.githubHomePage},
        .estimatedPayloadBytes = 5'000'000'000,
        .slowThresholdSeconds = 600,
        .maxSampleBytes = 800'000,
        .probeTimeoutSeconds = 3.0,
    };
    // The worst case is 5 × 1024³ bytes, a little more than the decimal 5,000,000,000 used for the
    // network estimate. Raise both if the installs grow.
    policy.diskReadiness = DiskReadinessConfig{
        .worstCaseInstallBytes = 5'368'709'120,
        .headroomFraction = 0.5,
        .criticalFreeBytes = 3'000'000'000,
    };
    policy.onOutcomeReported = sendOutcomeReported;
    // Ignores its arguments and offers nothing. In this edition, apps to open come from
    // chosenAppResults and outcomeLines instead.
    policy.outcomeOpenableApps = [](const std::optional<SystemProfile>&,
                                    const std::optional<SetupVerificationResult>&) {
        return std::vector<SpineRenderPolicy::OpenableApp>{};
    };
    policy.catalogueRows = catalogueRowChoices;
    policy.installedRowDetail = "Already on this Mac";
    // Writes to the record that the outcomeLines closure below and the configured verifier read;
    // all three must stay on the same one.
    policy.onCategoryChoice = makeCategoryChoiceHook(AppsChoiceRecord::shared());
    policy.skipsDiagnosisSummary = true;
    policy.alwaysEntersOfferBand = true;
    policy.chosenAppsCopy = SpineRenderPolicy::ChosenAppsCopy{
        .nothingChosen = "No apps were installed this time.",
        .failedLineFormat = "%@ was not installed.",
        .downloadPageTitle = "Download page",
        .openTitleFormat = "Open %@",
        .continueTitle = "Continue",
    };
    // Works from the verification result alone and does not look at the disk, whereas outcomeLines
    // looks again through the file system it is given.
    policy.chosenAppResults = [categories](const std::optional<SetupVerificationResult>& result) {
        return buildChosenAppResults(result, categories);
    };
    policy.outcomeLines = [categories](const std::shared_ptr<FileSystemOperating>& fs) {
        return buildOutcomeLines(AppsChoiceRecord::shared(), categories, fs);
    };
    policy.keepGoingForm = keepGoingFormFor;
    return policy;
}

} // namespace

std::optional<std::vector<CaskChoice>> catalogueRowChoices(const std::string& domainID,
                                                           const SystemProfile& profile,
                                                           const SetupProbeBundle& probes,
                                                           const SetupSession& session) {
    // No value means the domain is not a catalogue stage, while an empty list means it is one but
    // has no rows for this Mac. Callers need to keep the two apart.
    const auto category = CatalogueCategory::byID(domainID);
    if (!category)
        return std::nullopt;
    // Rows depend on the price answer, the macOS version, Homebrew's state and what the probe
    // found, so they can differ between calls for the same stage.
    const auto rows = category->rows(
        pricePreference(session.priceBucket), profile.macosVersion.majorVersion,
        profile.macosVersion.minorVersion, homebrewAvailability(homebrewState(profile, probes)),
        probes.catalogueInstalled, probes.knowledgebaseExists);
    std::vector<CaskChoice> choices;
    choices.reserve(rows.size());
    for (const auto& row : rows)
        choices.push_back(choiceOf(row));
    return choices;
}

void sendOutcomeReported(const std::optional<std::string>& engineOutcome,
                         const std::string& selfReport) {
    TelemetryEvents::outcomeReported(engineOutcome.value_or("blocked"), selfReport);
}

SpineRenderPolicy SpineRenderPolicy::apps() {
    // Later calls copy this one policy, so the catalogue and the addresses are read only on the
    // first call.
    static const SpineRenderPolicy policy = buildAppsPolicy();
    return policy;
}

const ExperienceQuestionCopy& ExperienceQuestionCopy::price() {
    // The skip value differs from both bucket values, so a skipped question stays distinct from
    // either answer.
    static const ExperienceQuestionCopy question{
        .key = "price",
        .eventName = "price_preference",
        .articlePath = std::nullopt,
        .showsArticleLink = false,
        .windowTitle = "Free apps",
        .headline = "Include Free Trial apps?",
        .body = "We recommend including apps that offer a free trial or free tier because you'll "
                "have more choices.",
        .buckets =
            {
                {"Include apps with free trials or free tiers", "free-tier-or-trial"},
                {"Only free apps (fewer choices)", "completely-free"},
            },
        .skipLabel = "Skip",
        .skipValue = "skipped",
        .asksEveryRun = true,
    };
    return question;
}

} // namespace qrvn
