/*
 * Assembles the configuration of one Java edition: identifiers, storage names, screen texts, guide
 * addresses, consent wording and the objects that probe, plan, word and verify the setup. It is
 * built on the first call and kept in a function-local static, and each call hands out a copy. The
 * probing, planning and verifying objects are held through shared pointers, so the copies refer to
 * the same instances.
 */
#include "model/ProductConfig.h"

#include "editions/java/JavaSetupVerifier.h"
#include "editions/java/QrvnJavaSpineCopy.h"
#include "editions/java/QrvnJavaSpineProvider.h"
#include "model/SharedStageCatalog.h"
#include "probing/FoundationProber.h"
#include "probing/JavaProfile.h"
#include "services/DefaultAddresses.h"

namespace qrvn {

ProductConfig ProductConfig::java() {
    // The language guarantees a single initialisation even when several threads make the first
    // call. Nothing run inside the lambda may call ProductConfig::java(), because re-entering the
    // initialisation of a local static is undefined behaviour.
    static const ProductConfig config = [] {
        const DefaultAddresses& addresses = DefaultAddresses::shared();
        const std::string& guide = addresses.guideSiteRoot;
        ProductConfig config;
        config.appID = "qrvn-java";
        config.displayName = "Quorvane for Java";
        config.appSupportDirName = "Quorvane for Java";
        config.userDefaultsPrefix = addresses.makerReverseDomain + ".qrvn.java";
        config.shellConfigMarker = "Quorvane";
        config.datedShellMarker = true;
        config.cacheDirName = "QuorvaneJava";
        config.copy = ProductCopy{
            .welcomeExplainer = "This app checks whether Java is installed and working, then "
                                "offers to install or fix it, one step at a time. Nothing "
                                "changes without your okay.",
            .primaryCTA = "Check my setup",
            .welcomeHeadline = "Set up Java on your Mac",
        };
        // The paths are appended without a leading slash, so guideSiteRoot has to end with one.
        // Designated initialisers must also stay in the order in which ProductURLs declares its
        // members.
        config.urls = ProductURLs{
            .articleBase = guide,
            .privacy = guide + "quorvane/privacy",
            .troubleshooting = guide + "java/unable-to-locate",
            .welcome = guide + "quorvane/java",
            .macosUpgrade = guide + "macos/upgrade",
            .macosUpdate = guide + "macos/update",
            .homebrewHousekeeping = guide + "homebrew/8",
            .warpAffiliate = warpAffiliateAddress("qrvn_audit", WarpCampaign::dated),
            .commandLineToolsDownload = guide + "commandlinetools/download",
        };
        config.consent.whatBullets = {
            "Checks whether Java is installed and working.",
            "Offers to install or fix it.",
            "Asks before it installs or changes anything. You can skip any step.",
        };
        config.consent.privacyBullets = {
            "This app never records who you are, your IP address, your passwords or anything "
            "inside your files.",
            "It sends anonymous counts of what happens during setup, such as which steps finish, "
            "so the app can be improved.",
            "Your answers to questions, and satisfaction rating, are anonymous too.",
            "A random ID helps us count visits, anonymously.",
        };
        config.diagnosisProfile = std::make_shared<const JavaProfile>();
        config.flow = SetupFlow::setupWorkflow;

        // offersPellum defaults to false, so it is switched on while the provider is still held by
        // its concrete type. Its workflow() later passes the flag to javaFullPlan, which then adds
        // the "pellum" stage.
        auto provider = std::make_shared<QrvnJavaSpineProvider>();
        provider->offersPellum = true;
        config.spineProvider = std::move(provider);
        config.verifier = std::make_shared<const JavaSetupVerifier>();
        config.prober = std::make_shared<const FoundationProber>();
        config.spineCopy = std::make_shared<const QrvnJavaSpineCopy>();
        config.stageCatalog = std::make_shared<const SharedStageCatalog>();
        config.spinePolicy = SpineRenderPolicy::java();
        config.preDiagnosisQuestions = {ExperienceQuestionCopy::experience(),
                                        ExperienceQuestionCopy::workplace()};
        return config;
    }();
    return config;
}

} // namespace qrvn
