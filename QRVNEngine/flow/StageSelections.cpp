/*
 * Holds the rules for what a user ticks on a stage and turns the ticks into an install. Remedies
 * are indexed by identifier, and that index limits which ticks are seeded, enable the button or
 * yield a remedy. A builder then wraps the chosen remedies as a PendingInstall, which
 * startPendingInstall hands to the model. The tick sets belong to the caller and are changed in
 * place by seeding and toggling. applySelectionKeys reads the same ticks back as plain string
 * keys.
 */
#include "flow/StageSelections.h"

#include "configuration/MCPServer.h"
#include "support/RawValue.h"

#include <algorithm>

namespace qrvn {

using Kind = SpineRenderPolicy::SpecialStageKind;

// The map is ordered by identifier, which loses the order the remedies were offered in. Code that
// needs display order must walk the rows and use this only for lookup, as
// selectedCatalogueRemedies does.
std::map<std::string, SetupRemediation>
remediationsByID(const std::vector<SetupRemediation>& remediations) {
    std::map<std::string, SetupRemediation> byID;
    for (const auto& remedy : remediations)
        byID.try_emplace(remedy.id(), remedy); // the first of an identifier stays
    return byID;
}

std::set<std::string> offeredIDs(const std::map<std::string, SetupRemediation>& byID) {
    std::set<std::string> ids;
    for (const auto& entry : byID)
        ids.insert(entry.first);
    return ids;
}

// Only neighbouring rows are joined; nothing is sorted. Groups A, A, B, A give three runs,
// numbered 0, 1 and 2, with two, one and one rows, so the group name can repeat while the run
// number stays unique.
std::vector<CatalogueRun> catalogueRuns(const std::vector<CaskChoice>& rows) {
    std::vector<CatalogueRun> runs;
    for (const auto& row : rows) {
        // The empty test guards back(). The size is read before the push, so each run's number
        // equals its index in the vector.
        if (runs.empty() || runs.back().group != row.group)
            runs.push_back({runs.size(), row.group, {}});
        runs.back().items.push_back(row);
    }
    return runs;
}

// Seeds a stage once and returns whether it did so now. Later calls leave the ticks alone, so a
// choice the user has cleared does not come back when the stage is shown again.
bool seedCatalogueSelection(std::set<std::string>& selectedCasks,
                            std::set<std::string>& didSeedCasks, const std::string& stageID,
                            const std::vector<CaskChoice>& items,
                            const std::map<std::string, SetupRemediation>& byID,
                            bool preselectsInstallable, bool userIsDeveloper) {
    // The stage is marked before its choices are computed, so a first call that preselects nothing
    // still uses up the seeding.
    if (!didSeedCasks.insert(stageID).second)
        return false;
    for (auto& id : CaskChoice::preselectedRemediationIDs(items, offeredIDs(byID),
                                                          preselectsInstallable, userIsDeveloper))
        selectedCasks.insert(std::move(id));
    return true;
}

std::vector<SetupRemediation>
selectedCatalogueRemedies(const std::vector<CaskChoice>& items,
                          const std::map<std::string, SetupRemediation>& byID,
                          const std::set<std::string>& selectedCasks) {
    std::vector<SetupRemediation> remedies;
    std::set<std::string> taken;
    // Walks the rows and not the tick set, so installs run in catalogue order whatever order the
    // user ticked in. A tick whose remedy is not offered is dropped: rows a, b, c with a and c
    // ticked and only a and b offered give just a.
    for (const auto& item : items) {
        if (!selectedCasks.contains(item.remediationID))
            continue;
        const auto found = byID.find(item.remediationID);
        // A row listed twice installs once.
        if (found != byID.end() && taken.insert(item.remediationID).second)
            remedies.push_back(found->second);
    }
    return remedies;
}

// Looks for a tick among the offered remedies, because the set can hold identifiers this stage
// does not offer; testing it for emptiness would enable a button with nothing to install.
bool catalogueInstallEnabled(const std::set<std::string>& selectedCasks,
                             const std::map<std::string, SetupRemediation>& byID) {
    return std::ranges::any_of(
        byID, [&](const auto& entry) { return selectedCasks.contains(entry.first); });
}

// erase returns how many entries it removed, so zero means the choice was not ticked and has to be
// added.
void toggleChoice(std::set<std::string>& selected, const std::string& id) {
    if (!selected.erase(id))
        selected.insert(id);
}

// The match is exact and case-sensitive; a price, an unknown label or an empty one is amber.
PriceTint priceChipTint(const std::string& label) {
    if (label == "Free")
        return PriceTint::green;
    if (label == "Free plan")
        return PriceTint::blue;
    return PriceTint::amber;
}

// An edition entry wins even when its caption is empty; the remedy's own caption is used only when
// there is no entry.
std::string remedyCaption(const SetupRemediation& remedy,
                          const std::map<std::string, std::string>& editionCaptions) {
    const auto found = editionCaptions.find(remedy.id());
    return found != editionCaptions.end() ? found->second : remedy.caption();
}

// Path repairs stay in either case and the flag affects only the desktop app. The offered order is
// kept, so the install follows it.
std::vector<SetupRemediation> pathRepairRemedies(const std::vector<SetupRemediation>& remediations,
                                                 bool includeDesktop) {
    std::vector<SetupRemediation> kept;
    for (const auto& remedy : remediations)
        if (remedy.as<SetupRemediation::RepairPath>() ||
            (includeDesktop && remedy == SetupRemediation::installClaudeDesktop()))
            kept.push_back(remedy);
    return kept;
}

SetupFlowModel::PendingInstall remedyPendingInstall(const SetupRemediation& remedy) {
    return {remedy.id(), remedy.displayLabel(), {remedy}, false, {}};
}

SetupFlowModel::PendingInstall groupedPendingInstall(const Kind::GroupedInstall& kind,
                                                     std::vector<SetupRemediation> remediations) {
    return {kind.installID, kind.title, std::move(remediations), false, {}};
}

// The identifier and label come from the repair even when the desktop app is installed along with
// it, so the install is known by the same identifier with or without the extra remedy.
SetupFlowModel::PendingInstall pathRepairPendingInstall(const SetupRemediation& repair,
                                                        std::vector<SetupRemediation> remedies) {
    return {repair.id(), repair.displayLabel(), std::move(remedies), true, {}};
}

SetupFlowModel::PendingInstall languagesPendingInstall(std::vector<SetupRemediation> remedies) {
    return {"languages", "Install programming languages", std::move(remedies), true, {}};
}

// The identifier and title come from the stage's kind and not from the ticks, so they stay the
// same whichever casks are chosen.
SetupFlowModel::PendingInstall catalogueRunPendingInstall(const Kind::CaskMultiselect& kind,
                                                          std::vector<SetupRemediation> remedies) {
    return {kind.installID, kind.title, std::move(remedies), true, {}};
}

// At most one install is pending at a time. A second request is refused, neither queued nor
// swapped in, and the caller learns this from the false result.
bool startPendingInstall(SetupFlowModel& model, SetupFlowModel::PendingInstall install) {
    if (model.pendingInstall.get())
        return false; // the panel already runs one
    model.pendingInstall.set(std::move(install));
    return true;
}

LanguageRowStatus languageRowStatus(const RuntimeFinding& finding) {
    if (finding.as<RuntimeFinding::AlreadySetUp>())
        return LanguageRowStatus::alreadySetUp;
    if (finding.as<RuntimeFinding::ManagedElsewhere>())
        return LanguageRowStatus::managedElsewhere;
    return LanguageRowStatus::other;
}

namespace {
std::vector<std::string> prefixed(const std::string& prefix, const std::set<std::string>& slugs) {
    std::vector<std::string> keys; // a set iterates in ascending order
    for (const auto& slug : slugs)
        keys.push_back(prefix + slug);
    return keys;
}
} // namespace

// The order of the keys does not depend on the order of ticking: casks follow the catalogue,
// languages follow allLanguages, and skills and servers ascend by slug. A stage without a kind, or
// with a kind not handled below, gives an empty list.
std::vector<std::string> applySelectionKeys(const std::optional<Kind>& kind,
                                            const std::string& stageID,
                                            const std::set<std::string>& selectedCasks,
                                            const std::set<std::string>& selectedSkills,
                                            const std::set<std::string>& selectedMCP,
                                            const std::set<QRVNLanguage>& selectedLanguages) {
    if (!kind)
        return {};
    std::vector<std::string> keys;
    // Cask keys are bare remediation identifiers; the other kinds carry a prefix, which keeps a
    // skill and a server with the same slug apart.
    if (const auto* casks = kind->as<Kind::CaskMultiselect>()) {
        for (const auto& item : casks->items)
            if (selectedCasks.contains(item.remediationID))
                keys.push_back(item.remediationID);
    } else if (kind->as<Kind::LanguagesMultiselect>()) {
        for (QRVNLanguage language : allLanguages())
            if (selectedLanguages.contains(language))
                keys.push_back("language:" + std::string(rawValue(language)));
    } else if (kind->as<Kind::SkillsMultiselect>()) {
        keys = prefixed("skill:", selectedSkills);
    } else if (kind->as<Kind::MCPMultiselect>()) {
        // The ticked servers may include some from outside this stage, so they are cut down to its
        // bundle first. With a and b in the bundle and b and c ticked, the only key is "mcp:b".
        const auto bundle = MCPServer::bundleSlugs(stageID);
        std::set<std::string> inBundle;
        for (const auto& slug : selectedMCP)
            if (bundle.contains(slug))
                inBundle.insert(slug);
        keys = prefixed("mcp:", inBundle);
    }
    return keys;
}

} // namespace qrvn
