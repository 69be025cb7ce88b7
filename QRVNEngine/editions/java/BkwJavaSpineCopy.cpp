/*
 * Forwards stage texts and row titles to functions shared by the Java editions, so a change to
 * those wordings belongs there and shows in each edition that calls them.
 */
#include "editions/java/BkwJavaSpineCopy.h"

#include "editions/java/JavaSpineTexts.h"

namespace qrvn {

std::optional<SpineScreenCopy>
BkwJavaSpineCopy::screenCopy(const std::string& domainID,
                             const std::optional<SetupDiagnosis>& diagnosis) const {
    return javaScreenCopy(domainID, diagnosis);
}

std::string BkwJavaSpineCopy::summaryRowTitle(const std::string& domainID,
                                              const SetupDiagnosis& diagnosis) const {
    return javaSummaryRowTitle(domainID, diagnosis);
}

} // namespace qrvn
