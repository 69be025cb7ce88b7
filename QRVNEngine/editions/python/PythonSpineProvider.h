#pragma once
// The Python edition's stage plan: the foundation stages, uv with a current Python, the Python
// and Jupyter starter projects on offer, then the shared developer extras. Pure functions of
// their arguments and of the shared domain texts of the configuration in force.

#include "model/SetupDiagnosis.h"
#include "model/SpineProvider.h"

namespace qrvn {

class PythonSpineProvider final : public SpineProvider {
public:
    // Whether the primary band holds the maker's project-editor stage ("pellum").
    bool offersPellum = false;

    // Twenty-one stages at most: "pellum" only when offered, "mcp-workteams" only for a team at
    // work. None when `leadingText` is given.
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>& leadingText,
                                          const SystemProfile& profile,
                                          const SetupProbeBundle& bundle,
                                          const SetupSession& session) const override;
    std::vector<SetupRemediation> remediations(const std::string& domainID,
                                               const SystemProfile& profile,
                                               const SetupProbeBundle& bundle,
                                               const SetupSession& session) const override;

    static SetupDiagnosis diagnosis(const std::string& domainID, const SystemProfile& profile,
                                    const SetupProbeBundle& bundle);
};

// The "python" stage: ready only when uv has a Python here, the login shell's `python` (else
// `python3`) leads into it, and uv itself answers in a login shell.
SetupDiagnosis pythonStageDiagnosis(const SetupProbeBundle& bundle);
// Whether `python` or `python3` leads to a uv install: an install's exact path, or a path that
// starts with an install's folder as plain text; else a path in uv's usual places.
bool pythonShellResolvesToUv(const PythonInventory& inventory, const PythonPathVerdict& verdict);
// The "python-project" stage: ready when the example project exists.
SetupDiagnosis pythonProjectDiagnosis(const SetupProbeBundle& bundle);

} // namespace qrvn
