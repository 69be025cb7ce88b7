#pragma once
// The foundation-domain diagnosis of the Homebrew-style editions (Homebrew, free apps, command
// line), with the shared diagnosis texts of the configuration in force.

#include "model/SetupDiagnosis.h"
#include "model/SpineProvider.h"
#include "probing/SetupProbeBundle.h"
#include "probing/SystemProfile.h"

#include <string>

namespace qrvn {

struct BrewSpineProvider final : SpineProvider {
    // "clt", "homebrew", "warp" and "user-package" here; every other domain from the shared
    // stage catalogue, else a diagnosis headed by the identifier itself, classified `unknown`.
    static SetupDiagnosis diagnosis(const std::string& domainID, const SystemProfile& profile,
                                    const SetupProbeBundle& bundle);

    // The Homebrew edition's plan and remedies (editions/brew/BrewSpineProvider.cpp).
    bool offersPellum = false; // whether the offers include the maker's Markdown editor

    // None when a leading text is given. Primary: the tools, the shell, the Xcode licence and
    // Homebrew; offers: Warp, the editor, the Homebrew app and a typed package; then the
    // optional developer and AI stages, the work-team connector only for a team at work.
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>& leadingText,
                                          const SystemProfile& profile,
                                          const SetupProbeBundle& bundle,
                                          const SetupSession& session) const override;
    // The domain's remedies for this Mac and this run; none for the typed-package stage.
    std::vector<SetupRemediation> remediations(const std::string& domainID,
                                               const SystemProfile& profile,
                                               const SetupProbeBundle& bundle,
                                               const SetupSession& session) const override;
};

} // namespace qrvn
