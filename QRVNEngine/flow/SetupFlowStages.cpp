// What the flow model answers about a stage before it is shown (its remedies, special kind and
// whether it takes a category choice), and what it reports while the stage is on screen: the
// stage's shown event, the administrator warning, the blocked-stage hook, the user's category
// choices and accepted offers.

#include "configuration/AgentSkillCatalog.h"
#include "configuration/MCPServer.h"
#include "configuration/SkillFolderInstaller.h"
#include "flow/OfferEvents.h"
#include "flow/SetupFlowModel.h"
#include "model/ClaudeFamilyDiagnoses.h"
#include "model/SharedDomainSets.h"
#include "model/SpineProvider.h"
#include "support/Text.h"
#include "telemetry/TelemetryEvents.h"

#include <algorithm>

namespace qrvn {

namespace {

using Kind = SpineRenderPolicy::SpecialStageKind;

// A set, so that partitionCaskChoices gets each identifier once even when two remedies share it.
std::set<std::string> remediationIDs(const std::vector<SetupRemediation>& remediations) {
    std::set<std::string> ids;
    for (const auto& remediation : remediations)
        ids.insert(remediation.id());
    return ids;
}

// The pointer belongs to the workflow and is valid only while that workflow, or another owner,
// holds the stage. stageShown therefore copies the diagnosis before it does anything that may
// rebuild. The first match wins; no workflow or no match gives null.
const SetupStage* stageOf(const std::optional<SetupWorkflow>& workflow,
                          const std::string& domainID) {
    if (!workflow)
        return nullptr;
    for (const auto& step : workflow->steps)
        if (step.stage && step.stage->domainID() == domainID)
            return step.stage.get();
    return nullptr;
}

} // namespace

// ---- stage kinds ----------------------------------------------------------------------------

std::vector<SetupRemediation> SetupFlowModel::stageRemediations(const std::string& d) const {
    // Without both profile and probes there is nothing to derive remedies from, so the list is
    // empty. An empty list can thus also mean "not probed yet". A configured provider replaces the
    // Claude remedies entirely.
    if (!profile.get() || !probes.get())
        return {};
    if (config.spineProvider)
        return config.spineProvider->remediations(d, *profile.get(), *probes.get(), currentSession);
    return claudeDomainRemediations(d, *profile.get(), *probes.get(), currentSession);
}

// Starts from the policy's kind and changes only a cask picker: its configured rows give way to
// catalogue rows computed from the current evidence. Title, install identifier and preselection
// stay as configured. The remedies are passed in so that a caller which already has them does not
// compute them twice.
std::optional<Kind>
SetupFlowModel::resolveSpecialStageKind(const std::string& d,
                                        const std::vector<SetupRemediation>& remediations) const {
    auto kind = config.spinePolicy.specialStageKind(d, remediations);
    const auto* cask = kind ? kind->as<Kind::CaskMultiselect>() : nullptr;
    if (!cask || !config.spinePolicy.catalogueRows || !profile.get() || !probes.get())
        return kind;
    auto rows = config.spinePolicy.catalogueRows(d, *profile.get(), *probes.get(), currentSession);
    if (!rows)
        return kind; // not a catalogue stage: the configured rows stay
    return Kind::caskMultiselect(cask->title, cask->installID, std::move(*rows),
                                 cask->preselectsInstallable);
}

// Before the probe the kind comes from the configured entry alone; afterwards the remedies can
// influence it. The answer for one stage may therefore change once the evidence is there.
std::optional<Kind> SetupFlowModel::specialStageKind(const std::string& d) const {
    if (profile.get() && probes.get())
        return resolveSpecialStageKind(d, stageRemediations(d));
    const auto& configured = config.spinePolicy.specialStages;
    const auto entry = configured.find(d);
    return entry == configured.end() ? std::nullopt : std::optional(entry->second);
}

// A special stage takes a choice unless it is one of the three kinds named below. Of the plain
// stages only "agent-docs" and "homebrew-app" do.
bool SetupFlowModel::takesCategoryChoice(const std::string& d) const {
    if (!profile.get() || !probes.get())
        return false;
    const auto kind = specialStageKind(d);
    if (!kind)
        return d == "agent-docs" || d == "homebrew-app";
    return !kind->as<Kind::GroupedInstall>() && !kind->as<Kind::UserPackageInstall>() &&
           !kind->as<Kind::ChosenAppsSummary>();
}

// Passes on the skills installed in this run along with the installer, which may be null when
// there is no file system.
bool SetupFlowModel::isSkillInstalled(const std::string& slug,
                                      const SkillFolderInstaller* installer) const {
    return SpineRenderPolicy::skillInstalled(slug, installer, installedSkillSlugsThisRun);
}

bool SetupFlowModel::isHomebrewIndependent(const std::string& d) const {
    return config.spinePolicy.homebrewIndependentDomains.contains(d) ||
           sharedHomebrewIndependentDomains().contains(d);
}

// ---- presentation events and choices --------------------------------------------------------

bool SetupFlowModel::stageBlockedByPrerequisite(
    const std::string& d, const SetupDiagnosis& diagnosis,
    const std::shared_ptr<FileSystemOperating>& fs) const {
    // Homebrew is named on its own so that a skipped licence blocks it even if it is listed among
    // the independent domains. Other independent stages are unaffected.
    if (skippedXcodeLicenseStillBlocks() && (d == "homebrew" || !isHomebrewIndependent(d)))
        return true;
    if (homebrewBlockedByCommandLineTools(d) || stageBlockedByOtherAccountHomebrew(d))
        return true;
    // A stage that is blocked by its own diagnosis is not reported as waiting for a prerequisite.
    // This test must come before the Homebrew one, which would otherwise claim it.
    if (diagnosis.classification == SetupDiagnosisClassification::blocked)
        return false;
    if (isHomebrewIndependent(d))
        return false;
    return !homebrewIsInstalled(profile.get(), fs.get());
}

// The guard belongs to the whole process, not to this model, and its key joins stage and surface:
// "admin_warning_shown.git.step_screen". The same stage can therefore warn once on each surface.
void SetupFlowModel::emitAdminWarningOnce(const std::string& d, const std::string& surface) {
    if (collaborators_.processWide->emitGuard.claim("admin_warning_shown." + d + "." + surface))
        TelemetryEvents::adminWarningShown(d, surface);
}

// Reports a stage as it appears and passes a ready one. The administrator warning and the blocked
// hook come before the early return, so they also reach stages whose shown event is held back
// below.
void SetupFlowModel::stageShown(const std::string& d,
                                const std::shared_ptr<FileSystemOperating>& fs) {
    const auto* stage = stageOf(workflow.get(), d);
    if (!stage)
        return;
    // A copy: passing a ready stage below may replace the workflow that holds the stage.
    const SetupDiagnosis diagnosis = stage->diagnosis();
    if (diagnosis.isNonAdminWarning)
        emitAdminWarningOnce(d, "step_screen");

    using Class = SetupDiagnosisClassification;
    const bool ready = diagnosis.classification == Class::ready;
    // The domain is remembered only when probes exist, so a showing without them does not use up
    // the one report. The hook runs once per domain while the set keeps it.
    if (diagnosis.classification == Class::blocked && !emittedBlockedDomains.contains(d) &&
        probes.get()) {
        emittedBlockedDomains.insert(d);
        if (config.spinePolicy.onStageBlocked)
            config.spinePolicy.onStageBlocked(d, *probes.get());
    } else if (ready) {
        advanceAfterStage(d);
    }
    // A ready stage has just been left, and a stage waiting for a prerequisite offers nothing to
    // choose, so neither counts as shown.
    if (ready || stageBlockedByPrerequisite(d, diagnosis, fs))
        return;

    const auto remediations = stageRemediations(d);
    const auto kind = resolveSpecialStageKind(d, remediations);
    bool developer = false;
    if (const auto& p = profile.get()) {
        // The guess made at launch wins over the tooling found now, and an answer of "builds
        // software" can only raise the result. A guess of false with tooling present stays false,
        // until the answer is true.
        developer = currentSession.developerGuessAtLaunch.value_or(p->hasDeveloperTooling()) ||
                    currentSession.buildsSoftware.value_or(false);
    }
    const auto skills = availableAgentSkills(developer);
    const auto counts = SpineRenderPolicy::specialStageCounts(
        d, kind, remediations, MCPServer::catalogueSlugs(), skills, installedSkillSlugsThisRun, fs);

    auto& displays = collaborators_.processWide->displayCounter;
    // Lowercased as in keepGoingShown, so both count under the same run identifier.
    const auto run = lowercased(TelemetryEvents::target().runID());
    if (counts) {
        std::optional<SkillFolderInstaller> installer;
        if (fs)
            installer.emplace(SkillFolderInstaller{fs});
        const auto preselected = SpineRenderPolicy::preselectedStageItemIDs(
            kind, remediations, skills,
            [&](const std::string& slug) {
                return isSkillInstalled(slug, installer ? &*installer : nullptr);
            },
            developer);
        std::optional<CaskChoicePartition> partition;
        if (const auto* cask = kind ? kind->as<Kind::CaskMultiselect>() : nullptr) {
            // Only rows from the catalogue carry a slug. Without any, the partition stays empty
            // and the event leaves out the number no longer offered.
            const bool slugged =
                std::any_of(cask->items.begin(), cask->items.end(),
                            [](const auto& row) { return row.catalogueSlug.has_value(); });
            if (slugged)
                partition = partitionCaskChoices(cask->items, remediationIDs(remediations));
        }
        const auto shown = displays.increment(run, "category_shown." + d);
        TelemetryEvents::send(TelemetryEvents::categoryShown(
            d,
            counts->optionsTotal == counts->optionsInstallable ? "none_installed"
                                                               : "some_installed",
            counts->optionsTotal, counts->optionsInstallable, shown, preselected,
            partition ? std::optional(partition->noLongerOffered) : std::nullopt,
            partition ? partition->stillOffered : std::vector<std::string>{}));
    }
    const auto& offers = config.spinePolicy.offers;
    const auto offer = offers.find(d);
    // A stage can be both a category and an offer and then sends both events, each with its own
    // display count.
    if (offer != offers.end()) {
        const auto shown = displays.increment(run, "offer_shown." + d);
        TelemetryEvents::send(OfferEvents::offerShown(offer->second, shown));
    }
    // The plain event is the fallback for stages that are neither, so each stage that gets this
    // far sends at least one shown event. Without remedies the first identifier is left out.
    if (!counts && offer == offers.end()) {
        const auto shown = displays.increment(run, "step_shown." + d);
        const auto first =
            remediations.empty() ? std::nullopt : std::optional(remediations.front().id());
        TelemetryEvents::send(TelemetryEvents::stepShown(d, first, shown));
    }
}

// Repeats the tests of stageShown, so a choice is reported only for a stage that could have been
// shown as open. The event goes out before the policy's hook, which may act on the choice.
void SetupFlowModel::applyCategoryChoice(const std::string& d,
                                         TelemetryEvents::CategoryChoiceAction action,
                                         const std::vector<std::string>& selectedIDs,
                                         const std::shared_ptr<FileSystemOperating>& fs) {
    if (!takesCategoryChoice(d))
        return;
    const auto* stage = stageOf(workflow.get(), d);
    if (!stage || stage->diagnosis().classification == SetupDiagnosisClassification::ready ||
        stageBlockedByPrerequisite(d, stage->diagnosis(), fs))
        return;
    TelemetryEvents::send(TelemetryEvents::categoryChoice(d, action, selectedIDs));
    if (config.spinePolicy.onCategoryChoice)
        config.spinePolicy.onCategoryChoice(d, action, selectedIDs);
}

// The set is shared with skipStage: once an offer was accepted, a later skip of the same stage is
// not reported as "dismissed". A second acceptance sends nothing.
void SetupFlowModel::recordOfferAction(const std::string& d) {
    const auto& offers = config.spinePolicy.offers;
    const auto offer = offers.find(d);
    if (offer == offers.end() || !actedOfferDomains.insert(d).second)
        return;
    TelemetryEvents::send(OfferEvents::offerAction(offer->second, "selected"));
}

void SetupFlowModel::recordUserPackageOffer() {
    const auto& offers = config.spinePolicy.offers;
    const auto offer = offers.find("user-package");
    if (offer == offers.end())
        return;
    // Marks the offer as acted on, so that skipStage does not dismiss it later. The result of the
    // insertion is not consulted: each call sends the event.
    actedOfferDomains.insert("user-package");
    TelemetryEvents::send(OfferEvents::offerAction(offer->second, "selected"));
}

} // namespace qrvn
