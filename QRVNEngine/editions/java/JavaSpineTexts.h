#pragma once
// The stage screen texts and summary-row titles that both Java editions show.

#include "model/SetupDiagnosis.h"
#include "model/SpineScreenCopy.h"

#include <optional>
#include <string>

namespace qrvn {

// The texts of a stage screen of a Java edition (never a footer); none for a domain the Java
// editions do not word themselves.
std::optional<SpineScreenCopy> javaScreenCopy(const std::string& domainID,
                                              const std::optional<SetupDiagnosis>& diagnosis);

// "<title>: <status>" for a summary row, the Java and Homebrew states in words of their own.
// The Java diagnoses are recognised by the headlines of the configuration in force.
std::string javaSummaryRowTitle(const std::string& domainID, const SetupDiagnosis& diagnosis);

} // namespace qrvn
