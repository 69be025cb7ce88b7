#pragma once
// The free-apps edition's stage plan: one primary stage per first-part catalogue category the
// price answer leaves something in, the "apps-installed" offer stage, the developer-tool stages,
// the terminal category for a developer and the extra categories, all optional. Pure functions
// of their arguments and the fixed catalogue.

#include "editions/apps/Catalogue.h"
#include "model/DomainPlacement.h"
#include "model/SetupDiagnosis.h"
#include "model/SpineProvider.h"

#include <string>
#include <utility>
#include <vector>

namespace qrvn {

struct AppsSpineProvider final : SpineProvider {
    // None when a leading text is given; otherwise one step per entry of domainOrder. Stages
    // already done stay in the plan: their diagnosis says so.
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>& leadingText,
                                          const SystemProfile& profile,
                                          const SetupProbeBundle& bundle,
                                          const SetupSession& session) const override;

    // A catalogue stage offers the remedies of its rows; "homebrew" offers the fix of the
    // Homebrew state whatever the administrator check says.
    std::vector<SetupRemediation> remediations(const std::string& domainID,
                                               const SystemProfile& profile,
                                               const SetupProbeBundle& bundle,
                                               const SetupSession& session) const override;

    // The planned stages in order, each with its band.
    static std::vector<std::pair<std::string, DomainPlacement>>
    domainOrder(const SystemProfile& profile, const SetupSession& session);

    // Headed by the category's title and description; `fixable` while a row can still install
    // something, else `fixable` for a first-part category and `ready` for any other.
    static SetupDiagnosis categoryDiagnosis(const CatalogueCategory& category,
                                            const std::vector<CatalogueRow>& rows);

    // The category's rows for this user on this Mac.
    static std::vector<CatalogueRow> categoryRows(const CatalogueCategory& category,
                                                  const SystemProfile& profile,
                                                  const SetupProbeBundle& bundle,
                                                  const SetupSession& session);
};

// The id of the offer stage that sums up the chosen apps; not a catalogue category.
inline constexpr const char* kAppsInstalledStageID = "apps-installed";

} // namespace qrvn
