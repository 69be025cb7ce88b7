/*
 * Pins the configuration that ProductConfig::bkwJava() builds: its texts, its links, its strategy
 * objects and its behaviour as the configuration in force. The plain tests build a config directly
 * and compare it with literals or with values composed from DefaultAddresses, so they install
 * nothing. The fixture tests go through ProductConfig::install() and then read back through
 * current() or a static function. Since install() replaces state shared by the whole test program,
 * the fixture puts the earlier config back after each test.
 */
#include "editions/java/BkwJavaSpineCopy.h"
#include "editions/java/BkwJavaSpineProvider.h"
#include "editions/java/JavaSetupVerifier.h"
#include "model/ProductConfig.h"
#include "model/SharedStageCatalog.h"
#include "probing/FoundationProber.h"
#include "probing/JavaProfile.h"
#include "services/DefaultAddresses.h"
#include "services/FileAppendWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(BkwJavaConfig, IdentityAndStorageNames) {
    const ProductConfig config = ProductConfig::bkwJava();
    struct Case {
        const char* field;
        std::string actual, expected;
    } cases[] = {
        {"appID", config.appID, "bkw-java"},
        {"displayName", config.displayName, "Brisklow for Java"},
        {"appSupportDirName", config.appSupportDirName, "Brisklow"},
        {"userDefaultsPrefix", config.userDefaultsPrefix,
         DefaultAddresses::shared().makerReverseDomain + ".brisklow.java"},
        {"shellConfigMarker", config.shellConfigMarker, "Brisklow"},
        {"cacheDirName", config.cacheDirName, "Brisklow"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the streamed field name
    // tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.field;
    EXPECT_TRUE(config.datedShellMarker);
    // The expected userDefaultsPrefix is built from this same address, so a blank domain would
    // give ".brisklow.java" on both sides and the row above would still pass. This check closes
    // that gap.
    EXPECT_FALSE(DefaultAddresses::shared().makerReverseDomain.empty());
}

TEST(BkwJavaConfig, WelcomeAndConsentTexts) {
    const ProductConfig config = ProductConfig::bkwJava();
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments. Neighbouring literals without a comma join into one string, so this ProductCopy
    // has three fields, not four.
    EXPECT_EQ(config.copy,
              (ProductCopy{"This app finds out why Java isn't working on your Mac and offers to "
                           "fix it. Nothing changes without your okay.",
                           "Check Java", "Fix Java on your Mac"}));
    EXPECT_EQ(config.consent.whatTitle, "What this app does");
    // Compared as a vector, so the order and number of the bullets are pinned along with their
    // wording.
    EXPECT_EQ(config.consent.whatBullets,
              (std::vector<std::string>{
                  "Checks whether Java is installed and working.", "Offers to install or fix it.",
                  "Asks before it installs or changes anything. You can skip any step."}));
    EXPECT_EQ(config.consent.privacyTitle, "Your privacy and Mac integrity are respected");
    EXPECT_EQ(config.consent.privacyBullets,
              (std::vector<std::string>{
                  "This app never records who you are, your IP address, your passwords or "
                  "anything inside your files.",
                  "It sends anonymous counts of what happens during setup, such as which steps "
                  "finish, so the app can be improved.",
                  "Your answers to questions, and satisfaction rating, are anonymous too.",
                  "A random ID helps us count visits, anonymously."}));
}

TEST(BkwJavaConfig, LinksAreGuidePathsAndTheWarpPage) {
    const ProductConfig config = ProductConfig::bkwJava();
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    const std::string& guide = addresses.guideSiteRoot;
    // Expected links are composed from DefaultAddresses, so a change of site root needs no edit
    // here, while a change of path does. The Warp link uses warpUTMSource twice: alone as the
    // source, and as the start of the campaign name.
    struct Case {
        const char* field;
        std::string actual, expected;
    } cases[] = {
        {"articleBase", config.urls.articleBase, guide},
        {"privacy", config.urls.privacy, guide + "brisklow/privacy"},
        {"troubleshooting", config.urls.troubleshooting, guide + "java/unable-to-locate"},
        {"welcome", config.urls.welcome, guide + "quorvane/java-brisklow"},
        {"macosUpgrade", config.urls.macosUpgrade, guide + "macos/upgrade"},
        {"macosUpdate", config.urls.macosUpdate, guide + "macos/update"},
        {"homebrewHousekeeping", config.urls.homebrewHousekeeping, guide + "homebrew/8"},
        {"commandLineToolsDownload", config.urls.commandLineToolsDownload,
         guide + "commandlinetools/download"},
        {"warpAffiliate", config.urls.warpAffiliate,
         addresses.warpWebsite + "mac-terminal?utm_source=" + addresses.warpUTMSource +
             "&utm_medium=app&utm_campaign=" + addresses.warpUTMSource +
             "_20260516&utm_content=brisklow_audit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.field;
    // The rows above append paths to the root with no separator, as in guide + "macos/update".
    // Without the closing slash both sides would run together in the same way and still match.
    EXPECT_EQ(guide.back(), '/');
}

TEST(BkwJavaConfig, StrategiesAndRun) {
    const ProductConfig config = ProductConfig::bkwJava();

    // dynamic_cast gives null for a missing object as well as for one of another type, so each of
    // these checks proves both that the strategy is set and that it has the right class.
    EXPECT_TRUE(dynamic_cast<const JavaProfile*>(config.diagnosisProfile.get()));
    EXPECT_FALSE(config.goalPrompt);
    EXPECT_FALSE(config.nextStepPrompt);
    EXPECT_TRUE(config.offerCatalog.empty());
    EXPECT_EQ(config.flow, SetupFlow::setupWorkflow);
    const auto* provider = dynamic_cast<const BkwJavaSpineProvider*>(config.spineProvider.get());
    // ASSERT stops the test here, because the next line dereferences the pointer.
    ASSERT_TRUE(provider);
    EXPECT_TRUE(provider->offersPellum);
    EXPECT_TRUE(dynamic_cast<const JavaSetupVerifier*>(config.verifier.get()));
    EXPECT_EQ(config.sharedDomainCopy, SharedDomainCopy::standard());
    EXPECT_TRUE(dynamic_cast<const FoundationProber*>(config.prober.get()));
    EXPECT_TRUE(dynamic_cast<const BkwJavaSpineCopy*>(config.spineCopy.get()));
    EXPECT_TRUE(dynamic_cast<const SharedStageCatalog*>(config.stageCatalog.get()));
    // No question before the diagnosis.
    EXPECT_TRUE(config.preDiagnosisQuestions.empty());

    // The policy is compared field by field with a freshly made one. diagnosisPayloadExtras is
    // only checked for being set, so this test does not show which function it holds.
    const SpineRenderPolicy expected = SpineRenderPolicy::bkwJava();
    EXPECT_EQ(config.spinePolicy.privilegedActionReason, expected.privilegedActionReason);
    EXPECT_EQ(config.spinePolicy.privilegedReasons, expected.privilegedReasons);
    EXPECT_EQ(config.spinePolicy.stageArticlePaths, expected.stageArticlePaths);
    EXPECT_EQ(config.spinePolicy.homebrewIndependentDomains, expected.homebrewIndependentDomains);
    EXPECT_TRUE(config.spinePolicy.diagnosisPayloadExtras);
}

// Compares the pointers themselves, not what they point to: two separately built configs must hold
// the same objects. The read-back test below relies on this, since it compares the installed
// config with a newly built one.
TEST(BkwJavaConfig, EveryCopySharesTheSameStrategies) {
    const ProductConfig first = ProductConfig::bkwJava();
    const ProductConfig second = ProductConfig::bkwJava();
    EXPECT_EQ(first.spineProvider, second.spineProvider);
    EXPECT_EQ(first.verifier, second.verifier);
    EXPECT_EQ(first.spineCopy, second.spineCopy);
}

// Puts the Java edition in force for one test. GoogleTest makes a new fixture object for each test
// and calls TearDown even after a failed assertion, so the earlier config comes back either way.
class BkwJavaInForce : public ::testing::Test {
protected:
    void SetUp() override { ProductConfig::install(ProductConfig::bkwJava()); }
    void TearDown() override { ProductConfig::install(saved_); }

private:
    // Must stay a member initialiser: it runs when the fixture is constructed, before SetUp
    // installs the edition. Read any later, it would save the Java config and TearDown would
    // restore the wrong one.
    ProductConfig saved_ = ProductConfig::current();
};

// Installed, it is read back whole: the same texts and the same shared strategies.
TEST_F(BkwJavaInForce, IsReadBackWholeOnceInstalled) {
    const ProductConfig current = ProductConfig::current();
    const ProductConfig repair = ProductConfig::bkwJava();
    // Checked against a literal, so the test does not rest only on comparing two results of
    // bkwJava().
    EXPECT_EQ(current.appID, "bkw-java");
    EXPECT_EQ(current.displayName, repair.displayName);
    EXPECT_EQ(current.userDefaultsPrefix, repair.userDefaultsPrefix);
    EXPECT_EQ(current.urls, repair.urls);
    EXPECT_EQ(current.copy, repair.copy);
    EXPECT_EQ(current.spineProvider, repair.spineProvider);
    EXPECT_EQ(current.verifier, repair.verifier);
    EXPECT_EQ(current.prober, repair.prober);
    EXPECT_EQ(current.spineCopy, repair.spineCopy);
    EXPECT_EQ(current.spinePolicy.privilegedActionReason,
              repair.spinePolicy.privilegedActionReason);
    EXPECT_TRUE(current.preDiagnosisQuestions.empty());
}

// shellMarkerComment is static and takes no config, so it needs the fixture to have installed the
// edition first.
TEST_F(BkwJavaInForce, ShellMarkerCarriesTheDay) {
    // Taken once and passed to both sides, so a run that crosses midnight cannot give two
    // different days.
    const auto now = std::chrono::system_clock::now();
    EXPECT_EQ(ProductConfig::shellMarkerComment("Java home", now),
              "# " + dayStamp(now) + " Brisklow \u2014 Java home");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
