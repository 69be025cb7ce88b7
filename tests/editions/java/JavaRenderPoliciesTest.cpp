/*
 * Pins down how the Java render policies differ from the command-line one and from one another.
 * The policies come from static factories on SpineRenderPolicy, and the tests read their fields or
 * call their hooks, with expected values mostly built from the command-line policy plus the Java
 * additions. A field-by-field comparison catches stray changes, while the other tests check the
 * values behind those differences: password reasons, download and disk limits, article links and
 * extra payload facts. No state is shared between the tests.
 */
#include "fakes/PolicyDifferences.h"
#include "model/SetupRemediation.h"
#include "model/SpineRenderPolicy.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

// The reason the password dialog shows for a remedy.
std::optional<std::string> passwordReason(const SpineRenderPolicy& policy,
                                          const SetupRemediation& remedy) {
    // An entry for the remedy's own id wins over the policy-wide reason. Under bkwJava,
    // "brew:temurin" finds its Java text here, while the Homebrew remedy finds nothing and falls
    // through to the edition's text.
    if (auto it = policy.privilegedReasons.find(remedy.id()); it != policy.privilegedReasons.end())
        return it->second;
    return policy.privilegedActionReason;
}

// The changed set is compared for equality, so a field that differs without being listed fails
// just as a listed field that stayed the same. When a policy gains a new override, its name has to
// be added to the matching row. The last row also proves that both editions link the same stage
// articles, since stageArticlePaths is missing from it.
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
        EXPECT_EQ(test::differences(c.from, c.to), c.changed) << c.name;
}

// The expected set is the command-line one plus a single domain, so a Java policy that drops an
// inherited domain or adds a second one fails too.
TEST(JavaRenderPolicies, JavaPackageStageNeverWaitsForHomebrew) {
    const auto cli = SpineRenderPolicy::cli();
    auto expected = cli.homebrewIndependentDomains;
    expected.insert("java-package");
    for (const auto& policy : {SpineRenderPolicy::javaCommon(), SpineRenderPolicy::bkwJava()})
        EXPECT_EQ(policy.homebrewIndependentDomains, expected);
    // Guards the test against proving nothing: if the command-line set already held the domain,
    // the insert above would change nothing and the comparison would pass without any Java
    // addition.
    EXPECT_FALSE(cli.homebrewIndependentDomains.contains("java-package"));
}

TEST(JavaRenderPolicies, JavaInstallersHaveTheirOwnPasswordReason) {
    const auto common = SpineRenderPolicy::javaCommon();
    // Comparing the whole map shows that no other remedy has a reason of its own in the shared
    // Java policy.
    EXPECT_EQ(common.privilegedReasons,
              (std::map<std::string, std::string>{
                  {"brew:temurin", "Installing Java needs your Mac password."},
                  {"pkg:latest", "Installing Java needs your Mac password."}}));

    // An edition policy is needed from here on because the edition sets its own general reason.
    // The two Java remedies must still get the narrower text, and the other three the edition's.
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
        // Both optionals are dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(policy.networkReadiness);
        ASSERT_TRUE(cli.networkReadiness);
        EXPECT_EQ(policy.networkReadiness->endpoints, cli.networkReadiness->endpoints);
        EXPECT_EQ(policy.networkReadiness->estimatedPayloadBytes, 1'500'000'000);
        EXPECT_EQ(policy.networkReadiness->slowThresholdSeconds, 600);
        EXPECT_EQ(policy.networkReadiness->maxSampleBytes, 800'000);
        EXPECT_EQ(policy.networkReadiness->probeTimeoutSeconds, 3.0);

        ASSERT_TRUE(policy.diskReadiness);
        const DiskReadinessConfig& disk = *policy.diskReadiness;
        // The headroom is a share added on top of the worst case: 5,625,610,240 × 1.5 =
        // 8,438,415,360 bytes, the sum checked below.
        EXPECT_EQ(disk.worstCaseInstallBytes, 5'625'610'240);
        EXPECT_EQ(disk.headroomFraction, 0.5);
        EXPECT_EQ(disk.criticalFreeBytes, 3'000'000'000);
        EXPECT_EQ(disk.worstCaseWithHeadroom(), 8'438'415'360);
        // The critical limit is exclusive: one byte under 3,000,000,000 is critical, exactly
        // 3,000,000,000 is not. The second check leaves open which milder verdict comes back.
        EXPECT_EQ(disk.evaluate(2'999'999'999, false).verdict, DiskVerdict::critical);
        EXPECT_NE(disk.evaluate(3'000'000'000, false).verdict, DiskVerdict::critical);
    }
}

TEST(JavaRenderPolicies, RepairEditionLinksJavaStagesToTheDownloadArticle) {
    // Starting from the command-line map keeps its other links in the comparison, so the edition
    // may add or replace these two entries and nothing else.
    auto expected = SpineRenderPolicy::cli().stageArticlePaths;
    expected["java"] = "java/download";
    expected["java-package"] = "java/download";
    EXPECT_EQ(SpineRenderPolicy::bkwJava().stageArticlePaths, expected);
    EXPECT_FALSE(SpineRenderPolicy::javaCommon().stageArticlePaths.contains("java"));
}

TEST(JavaRenderPolicies, PayloadHooksAddTheJavaFacts) {
    SystemProfile profile;
    // The JDK's home and the shell's JAVA_HOME are the same path on purpose. Together with the
    // version 21.0.2 they lead to the D4_ModernHomeSet diagnosis expected below.
    profile.javaState.installedJDKs = {{"21.0.2", "Eclipse Adoptium", "arm64", "/jvm/21/Home"}};
    profile.javaState.javaHomeInActiveShell = "/jvm/21/Home";
    SetupVerificationResult result;
    // Two lines, so that the excerpt check can tell the first line from the whole output.
    result.rawOutput = "openjdk version \"21.0.2\" 2024-01-16\nOpenJDK Runtime Environment";

    for (const auto& policy : {SpineRenderPolicy::javaCommon(), SpineRenderPolicy::bkwJava()}) {
        // The hooks may be unset in a policy, so they are checked before being called.
        ASSERT_TRUE(policy.diagnosisPayloadExtras);
        ASSERT_TRUE(policy.verifyPayloadExtras);
        // Without a profile there are no Java facts to report, and the hook answers with an empty
        // map instead of placeholder values.
        EXPECT_TRUE(policy.diagnosisPayloadExtras(std::nullopt).empty());
        const auto diagnosis = policy.diagnosisPayloadExtras(profile);
        EXPECT_EQ(diagnosis.at("diagnosis"), JSONValue::string("D4_ModernHomeSet"));
        EXPECT_EQ(diagnosis.at("java_major_version"), JSONValue::integer(21));
        const auto verify = policy.verifyPayloadExtras(result, profile);
        EXPECT_EQ(verify.at("java_version_excerpt"),
                  JSONValue::string("openjdk version \"21.0.2\" 2024-01-16"));
        // The profile and the raw output both name 21.0.2, so 21 is the right major version
        // whichever of them the hook reads.
        EXPECT_EQ(verify.at("java_major_version"), JSONValue::integer(21));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
