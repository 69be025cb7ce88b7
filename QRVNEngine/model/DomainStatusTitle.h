#pragma once
// The title of a domain's row on the summary screen: a name, ": " and a status word.

#include "model/SetupDiagnosisClassification.h"

#include <string>

namespace qrvn {

// "Homebrew: installed", "Terminal (shell) settings: not set up yet", "codex: couldn't check".
// Domains without a name of their own are named by their identifier.
std::string domainStatusTitle(const std::string& domainID,
                              SetupDiagnosisClassification classification);

// The status word of such a title: "set up" / "installed", "not set up yet" / "not installed
// yet" (the first of each for the shell settings), "needs attention", "couldn't check".
std::string domainStatusWord(const std::string& domainID,
                             SetupDiagnosisClassification classification);

} // namespace qrvn
