/*
 * Joins a domain's display name and a status word into one row title. Both parts depend on the
 * identifier: it picks the name, and it decides whether the words suit a setting or something
 * installed. Matching is exact, and an unlisted identifier is shown as it stands.
 */
#include "model/DomainStatusTitle.h"

namespace qrvn {

namespace {

std::string statusName(const std::string& domainID) {
    if (domainID == "clt")
        return "Command Line Tools";
    if (domainID == "shell-config")
        return "Terminal (shell) settings";
    if (domainID == "homebrew")
        return "Homebrew";
    if (domainID == "ai-claude")
        return "Claude";
    if (domainID == "warp")
        return "Warp";
    return domainID;
}

} // namespace

std::string domainStatusWord(const std::string& domainID,
                             SetupDiagnosisClassification classification) {
    const bool isSetting = domainID == "shell-config";
    // The switch has no default, so a compiler can warn when a new classification isn't handled.
    switch (classification) {
    case SetupDiagnosisClassification::ready:
        return isSetting ? "set up" : "installed";
    case SetupDiagnosisClassification::fixable:
        return isSetting ? "not set up yet" : "not installed yet";
    case SetupDiagnosisClassification::blocked:
        return "needs attention";
    case SetupDiagnosisClassification::unknown:
        return "couldn't check";
    }
    // Reached only by a value outside the four enumerators.
    return "couldn't check";
}

std::string domainStatusTitle(const std::string& domainID,
                              SetupDiagnosisClassification classification) {
    return statusName(domainID) + ": " + domainStatusWord(domainID, classification);
}

} // namespace qrvn
