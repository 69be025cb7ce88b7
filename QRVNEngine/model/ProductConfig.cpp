#include "model/ProductConfig.h"

#include "editions/java/BkwJavaSpineCopy.h"
#include "editions/java/BkwJavaSpineProvider.h"
#include "editions/java/JavaSetupVerifier.h"
#include "services/DefaultAddresses.h"
#include "model/SharedStageCatalog.h"
#include "probing/FoundationProber.h"
#include "probing/JavaProfile.h"
#include "services/FileAppendWriter.h"

#include <mutex>

namespace qrvn {

namespace {

// The Java-repair edition, which is also what the first read yields when no edition was
// installed.
const ProductConfig& javaRepairConfiguration() {
    static const ProductConfig config = [] {
        const DefaultAddresses& addresses = DefaultAddresses::shared();
        const std::string& guide = addresses.guideSiteRoot;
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
            .warpAffiliate = addresses.warpWebsite + "mac-terminal?utm_source=" +
                             addresses.warpUTMSource + "&utm_medium=app&utm_campaign=" +
                             addresses.warpUTMCampaign + "&utm_content=brisklow_audit",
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

struct CurrentSlot {
    std::mutex mutex;
    std::shared_ptr<const ProductConfig> config; // unset until the first read or install
};

CurrentSlot& currentSlot() {
    static CurrentSlot slot;
    return slot;
}

} // namespace

ProductConfig ProductConfig::current() {
    // Built outside the slot's lock.
    const ProductConfig& initial = javaRepairConfiguration();
    auto& slot = currentSlot();
    std::shared_ptr<const ProductConfig> config;
    {
        std::lock_guard lock(slot.mutex);
        if (!slot.config)
            slot.config = std::make_shared<const ProductConfig>(initial);
        config = slot.config;
    }
    return *config; // the shared value never changes, so the copy needs no lock
}

ProductConfig ProductConfig::bkwJava() {
    return javaRepairConfiguration();
}

void ProductConfig::install(ProductConfig config) {
    std::shared_ptr<const ProductConfig> installed =
        std::make_shared<const ProductConfig>(std::move(config));
    auto& slot = currentSlot();
    std::lock_guard lock(slot.mutex);
    slot.config.swap(installed); // the replaced value is released after the lock
}

std::string ProductConfig::shellMarkerComment(const std::string& label,
                                              std::chrono::system_clock::time_point date) {
    const ProductConfig config = current();
    std::string comment = "# ";
    if (config.datedShellMarker)
        comment += dayStamp(date) + " ";
    return comment + config.shellConfigMarker + " \u2014 " + label;
}

} // namespace qrvn
