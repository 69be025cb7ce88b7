/*
 * Prints a finding as its case name, with the owner in brackets for the two cases that carry one.
 */
#include "probing/RuntimeFinding.h"

namespace qrvn {

std::ostream& operator<<(std::ostream& os, const RuntimeFinding& finding) {
    if (const auto* set = finding.as<RuntimeFinding::AlreadySetUp>())
        return os << "alreadySetUp(" << set->owner << ")";
    if (const auto* managed = finding.as<RuntimeFinding::ManagedElsewhere>())
        return os << "managedElsewhere(" << managed->owner << ")";
    if (finding.as<RuntimeFinding::NotFound>())
        return os << "notFound";
    // The other three cases have returned above; a case added to the variant would also end up
    // here unless tested first.
    return os << "oldSystemVersion";
}

} // namespace qrvn
