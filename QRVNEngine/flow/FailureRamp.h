#pragma once
// The decisions of the failure ramp, the body a foundation stage ("clt", "shell-config",
// "homebrew") shows after one of its installs failed: the Terminal command offered for doing
// the step by hand, the guide page, and the install that "Try again" starts. No Qt.

#include "flow/SetupFlowModel.h"
#include "model/CommandLineToolsFailure.h"
#include "model/ProductConfig.h"
#include "model/SetupRemediation.h"
#include "probing/SetupProbeBundle.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qrvn {

// What the ramp's manual-command choice reads of the model for one stage.
struct FailureRampFacts {
    std::string domainID;
    std::optional<SetupProbeBundle> probes = std::nullopt;
    std::vector<SetupRemediation> failedRemediations = {}; // the stage's failed remedies, if any
    bool requiresMacOSUpdate = false;                      // the stage is recorded as needing one
    std::optional<CommandLineToolsFailure> toolsCause = std::nullopt;

    // The facts the model holds for `domainID`.
    static FailureRampFacts from(const SetupFlowModel& model, const std::string& domainID);
};

// The three lines that add Homebrew's shell set-up to ~/.zprofile and run it in the current
// shell, with `brewPath` in both places. A path holding anything outside [A-Za-z0-9/._-] is
// single-quoted there, so that it stays one word; the standard paths stay as they are.
std::string homebrewShellSetupSnippet(const std::string& brewPath);

// The command offered for doing the step by hand, or none:
// - "homebrew" with brew on disk whose failed remedies hold the shell set-up, or the PATH
//   repair while brew does not resolve: the set-up snippet for the first brew found;
// - "clt" needing a newer macOS, or failing for too little disk space or an empty update
//   catalogue: none;
// - else `installCommand`, the stage's manual install command (manualInstallCommand of the
//   progress floor), when it has one.
std::optional<std::string> failureRampManualCommand(const FailureRampFacts& facts,
                                                    std::optional<std::string> installCommand);

// "Read the guide": the macOS-update page for "clt" when it needs a newer macOS, else the
// stage's guide article (the article root when the stage's path is empty).
std::string failureGuideURL(const std::string& domainID, bool requiresMacOSUpdate,
                            const ProductConfig& config);

// The stage's guide article: the policy's path for the stage (else its fallback path) appended
// to the article root as a path component; the root itself when the path is empty.
std::string stageGuideArticleURL(const std::string& domainID, const ProductConfig& config);

// "Try again": all the remedies in order as one install named and titled by the first, not
// continuing past a failure; none for no remedies.
std::optional<SetupFlowModel::PendingInstall>
failureRetryInstall(const std::vector<SetupRemediation>& remediations);

} // namespace qrvn
