#pragma once
// Fixed sets of domain identifiers that the workflow controller and screens consult, each built
// once on first use.

#include <set>
#include <string>

namespace qrvn {

// Stages never listed on the diagnosis summary (nor counted with "diagnosis_reached").
const std::set<std::string>& summaryAlwaysExcludedDomains();
// Stages that never show the guide-article link.
const std::set<std::string>& articleLinkAlwaysHiddenDomains();
// Stages that never wait for Homebrew.
const std::set<std::string>& sharedHomebrewIndependentDomains();

} // namespace qrvn
