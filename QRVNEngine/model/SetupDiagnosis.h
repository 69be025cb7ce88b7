/*
 * Carries one stage's finding as a plain value, compared member by member.
 */
#pragma once
// What a stage found about its domain.

#include "model/SetupDiagnosisClassification.h"

#include <optional>
#include <string>

namespace qrvn {

struct SetupDiagnosis {
    std::string headline;
    std::string detail;
    // A diagnosis left unclassified counts as unknown, which needs attention, and not as ready.
    SetupDiagnosisClassification classification = SetupDiagnosisClassification::unknown;
    std::optional<std::string> footer;
    bool isNonAdminWarning = false;
    bool isDamagedCommandLineTools = false;

    bool operator==(const SetupDiagnosis&) const = default;
};

} // namespace qrvn
