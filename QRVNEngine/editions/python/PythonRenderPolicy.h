#pragma once
// The Python edition's render-policy closures, as plain functions of the probe bundle (and of
// the profile for the outcome's app buttons). The policy itself is SpineRenderPolicy::python().

#include "model/SpineRenderPolicy.h"

#include <optional>
#include <string>
#include <vector>

namespace qrvn {

// "Python 3.9.6 — Apple, in /usr/bin, used by macOS itself, not for your projects".
std::string pythonInstallRow(const PythonInstall& install,
                             const std::filesystem::path& homeDirectory);
// "`python` — uv 3.12.8", "`python` — found", "`python3` — not found".
std::string pythonResolutionRow(const PythonInventory& inventory,
                                const PythonCommandResolution& resolution);

// Every Python on the Mac, what the shell runs for `python` and `python3`, and a note unless
// uv already owns the Python the shell runs. None without the Python probes' results.
std::optional<DiagnosisEvidence> pythonDiagnosisEvidence(const SetupProbeBundle& bundle);
// The competing Python manager ("conda", "pyenv", "asdf", "rye") that the shell runs, else the
// first of "pyenv", "asdf", "rye", "conda" installed; none when there is neither.
std::optional<std::string> pythonCompetingOwner(const SetupProbeBundle& bundle);
// The sentence that says another manager's Python still runs for `python` (else `python3`).
std::optional<std::string> pythonOutcomeLimitation(const SetupProbeBundle& bundle);
// The outcome screen's app buttons: Jupyter first, then Claude Desktop, ChatGPT, the code
// editors, Warp (as the profile shows them), then the notes editors with the maker's editor.
std::vector<SpineRenderPolicy::OpenableApp>
pythonOutcomeOpenableApps(const std::optional<SystemProfile>& profile,
                          const std::optional<SetupVerificationResult>& result);

} // namespace qrvn
