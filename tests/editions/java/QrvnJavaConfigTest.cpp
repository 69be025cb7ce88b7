/*
 * Checks the finished configuration of the Java edition and the screen texts that set it apart
 * from the Java-repair edition. The configuration comes from one factory call and is compared
 * field by field, with links rebuilt from the shared default addresses. Its strategy objects are
 * held through base pointers, so their concrete types are tested with casts. The copy classes of
 * both editions are then compared directly, for the wording that must differ as well as the
 * wording that must stay the same.
 */
#include "editions/java/BkwJavaSpineCopy.h"
#include "editions/java/JavaSetupVerifier.h"
#include "editions/java/QrvnJavaSpineCopy.h"
#include "editions/java/QrvnJavaSpineProvider.h"
#include "model/ProductConfig.h"
#include "model/SharedStageCatalog.h"
#include "probing/FoundationProber.h"
#include "probing/JavaProfile.h"
#include "services/DefaultAddresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(QrvnJavaConfig, IdentityTextsAndLinks) {
    const ProductConfig config = ProductConfig::java();
    // Links are put together from the shared addresses instead of being written out, so changing
    // the site root or the maker's domain needs no edit here. The paths are appended without a
    // separator, which means the root has to end in a slash.
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    const std::string& guide = addresses.guideSiteRoot;
    // Text fields share one table so that a mismatch prints the field's name. The loop uses
    // EXPECT, so one wrong link does not hide the others.
    struct Case {
        const char* field;
        std::string actual, expected;
    } cases[] = {
        {"appID", config.appID, "qrvn-java"},
        {"displayName", config.displayName, "Quorvane for Java"},
        {"appSupportDirName", config.appSupportDirName, "Quorvane for Java"},
        {"userDefaultsPrefix", config.userDefaultsPrefix,
         addresses.makerReverseDomain + ".qrvn.java"},
        {"shellConfigMarker", config.shellConfigMarker, "Quorvane"},
        {"cacheDirName", config.cacheDirName, "QuorvaneJava"},
        {"privacy", config.urls.privacy, guide + "quorvane/privacy"},
        {"troubleshooting", config.urls.troubleshooting, guide + "java/unable-to-locate"},
        {"welcome", config.urls.welcome, guide + "quorvane/java"},
        {"homebrewHousekeeping", config.urls.homebrewHousekeeping, guide + "homebrew/8"},
        {"warpAffiliate", config.urls.warpAffiliate,
         addresses.warpWebsite + "mac-terminal?utm_source=" + addresses.warpUTMSource +
             "&utm_medium=app&utm_campaign=" + addresses.warpUTMSource +
             "_20260516&utm_content=qrvn_audit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.field;
    EXPECT_TRUE(config.datedShellMarker);
    // The whole copy is compared at once, so a change to any of its texts shows up here.
    EXPECT_EQ(config.copy,
              (ProductCopy{"This app checks whether Java is installed and working, then offers "
                           "to install or fix it, one step at a time. Nothing changes without "
                           "your okay.",
                           "Check my setup", "Set up Java on your Mac"}));
    // The consent texts are the Java-repair edition's.
    EXPECT_EQ(config.consent, ProductConfig::bkwJava().consent);
}

TEST(QrvnJavaConfig, StrategiesAndQuestions) {
    const ProductConfig config = ProductConfig::java();
    // A cast to the wrong class gives null and fails the check. A subclass would pass, so these
    // lines prove the kind of strategy, not its exact class.
    EXPECT_TRUE(dynamic_cast<const JavaProfile*>(config.diagnosisProfile.get()));
    EXPECT_FALSE(config.goalPrompt);
    EXPECT_FALSE(config.nextStepPrompt);
    EXPECT_TRUE(config.offerCatalog.empty());
    EXPECT_EQ(config.flow, SetupFlow::setupWorkflow);
    // Kept in a variable, unlike the other casts, because a member is read from it afterwards. The
    // ASSERT stops the test before a null pointer is used.
    const auto* provider = dynamic_cast<const QrvnJavaSpineProvider*>(config.spineProvider.get());
    ASSERT_TRUE(provider);
    EXPECT_TRUE(provider->offersPellum);
    EXPECT_TRUE(dynamic_cast<const JavaSetupVerifier*>(config.verifier.get()));
    EXPECT_EQ(config.sharedDomainCopy, SharedDomainCopy::standard());
    EXPECT_TRUE(dynamic_cast<const FoundationProber*>(config.prober.get()));
    EXPECT_TRUE(dynamic_cast<const QrvnJavaSpineCopy*>(config.spineCopy.get()));
    EXPECT_TRUE(dynamic_cast<const SharedStageCatalog*>(config.stageCatalog.get()));
    // Gathers the keys in the order the questions are held, so the comparison covers their order
    // as well as their number.
    std::vector<std::string> keys;
    for (const auto& question : config.preDiagnosisQuestions)
        keys.push_back(question.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"experience", "workplace"}));
    EXPECT_EQ(config.spinePolicy.privilegedActionReason,
              "Quorvane for Java needs your Mac password to install software.");
    // A missing entry makes at() throw, which fails the test instead of quietly adding an empty
    // link as operator[] would on a map that can be changed.
    EXPECT_EQ(config.spinePolicy.stageArticlePaths.at("java-package"), "java/download");
}

