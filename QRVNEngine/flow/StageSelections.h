#pragma once
// The decisions behind the install list, the languages picker and the catalogue list: which
// remedies a button installs, which rows start ticked, the keys a stage's choice reports and the
// chips the catalogue rows carry. No Qt: the widgets only render what these return.

#include "flow/SetupFlowModel.h"
#include "model/SetupRemediation.h"
#include "model/SpineRenderPolicy.h"
#include "probing/QRVNLanguage.h"
#include "probing/RuntimeFinding.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qrvn {

using CaskChoice = SpineRenderPolicy::CaskChoice;

// ---- remedies by identifier ---------------------------------------------------------------

// The stage's remedies keyed by their identifier; of two with one identifier, the first.
std::map<std::string, SetupRemediation>
remediationsByID(const std::vector<SetupRemediation>& remediations);
std::set<std::string> offeredIDs(const std::map<std::string, SetupRemediation>& byID);

// ---- the catalogue list ----------------------------------------------------------------------

// Consecutive rows of one group (no group is a group of its own). A group that comes back after
// another starts a run of its own; `position` tells such runs apart.
struct CatalogueRun {
    std::size_t position = 0;
    std::optional<std::string> group;
    std::vector<CaskChoice> items;
    bool operator==(const CatalogueRun&) const = default;
};
std::vector<CatalogueRun> catalogueRuns(const std::vector<CaskChoice>& rows);

// Pre-ticks the stage's rows the first time the stage id is seen: adds the rows that
// `preselectedRemediationIDs` picks to `selectedCasks` (a union) and marks the stage seeded.
// Returns whether it seeded.
bool seedCatalogueSelection(std::set<std::string>& selectedCasks,
                            std::set<std::string>& didSeedCasks, const std::string& stageID,
                            const std::vector<CaskChoice>& items,
                            const std::map<std::string, SetupRemediation>& byID,
                            bool preselectsInstallable, bool userIsDeveloper);

// The remedies of the ticked rows that the stage offers, in item order; ticks of other stages'
// rows or of rows the stage does not offer are left out.
std::vector<SetupRemediation>
selectedCatalogueRemedies(const std::vector<CaskChoice>& items,
                          const std::map<std::string, SetupRemediation>& byID,
                          const std::set<std::string>& selectedCasks);
// Whether "Install selected" can be pressed: a tick among the offered identifiers.
bool catalogueInstallEnabled(const std::set<std::string>& selectedCasks,
                             const std::map<std::string, SetupRemediation>& byID);

// Removes the identifier when present, adds it otherwise.
void toggleChoice(std::set<std::string>& selected, const std::string& id);

// The background of a price chip, by the label's exact text.
enum class PriceTint { green, blue, amber };
PriceTint priceChipTint(const std::string& label);

// ---- the install list and the path repair ------------------------------------------------------

// The caption under a remedy's button: the edition's text for the remedy when it has one, else
// the remedy's own; empty shows nothing.
std::string remedyCaption(const SetupRemediation& remedy,
                          const std::map<std::string, std::string>& editionCaptions);

// The path repairs of the stage, with the desktop app when `includeDesktop`, in stage order.
std::vector<SetupRemediation> pathRepairRemedies(const std::vector<SetupRemediation>& remediations,
                                                 bool includeDesktop);

// The pending installs that the stage buttons set.
SetupFlowModel::PendingInstall remedyPendingInstall(const SetupRemediation& remedy);
SetupFlowModel::PendingInstall
groupedPendingInstall(const SpineRenderPolicy::SpecialStageKind::GroupedInstall& kind,
                      std::vector<SetupRemediation> remediations);
SetupFlowModel::PendingInstall pathRepairPendingInstall(const SetupRemediation& repair,
                                                        std::vector<SetupRemediation> remedies);
SetupFlowModel::PendingInstall languagesPendingInstall(std::vector<SetupRemediation> remedies);
SetupFlowModel::PendingInstall
catalogueRunPendingInstall(const SpineRenderPolicy::SpecialStageKind::CaskMultiselect& kind,
                           std::vector<SetupRemediation> remedies);

// Sets the pending install unless one is already pending; returns whether it set it.
bool startPendingInstall(SetupFlowModel& model, SetupFlowModel::PendingInstall install);

// ---- the languages picker -------------------------------------------------------------------

// How a language's row shows what the Mac has: unavailable when already set up, a caution note
// when another tool manages it.
enum class LanguageRowStatus { alreadySetUp, managedElsewhere, other };
LanguageRowStatus languageRowStatus(const RuntimeFinding& finding);

// ---- the keys of a stage's choice -----------------------------------------------------------

// The selected options that a stage of `kind` reports: ticked items in item order, languages in
// their fixed order ("language:<raw>"), skills sorted ("skill:<slug>"), MCP servers of the
// stage's bundle sorted ("mcp:<slug>"); nothing for other kinds.
std::vector<std::string> applySelectionKeys(
    const std::optional<SpineRenderPolicy::SpecialStageKind>& kind, const std::string& stageID,
    const std::set<std::string>& selectedCasks, const std::set<std::string>& selectedSkills,
    const std::set<std::string>& selectedMCP, const std::set<QRVNLanguage>& selectedLanguages);

} // namespace qrvn
