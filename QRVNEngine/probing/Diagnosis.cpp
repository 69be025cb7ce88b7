/*
 * Prints a Diagnosis for reading, with the details its case carries: a JDK's version and path, or
 * a reason.
 */
#include "probing/Diagnosis.h"

namespace qrvn {

std::ostream& operator<<(std::ostream& os, const Diagnosis& diagnosis) {
    const auto jdk = [&](const char* name, const JDKInfo& info) -> std::ostream& {
        return os << name << "(" << info.version << " at " << info.path.string() << ")";
    };
    if (const auto* c = diagnosis.as<Diagnosis::D2_HomeUnsetCase>())
        return jdk("D2_HomeUnset", c->detectedJDK);
    if (const auto* c = diagnosis.as<Diagnosis::D3_LegacyOnlyCase>())
        return jdk("D3_LegacyOnly", c->detectedJDK);
    if (const auto* c = diagnosis.as<Diagnosis::D4_ModernHomeSetCase>())
        return jdk("D4_ModernHomeSet", c->detectedJDK);
    if (const auto* c = diagnosis.as<Diagnosis::UnknownCase>())
        return os << "unknown(" << c->reason << ")";
    if (diagnosis.as<Diagnosis::D1_NoJDKCase>())
        return os << "D1_NoJDK";
    // Only NoErrorsFoundCase gets this far. A case added to the variant would print as this one
    // unless it gets a branch above.
    return os << "noErrorsFound";
}

} // namespace qrvn
