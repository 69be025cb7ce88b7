#include "model/SetupRemediation.h"
#include "model/SpineRenderPolicy.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qrvn {
namespace {

bool sameNetwork(const std::optional<NetworkReadinessConfig>& a,
                 const std::optional<NetworkReadinessConfig>& b) {
    if (!a || !b)
        return !a && !b;
    return a->endpoints == b->endpoints && a->estimatedPayloadBytes == b->estimatedPayloadBytes &&
           a->slowThresholdSeconds == b->slowThresholdSeconds &&
           a->maxSampleBytes == b->maxSampleBytes &&
           a->probeTimeoutSeconds == b->probeTimeoutSeconds;
}

bool sameDisk(const std::optional<DiskReadinessConfig>& a,
              const std::optional<DiskReadinessConfig>& b) {
    if (!a || !b)
        return !a && !b;
    return a->worstCaseInstallBytes == b->worstCaseInstallBytes &&
           a->headroomFraction == b->headroomFraction &&
           a->criticalFreeBytes == b->criticalFreeBytes;
}

// The names of the fields in which two policies differ (hooks by whether they are set).
std::set<std::string> differences(const SpineRenderPolicy& a, const SpineRenderPolicy& b) {
    using P = const SpineRenderPolicy&;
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
    for (const auto& [name, same] : fields)
        if (!same(a, b))
            differing.insert(name);
    return differing;
}

// The reason the password dialog shows for a remedy.
std::optional<std::string> passwordReason(const SpineRenderPolicy& policy,
                                          const SetupRemediation& remedy) {
    if (auto it = policy.privilegedReasons.find(remedy.id()); it != policy.privilegedReasons.end())
        return it->second;
    return policy.privilegedActionReason;
}

TEST(JavaRenderPolicies, EachChangesOnlyItsOwnFields) {
    struct Case {
        const char* name;
        SpineRenderPolicy from, to;
        std::set<std::string> changed;
    } cases[] = {
        {"shared Java policy from the command-line policy",
         SpineRenderPolicy::cli(),
         SpineRenderPolicy::javaCommon(),
         {"homebrewIndependentDomains", "privilegedReasons", "diskReadiness",
          "diagnosisPayloadExtras", "verifyPayloadExtras"}},
        {"Java-repair policy from the shared Java policy",
         SpineRenderPolicy::javaCommon(),
         SpineRenderPolicy::bkwJava(),
         {"stageArticlePaths", "privilegedActionReason"}},
        {"Java policy from the shared Java policy",
         SpineRenderPolicy::javaCommon(),
         SpineRenderPolicy::java(),
         {"stageArticlePaths", "privilegedActionReason"}},
        {"the two Java editions differ only in their password reason",
         SpineRenderPolicy::bkwJava(),
         SpineRenderPolicy::java(),
         {"privilegedActionReason"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(differences(c.from, c.to), c.changed) << c.name;
}

TEST(JavaRenderPolicies, JavaPackageStageNeverWaitsForHomebrew) {
    const auto cli = SpineRenderPolicy::cli();
    auto expected = cli.homebrewIndependentDomains;
    expected.insert("java-package");
    for (const auto& policy : {SpineRenderPolicy::javaCommon(), SpineRenderPolicy::bkwJava()})
        EXPECT_EQ(policy.homebrewIndependentDomains, expected);
    EXPECT_FALSE(cli.homebrewIndependentDomains.contains("java-package"));
}

TEST(JavaRenderPolicies, JavaInstallersHaveTheirOwnPasswordReason) {
    const auto common = SpineRenderPolicy::javaCommon();
    EXPECT_EQ(common.privilegedReasons,
              (std::map<std::string, std::string>{
                  {"brew:temurin", "Installing Java needs your Mac password."},
                  {"pkg:latest", "Installing Java needs your Mac password."}}));

    const auto policy = SpineRenderPolicy::bkwJava();
    const std::string java = "Installing Java needs your Mac password.";
    const std::string edition = "Brisklow for Java needs your Mac password to install software.";
    struct Case {
        SetupRemediation remedy;
        std::string reason;
    } cases[] = {
        {SetupRemediation::installTemurin(), java},
        {SetupRemediation::installTemurinPackage(), java},
        {SetupRemediation::installHomebrew(), edition},
        {SetupRemediation::installCommandLineTools(), edition},
        {SetupRemediation::acceptXcodeLicense(), edition},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passwordReason(policy, c.remedy), c.reason) << c.remedy.id();
}

TEST(JavaRenderPolicies, ReadinessOfAJDKInstall) {
    const auto cli = SpineRenderPolicy::cli();
    for (const auto& policy : {SpineRenderPolicy::javaCommon(), SpineRenderPolicy::bkwJava()}) {
        ASSERT_TRUE(policy.networkReadiness);
        ASSERT_TRUE(cli.networkReadiness);
        EXPECT_EQ(policy.networkReadiness->endpoints, cli.networkReadiness->endpoints);
        EXPECT_EQ(policy.networkReadiness->estimatedPayloadBytes, 1'500'000'000);
        EXPECT_EQ(policy.networkReadiness->slowThresholdSeconds, 600);
        EXPECT_EQ(policy.networkReadiness->maxSampleBytes, 800'000);
        EXPECT_EQ(policy.networkReadiness->probeTimeoutSeconds, 3.0);

        ASSERT_TRUE(policy.diskReadiness);
        const DiskReadinessConfig& disk = *policy.diskReadiness;
        EXPECT_EQ(disk.worstCaseInstallBytes, 5'625'610'240);
        EXPECT_EQ(disk.headroomFraction, 0.5);
        EXPECT_EQ(disk.criticalFreeBytes, 3'000'000'000);
        EXPECT_EQ(disk.worstCaseWithHeadroom(), 8'438'415'360);
        EXPECT_EQ(disk.evaluate(2'999'999'999, false).verdict, DiskVerdict::critical);
        EXPECT_NE(disk.evaluate(3'000'000'000, false).verdict, DiskVerdict::critical);
    }
}

TEST(JavaRenderPolicies, RepairEditionLinksJavaStagesToTheDownloadArticle) {
    auto expected = SpineRenderPolicy::cli().stageArticlePaths;
    expected["java"] = "java/download";
    expected["java-package"] = "java/download";
    EXPECT_EQ(SpineRenderPolicy::bkwJava().stageArticlePaths, expected);
    EXPECT_FALSE(SpineRenderPolicy::javaCommon().stageArticlePaths.contains("java"));
}

TEST(JavaRenderPolicies, PayloadHooksAddTheJavaFacts) {
    SystemProfile profile;
    profile.javaState.installedJDKs = {{"21.0.2", "Eclipse Adoptium", "arm64", "/jvm/21/Home"}};
    profile.javaState.javaHomeInActiveShell = "/jvm/21/Home";
    SetupVerificationResult result;
    result.rawOutput = "openjdk version \"21.0.2\" 2024-01-16\nOpenJDK Runtime Environment";

    for (const auto& policy : {SpineRenderPolicy::javaCommon(), SpineRenderPolicy::bkwJava()}) {
        ASSERT_TRUE(policy.diagnosisPayloadExtras);
        ASSERT_TRUE(policy.verifyPayloadExtras);
        EXPECT_TRUE(policy.diagnosisPayloadExtras(std::nullopt).empty());
        const auto diagnosis = policy.diagnosisPayloadExtras(profile);
        EXPECT_EQ(diagnosis.at("diagnosis"), JSONValue::string("D4_ModernHomeSet"));
        EXPECT_EQ(diagnosis.at("java_major_version"), JSONValue::integer(21));
        const auto verify = policy.verifyPayloadExtras(result, profile);
        EXPECT_EQ(verify.at("java_version_excerpt"),
                  JSONValue::string("openjdk version \"21.0.2\" 2024-01-16"));
        EXPECT_EQ(verify.at("java_major_version"), JSONValue::integer(21));
    }
}

} // namespace
} // namespace qrvn
