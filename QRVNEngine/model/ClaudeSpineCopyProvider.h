#pragma once
// The Claude family's per-domain screen texts and summary-row titles. The Claude Code, AI and
// free-apps editions hand these two requests to it.

#include "model/SetupDiagnosis.h"
#include "model/SpineScreenCopy.h"

#include <optional>
#include <string>

namespace qrvn {

struct ClaudeSpineCopyProvider {
    // The domain's fixed screen, except that a Homebrew repair (not on the PATH, or the set-up
    // line missing) shows the diagnosis texts under the Homebrew window title. Absent for a
    // domain without a screen of its own.
    std::optional<SpineScreenCopy> screenCopy(const std::string& domainID,
                                              const std::optional<SetupDiagnosis>& diagnosis) const;

    // "Homebrew: " and the repair phrase for a Homebrew repair; otherwise `domainStatusTitle`.
    std::string summaryRowTitle(const std::string& domainID, const SetupDiagnosis& diagnosis) const;
};

} // namespace qrvn
