#include "composition/CompositionRoot.h"

#include "editions/claude/ClaudeRenderPolicy.h"
#include "editions/claude/ClaudeSetupVerifier.h"
#include "flow/OutcomeApps.h"
#include "flow/SetupFlowModel.h"
#include "model/ProductConfig.h"
#include "services/AppServices.h"
#include "services/ProductMarks.h"
#include "telemetry/TelemetryEdition.h"

namespace qrvn {

void composeApplication() {
    // This build's edition: the free apps.
    ProductConfig::install(ProductConfig::apps());
    ProductMarks::install(ProductMarks{
        [] { return ProductConfig::current().displayName; },
        [](const std::string& label, std::chrono::system_clock::time_point date) {
            return ProductConfig::shellMarkerComment(label, date);
        },
    });
    TelemetryEdition::install([] {
        const ProductConfig config = ProductConfig::current();
        return TelemetryEdition{config.appID, config.appSupportDirName, config.userDefaultsPrefix};
    });
    // The Claude Code edition's outcome buttons list the editors found in the Applications
    // folders, which its floor cannot reach.
    ClaudeOutcomeEditorRows::install({
        [](const std::optional<SystemProfile>& profile) {
            return OutcomeApps::codeEditors(profile, *AppServices::live().fs);
        },
        [](const std::optional<SystemProfile>& profile) {
            return OutcomeApps::notesEditors(profile, true);
        },
    });
    // A run of an edition without a verifier of its own is checked as the Claude Code
    // edition's is.
    SetupFlowModel::installFallbackVerifier(std::make_shared<const ClaudeSetupVerifier>());
}

} // namespace qrvn
