// The render policies of the Java editions.

#include "editions/java/JavaPayloadExtras.h"
#include "model/SetupRemediation.h"
#include "model/SpineRenderPolicy.h"

namespace qrvn {

namespace {

constexpr const char* kJavaInstallReason = "Installing Java needs your Mac password.";

} // namespace

// Builds a fresh base on each call. bkwJava() and java() each take one, add article paths and a
// password text, and keep the result in a static of their own, so a change here reaches both.
SpineRenderPolicy SpineRenderPolicy::javaCommon() {
    SpineRenderPolicy policy = cli();
    policy.homebrewIndependentDomains.insert("java-package");
    // Replaces the whole map, so reasons inherited from cli() are dropped. The keys come from the
    // remedies' own id(), which keeps them matched if an identifier changes.
    policy.privilegedReasons = {
        {SetupRemediation::installTemurin().id(), kJavaInstallReason},
        {SetupRemediation::installTemurinPackage().id(), kJavaInstallReason},
    };
    // Saved before networkReadiness is overwritten, so the Java editions test the same endpoints
    // as the command-line edition but with their own payload size.
    std::vector<std::string> endpoints;
    if (policy.networkReadiness)
        endpoints = policy.networkReadiness->endpoints;
    policy.networkReadiness = NetworkReadinessConfig{
        .endpoints = std::move(endpoints),
        .estimatedPayloadBytes = 1'500'000'000,
        .slowThresholdSeconds = 600,
        .maxSampleBytes = 800'000,
        .probeTimeoutSeconds = 3.0,
    };
    policy.diskReadiness = DiskReadinessConfig{
        .worstCaseInstallBytes = 5'625'610'240,
        .headroomFraction = 0.5,
        .criticalFreeBytes = 3'000'000'000,
    };
    // The function has two overloads, and a bare overloaded name would be ambiguous for a
    // std::function. The lambda picks the one that looks up the running account's name;
    // javaVerifyPayloadExtras has a single signature and is assigned directly.
    policy.diagnosisPayloadExtras = [](const std::optional<SystemProfile>& profile) {
        return javaDiagnosisPayloadExtras(profile);
    };
    policy.verifyPayloadExtras = javaVerifyPayloadExtras;
    return policy;
}

SpineRenderPolicy SpineRenderPolicy::bkwJava() {
    static const SpineRenderPolicy policy = [] {
        SpineRenderPolicy policy = javaCommon();
        // Adds or overwrites these two entries and leaves other inherited article paths in place.
        policy.stageArticlePaths["java"] = "java/download";
        policy.stageArticlePaths["java-package"] = "java/download";
        policy.privilegedActionReason =
            "Brisklow for Java needs your Mac password to install software.";
        return policy;
    }();
    return policy;
}

SpineRenderPolicy SpineRenderPolicy::java() {
    // Differs from bkwJava() only in the password text.
    static const SpineRenderPolicy policy = [] {
        SpineRenderPolicy policy = javaCommon();
        policy.stageArticlePaths["java"] = "java/download";
        policy.stageArticlePaths["java-package"] = "java/download";
        policy.privilegedActionReason =
            "Quorvane for Java needs your Mac password to install software.";
        return policy;
    }();
    return policy;
}

} // namespace qrvn
