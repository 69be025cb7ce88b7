/*
 * Forwards both lookups unchanged to the shared Java text functions, passing an absent diagnosis
 * on as it is; the edition's fixed titles are defined inline in the class.
 */
#include "editions/java/QrvnJavaSpineCopy.h"

#include "editions/java/JavaSpineTexts.h"

namespace qrvn {

std::optional<SpineScreenCopy>
QrvnJavaSpineCopy::screenCopy(const std::string& domainID,
                              const std::optional<SetupDiagnosis>& diagnosis) const {
    return javaScreenCopy(domainID, diagnosis);
}

std::string QrvnJavaSpineCopy::summaryRowTitle(const std::string& domainID,
                                               const SetupDiagnosis& diagnosis) const {
    return javaSummaryRowTitle(domainID, diagnosis);
}

} // namespace qrvn