// Holds the same text from both editions side by side. The loop below asks just that they differ,
// so wording can change freely as long as the two do not become equal; the few exact strings are
// checked separately.
TEST(QrvnJavaSpineCopy, TheTwoJavaEditionsDifferInTheirOwnWords) {
    const QrvnJavaSpineCopy java;
    const BkwJavaSpineCopy repair;
    struct Case {
        const char* requirement;
        std::string java, repair;
    } cases[] = {
        {"needsAttentionTitle", java.needsAttentionTitle(), repair.needsAttentionTitle()},
        {"allReadyTitle", java.allReadyTitle(), repair.allReadyTitle()},
        {"keepGoingTitle", java.keepGoingTitle(), repair.keepGoingTitle()},
        {"readyHeadline", java.readyHeadline(), repair.readyHeadline()},
        {"retryAdvice", java.retryAdvice(), repair.retryAdvice()},
    };
    // The Java edition keeps the shared defaults where the repair edition has its own.
    EXPECT_EQ(cases[0].repair, "Here's what needs fixing");
    // The index relies on the row order above: 0 is needsAttentionTitle and 1 is allReadyTitle. A
    // row inserted before them would make these checks read the wrong text.
    EXPECT_EQ(cases[1].repair, "Nothing needs fixing");
    EXPECT_EQ(java.keepGoingTitle(), "Java is ready");
    EXPECT_EQ(java.readyHeadline(), "Your Mac is ready for Java");
    for (const auto& c : cases)
        EXPECT_NE(c.java, c.repair) << c.requirement;
    EXPECT_EQ(java.verifyingTitle(), "Checking that Java works\u2026");
    // Here the editions must agree, the opposite of the table: this subtitle is common wording,
    // and changing it in one edition alone fails.
    EXPECT_EQ(java.verifiedSubtitle(), repair.verifiedSubtitle());
    EXPECT_EQ(java.readyArticlePath(), "java/download");
    EXPECT_EQ(java.troubleshootingArticlePath(), "java/unable-to-locate");

    // A single fixable diagnosis serves all the domains below. Its headline and detail are filled
    // in so that copy which repeats them has something to show. Other classifications are not
    // compared.
    SetupDiagnosis fixable;
    fixable.headline = "Java isn't installed";
    fixable.detail = "Install it.";
    fixable.classification = SetupDiagnosisClassification::fixable;
    // Covers the two Java stages and several general ones. Both editions must give equal screen
    // copy and row titles for each, so a text changed for one edition alone is caught and the
    // domain is named.
    for (const char* domain :
         {"java", "java-package", "homebrew", "clt", "warp", "git", "editor"}) {
        EXPECT_EQ(java.screenCopy(domain, fixable), repair.screenCopy(domain, fixable)) << domain;
        EXPECT_EQ(java.summaryRowTitle(domain, fixable), repair.summaryRowTitle(domain, fixable))
            << domain;
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
