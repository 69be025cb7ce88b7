/*
 * Checks that the coding edition is the command-line edition with other names, texts, links and a
 * few limits, and otherwise behaves alike. The first two tests pin the values that differ, along
 * with neighbours that must stay equal. The last runs both configurations on the same profile,
 * session and scripted shell answers and compares plans, verification results and copy. A
 * deliberate change to one edition therefore tends to need a change here as well.
 */
#include "editions/cli/CliSpineCopy.h"
#include "editions/cli/CliSpineProvider.h"
#include "editions/cli/CliVerifier.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/PolicyDifferences.h"
#include "fakes/TelemetryRecorder.h"
#include "model/ProductConfig.h"
#include "services/DefaultAddresses.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

// The expected links are built on this root. The first test asserts that the default addresses use
// the same one, so that another root is reported once and not as a string of link failures.
const std::string kGuide = "https://quorvane.com/guide/";

TEST(CodeProductConfig, DiffersFromTheCommandLineEditionInNamesTextsAndLinks) {
    const ProductConfig code = ProductConfig::code();
    const ProductConfig cli = ProductConfig::cli();
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    ASSERT_EQ(addresses.guideSiteRoot, kGuide) << "the addresses below assume the default root";
    // Each row pairs a field with its expected value, and the field's name is printed on failure.
    // An absent welcome headline is turned into "-", so it shows up as a plain mismatch. The Warp
    // link is put together from the shared address parts, so a change to those does not break the
    // row, while a change to the fixed campaign text does.
    const struct {
        const char* field;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"appID", code.appID, "qrvn-code"},
        {"displayName", code.displayName, "Quorvane for Coding"},
        {"appSupportDirName", code.appSupportDirName, "Quorvane for Coding"},
        {"userDefaultsPrefix", code.userDefaultsPrefix,
         addresses.makerReverseDomain + ".qrvn.code"},
        {"shellConfigMarker", code.shellConfigMarker, "Quorvane"},
        {"cacheDirName", code.cacheDirName, "QuorvaneCode"},
        {"welcomeExplainer", code.copy.welcomeExplainer,
         "This app checks what your Mac already has, then offers to install what's missing, one "
         "step at a time: free developer tools from Apple, Homebrew (a tool that installs other "
         "software), a terminal app, AI coding assistants, an editor and programming languages. "
         "Nothing changes without your okay, and you can skip any step."},
        {"primaryCTA", code.copy.primaryCTA, "Check my setup"},
        {"welcomeHeadline", code.copy.welcomeHeadline.value_or("-"), "Quorvane to build software"},
        {"articleBase", code.urls.articleBase, kGuide},
        {"privacy", code.urls.privacy, kGuide + "quorvane/privacy"},
        {"troubleshooting", code.urls.troubleshooting, kGuide + "quorvane"},
        {"welcome", code.urls.welcome, kGuide + "quorvane/coding"},
        {"macosUpgrade", code.urls.macosUpgrade, kGuide + "macos/upgrade"},
        {"macosUpdate", code.urls.macosUpdate, kGuide + "macos/update"},
        {"homebrewHousekeeping", code.urls.homebrewHousekeeping, kGuide + "homebrew/8"},
        {"warpAffiliate", code.urls.warpAffiliate,
         addresses.warpWebsite + "mac-terminal?utm_source=" + addresses.warpUTMSource +
             "&utm_medium=app&utm_campaign=" + addresses.warpUTMSource +
             "_20260516&utm_content=qrvn_code"},
        {"commandLineToolsDownload", code.urls.commandLineToolsDownload,
         kGuide + "commandlinetools/download"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.field;

    EXPECT_TRUE(code.datedShellMarker);
    // Takes the other edition's bullets and replaces only the first, so the remaining ones must
    // stay equal in text, number and order. A bullet added to one edition alone fails here.
    auto bullets = cli.consent.whatBullets;
    bullets.front() = "Checks what your Mac already has for coding.";
    EXPECT_EQ(code.consent.whatBullets, bullets);
    EXPECT_EQ(code.consent.whatTitle, cli.consent.whatTitle);
    EXPECT_EQ(code.consent.privacyTitle, cli.consent.privacyTitle);
    EXPECT_EQ(code.consent.privacyBullets, cli.consent.privacyBullets);
    EXPECT_TRUE(code.offerCatalog.empty());
    EXPECT_EQ(code.flow, SetupFlow::setupWorkflow);
    EXPECT_EQ(code.preDiagnosisQuestions.size(), 2u);

    // The cast gives null if the provider is of another class, so it is asserted before the flag
    // is read. The configuration keeps ownership; the pointer is only borrowed.
    const auto* provider = dynamic_cast<const CliSpineProvider*>(code.spineProvider.get());
    ASSERT_TRUE(provider);
    EXPECT_TRUE(provider->offersPellum);
    // The verifier is of the command-line edition's own class, while the copy object has a class
    // of its own to carry the different titles.
    EXPECT_TRUE(dynamic_cast<const CliVerifier*>(code.verifier.get()));
    EXPECT_TRUE(dynamic_cast<const CodeSpineCopy*>(code.spineCopy.get()));
    EXPECT_EQ(code.spinePolicy.privilegedActionReason,
              "Quorvane for Coding needs your Mac password to install software.");
}

// The comparison yields the names of the fields that differ. Requiring the exact set catches both
// an unplanned fourth difference and one of these three becoming equal by mistake.
TEST(CodeRenderPolicy, DiffersFromTheCommandLinePolicyInExactlyThreeFields) {
    const SpineRenderPolicy cli = SpineRenderPolicy::cli();
    const SpineRenderPolicy code = SpineRenderPolicy::code();
    EXPECT_EQ(
        test::differences(cli, code),
        (std::set<std::string>{"privilegedActionReason", "networkReadiness", "diskReadiness"}));
    EXPECT_EQ(code.privilegedActionReason,
              "Quorvane for Coding needs your Mac password to install software.");

    // Both settings are optional, so their presence is asserted before they are dereferenced.
    ASSERT_TRUE(code.networkReadiness && cli.networkReadiness);
    // The network field counts as different as a whole, but the endpoints inside it must remain
    // the same in both editions.
    EXPECT_EQ(code.networkReadiness->endpoints, cli.networkReadiness->endpoints);
    EXPECT_EQ(code.networkReadiness->estimatedPayloadBytes, 2'500'000'000);
    EXPECT_EQ(code.networkReadiness->slowThresholdSeconds, 600);
    EXPECT_EQ(code.networkReadiness->maxSampleBytes, 800'000);
    EXPECT_EQ(code.networkReadiness->probeTimeoutSeconds, 3.0);

    ASSERT_TRUE(code.diskReadiness && cli.diskReadiness);
    // The worst case is lower here than in the command-line edition, by 80,216,064 bytes. Both
    // sums are pinned, so a changed size estimate in either edition shows up.
    EXPECT_EQ(code.diskReadiness->worstCaseWithHeadroom(), 7'189'561'344);
    EXPECT_EQ(cli.diskReadiness->worstCaseWithHeadroom(), 7'269'777'408);
    EXPECT_EQ(code.diskReadiness->criticalFreeBytes, 3'000'000'000);
    // The amount required is not always the worst case above: with these arguments it is the
    // constant shared through DiskReadinessConfig.
    EXPECT_EQ(code.diskReadiness->evaluate(20'000'000'000, true).requiredBytes,
              DiskReadinessConfig::commandLineToolsFloorBytes);

    // The closures are the command-line edition's own: the outcome is reported the same way.
    test::TelemetryRecorder telemetry;
    ASSERT_TRUE(code.onOutcomeReported);
    // No engine outcome is passed, and the event is still expected to name one: the missing value
    // is reported as "blocked", beside the user's own "yes".
    code.onOutcomeReported(std::nullopt, "yes");
    EXPECT_EQ(JSONValue::object(telemetry.only("outcome_reported")),
              JSONValue::object({{"engine_outcome", JSONValue::string("blocked")},
                                 {"self_report", JSONValue::string("yes")}}));
}

// Homebrew and Warp are present and the developer tools are not, so the plan mixes stages with and
// without actions. The workplace answer is one that brings in the extra team stage, so that branch
// is compared too.
TEST(CodeProductConfig, PlansAndVerifiesAsTheCommandLineEditionOnTheSameMac) {
    SystemProfile profile;
    profile.isAdministrator = true;
    profile.homebrewPrefix = "/opt/homebrew/bin/brew";
    profile.aiTooling.warpApp = true;
    SetupSession session;
    session.workplaceBucket = "work-2-5";

    // Reduces a plan to domain identifiers and action identifiers in order. Bands and diagnoses
    // are not compared here. A missing workflow becomes an empty list.
    const auto plan = [&](const ProductConfig& config) {
        std::vector<std::pair<std::string, std::vector<std::string>>> stages;
        const auto workflow = config.spineProvider->workflow(std::nullopt, profile, {}, session);
        if (workflow)
            for (const auto& step : workflow->steps) {
                std::vector<std::string> actions;
                for (const auto& action : step.stage->actions())
                    actions.push_back(action.id);
                stages.emplace_back(step.stage->domainID(), actions);
            }
        return stages;
    };
    const auto cliPlan = plan(ProductConfig::cli());
    // Without this check two missing workflows would compare equal and the test would pass without
    // having compared anything.
    EXPECT_FALSE(cliPlan.empty());
    EXPECT_EQ(plan(ProductConfig::code()), cliPlan);

    const auto verification = [](const ProductConfig& config) {
        // Each verification gets its own runner, so no calls or answers carry over from one
        // edition to the other.
        auto runner = std::make_shared<test::FakeProcessRunner>();
        runner->on("/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; xcode-select -p 2>&1",
                   {0, "__QRVN_CMD_OUTPUT__\n/Library/Developer/CommandLineTools\n", ""});
        runner->on("/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; git --version 2>&1",
                   {0, "__QRVN_CMD_OUTPUT__\ngit version 2.39.5\n", ""});
        return config.verifier->verify(std::nullopt, ShellRunner{runner}, nullptr);
    };
    const SetupVerificationResult cliResult = verification(ProductConfig::cli());
    // The equality below would also hold for two identical failures, so success is asserted first.
    EXPECT_TRUE(cliResult.passed);
    EXPECT_EQ(verification(ProductConfig::code()), cliResult);

    // Stage screens and rows are the command-line edition's.
    const auto cliCopy = ProductConfig::cli().spineCopy;
    // Holding the pointer keeps the copy object alive after the temporary configuration it came
    // from is destroyed.
    const auto codeCopy = ProductConfig::code().spineCopy;
    // Includes "git", which has no screen in either edition, so the absence of a screen is
    // compared as well.
    for (const char* domain : {"clt", "homebrew", "warp", "pellum", "git"}) {
        EXPECT_EQ(codeCopy->screenCopy(domain, std::nullopt),
                  cliCopy->screenCopy(domain, std::nullopt))
            << domain;
        // A default diagnosis is enough here, since only agreement between the editions is tested
        // and not the wording itself.
        EXPECT_EQ(codeCopy->summaryRowTitle(domain, SetupDiagnosis{}),
                  cliCopy->summaryRowTitle(domain, SetupDiagnosis{}))
            << domain;
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
