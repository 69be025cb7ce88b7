/*
 * Compares two render policies through a table that pairs each field's name with an equality test,
 * and collects the names whose test fails. Plain fields use ==, the optional network and disk
 * settings go through sameNetwork and sameDisk, and hooks are reduced to set or unset. The result
 * is a set of strings, so a test can state exactly which fields a derived policy is expected to
 * change. Two policies that agree in every row give an empty set.
 */
#pragma once
// The names of the fields in which two render policies differ; hooks compare by whether they
// are set. For tests of a policy built from another.

#include "model/SpineRenderPolicy.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qrvn::test {

// Compares member by member, so a member added to NetworkReadinessConfig goes unnoticed until it
// is compared here as well.
inline bool sameNetwork(const std::optional<NetworkReadinessConfig>& a,
                        const std::optional<NetworkReadinessConfig>& b) {
    // Reached when at least one side is empty: two empty settings are equal, while an empty and a
    // set one differ. It also guarantees that both hold a value before they are dereferenced
    // below.
    if (!a || !b)
        return !a && !b;
    // Equality is exact, with no tolerance for the thresholds and timeouts, so a copied value
    // matches but a recomputed one may not.
    return a->endpoints == b->endpoints && a->estimatedPayloadBytes == b->estimatedPayloadBytes &&
           a->slowThresholdSeconds == b->slowThresholdSeconds &&
           a->maxSampleBytes == b->maxSampleBytes &&
           a->probeTimeoutSeconds == b->probeTimeoutSeconds;
}

// Follows the same rule as sameNetwork: presence is compared first, then the members listed here.
inline bool sameDisk(const std::optional<DiskReadinessConfig>& a,
                     const std::optional<DiskReadinessConfig>& b) {
    if (!a || !b)
        return !a && !b;
    // A difference in any one of these makes the whole diskReadiness field count as different; the
    // result does not say which member it was.
    return a->worstCaseInstallBytes == b->worstCaseInstallBytes &&
           a->headroomFraction == b->headroomFraction &&
           a->criticalFreeBytes == b->criticalFreeBytes;
}

// The names of the fields in which two policies differ (hooks by whether they are set).
inline std::set<std::string> differences(const SpineRenderPolicy& a, const SpineRenderPolicy& b) {
    using P = const SpineRenderPolicy&;
    // Each row is a name and a test that returns true when the field is the same in both policies.
    // A field without a row is never reported, so a field added to the policy needs one here, and
    // its name must match what the tests expect. In the hook rows, ! turns each hook into a bool:
    // set against unset gives false == true and is reported, while two set hooks count as the same
    // even if they do different things.
    const std::vector<std::pair<std::string, std::function<bool(P, P)>>> fields{
        {"summaryExcludedDomains",
         [](P x, P y) { return x.summaryExcludedDomains == y.summaryExcludedDomains; }},
        {"offers", [](P x, P y) { return x.offers == y.offers; }},
        {"homebrewIndependentDomains",
         [](P x, P y) { return x.homebrewIndependentDomains == y.homebrewIndependentDomains; }},
        {"advanceOnPartialFailureDomains",
         [](P x, P y) {
             return x.advanceOnPartialFailureDomains == y.advanceOnPartialFailureDomains;
         }},
        {"stageArticlePaths", [](P x, P y) { return x.stageArticlePaths == y.stageArticlePaths; }},
        {"fallbackArticlePath",
         [](P x, P y) { return x.fallbackArticlePath == y.fallbackArticlePath; }},
        {"skipsAIScreensWithoutAssistant",
         [](P x, P y) {
             return x.skipsAIScreensWithoutAssistant == y.skipsAIScreensWithoutAssistant;
         }},
        {"stageVideoURLs", [](P x, P y) { return x.stageVideoURLs == y.stageVideoURLs; }},
        {"privilegedActionReason",
         [](P x, P y) { return x.privilegedActionReason == y.privilegedActionReason; }},
        {"privilegedReasons", [](P x, P y) { return x.privilegedReasons == y.privilegedReasons; }},
        {"onStageBlocked", [](P x, P y) { return !x.onStageBlocked == !y.onStageBlocked; }},
        {"onDiagnosisReached",
         [](P x, P y) { return !x.onDiagnosisReached == !y.onDiagnosisReached; }},
        {"postPrimaryInterstitial",
         [](P x, P y) { return x.postPrimaryInterstitial == y.postPrimaryInterstitial; }},
        {"networkReadiness",
         [](P x, P y) { return sameNetwork(x.networkReadiness, y.networkReadiness); }},
        {"diskReadiness", [](P x, P y) { return sameDisk(x.diskReadiness, y.diskReadiness); }},
        {"remediationCaptions",
         [](P x, P y) { return x.remediationCaptions == y.remediationCaptions; }},
        {"onOutcomeReported",
         [](P x, P y) { return !x.onOutcomeReported == !y.onOutcomeReported; }},
        {"diagnosisPayloadExtras",
         [](P x, P y) { return !x.diagnosisPayloadExtras == !y.diagnosisPayloadExtras; }},
        {"verifyPayloadExtras",
         [](P x, P y) { return !x.verifyPayloadExtras == !y.verifyPayloadExtras; }},
        {"outcomeOpenableApps",
         [](P x, P y) { return !x.outcomeOpenableApps == !y.outcomeOpenableApps; }},
        {"specialStages", [](P x, P y) { return x.specialStages == y.specialStages; }},
        {"catalogueRows", [](P x, P y) { return !x.catalogueRows == !y.catalogueRows; }},
        {"installedRowDetail",
         [](P x, P y) { return x.installedRowDetail == y.installedRowDetail; }},
        {"onCategoryChoice", [](P x, P y) { return !x.onCategoryChoice == !y.onCategoryChoice; }},
        {"domainsWithoutArticleLink",
         [](P x, P y) { return x.domainsWithoutArticleLink == y.domainsWithoutArticleLink; }},
        {"skipsDiagnosisSummary",
         [](P x, P y) { return x.skipsDiagnosisSummary == y.skipsDiagnosisSummary; }},
        {"alwaysEntersOfferBand",
         [](P x, P y) { return x.alwaysEntersOfferBand == y.alwaysEntersOfferBand; }},
        {"chosenAppResults", [](P x, P y) { return !x.chosenAppResults == !y.chosenAppResults; }},
        {"chosenAppsCopy", [](P x, P y) { return x.chosenAppsCopy == y.chosenAppsCopy; }},
        {"outcomeLines", [](P x, P y) { return !x.outcomeLines == !y.outcomeLines; }},
        {"keepGoingForm", [](P x, P y) { return !x.keepGoingForm == !y.keepGoingForm; }},
        {"userPackageBrowseLink",
         [](P x, P y) { return x.userPackageBrowseLink == y.userPackageBrowseLink; }},
        {"diagnosisEvidence",
         [](P x, P y) { return !x.diagnosisEvidence == !y.diagnosisEvidence; }},
        {"postDiagnosisDecline",
         [](P x, P y) { return !x.postDiagnosisDecline == !y.postDiagnosisDecline; }},
        {"outcomeLimitation",
         [](P x, P y) { return !x.outcomeLimitation == !y.outcomeLimitation; }},
    };
    std::set<std::string> differing;
    // The tests run for every row without stopping at the first difference. With only offers and
    // outcomeLines changed, the result holds exactly those two names, sorted by the set and not in
    // table order.
    for (const auto& [name, same] : fields)
        if (!same(a, b))
            differing.insert(name);
    return differing;
}

} // namespace qrvn::test
