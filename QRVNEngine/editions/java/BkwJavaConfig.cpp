/*
 * Builds the complete configuration of one Java edition: names, links, consent texts, and the
 * objects that plan the stages, examine the Mac and verify the result. It is assembled once, on
 * first use, and handed out as copies. During static initialisation the code also stores the
 * function that returns it in a shared hook, so only a function address is recorded then and the
 * configuration is still built later, on demand.
 */
#include "model/ProductConfig.h"

#include "editions/java/BkwJavaSpineCopy.h"
#include "editions/java/BkwJavaSpineProvider.h"
#include "editions/java/JavaSetupVerifier.h"
#include "model/SharedStageCatalog.h"
#include "probing/FoundationProber.h"
#include "probing/JavaProfile.h"
#include "services/DefaultAddresses.h"

namespace qrvn {

namespace {

const ProductConfig& javaRepairConfiguration() {
    static const ProductConfig config = [] {
        const DefaultAddresses& addresses = DefaultAddresses::shared();
        // Links are made by plain joining, so the root has to end in a slash: guide +
        // "java/unable-to-locate" adds none between the two parts.
        const std::string& guide = addresses.guideSiteRoot;
        // Starts from a default ProductConfig and not from another edition's, so a field left out
        // below has its default, not the command-line value.
        ProductConfig config;
        config.appID = "bkw-java";
        config.displayName = "Brisklow for Java";
        config.appSupportDirName = "Brisklow";
        config.userDefaultsPrefix = addresses.makerReverseDomain + ".brisklow.java";
        config.shellConfigMarker = "Brisklow";
        config.datedShellMarker = true;
        config.cacheDirName = "Brisklow";
        config.copy = ProductCopy{
            .welcomeExplainer = "This app finds out why Java isn't working on your Mac and "
                                "offers to fix it. Nothing changes without your okay.",
            .primaryCTA = "Check Java",
            .welcomeHeadline = "Fix Java on your Mac",
        };
        config.urls = ProductURLs{
            .articleBase = guide,
            .privacy = guide + "brisklow/privacy",
            .troubleshooting = guide + "java/unable-to-locate",
            .welcome = guide + "quorvane/java-brisklow",
            .macosUpgrade = guide + "macos/upgrade",
            .macosUpdate = guide + "macos/update",
            .homebrewHousekeeping = guide + "homebrew/8",
            .warpAffiliate = warpAffiliateAddress("brisklow_audit", WarpCampaign::dated),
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

        // Created as a mutable object, unlike the verifier and prober below, so that offersPellum,
        // false by default, can be switched on before the pointer is moved into the configuration.
        // `provider` is empty after the move.
        auto provider = std::make_shared<BkwJavaSpineProvider>();
        provider->offersPellum = true;
        config.spineProvider = std::move(provider);
        config.verifier = std::make_shared<const JavaSetupVerifier>();
        config.prober = std::make_shared<const FoundationProber>();
        config.spineCopy = std::make_shared<const BkwJavaSpineCopy>();
        config.stageCatalog = std::make_shared<const SharedStageCatalog>();
        config.spinePolicy = SpineRenderPolicy::bkwJava();
        return config;
    }();
    return config;
}

} // namespace

ProductConfig ProductConfig::bkwJava() {
    return javaRepairConfiguration();
}

// ProductConfig::current() before an edition is installed (model/ProductConfig.cpp).
extern ProductConfig (*productConfigBeforeInstall)();
namespace {
// Initialising this constant runs the lambda, which is its whole purpose; nothing reads the bool,
// hence maybe_unused. It takes effect only in a program that links this object file. The hook's
// own definition must be constant-initialised, because a dynamic initialiser that ran later would
// overwrite the address stored here.
[[maybe_unused]] const bool registeredBeforeInstall = [] {
    productConfigBeforeInstall = &ProductConfig::bkwJava;
    return true;
}();
} // namespace

} // namespace qrvn
