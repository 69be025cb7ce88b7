/*
 * Assembles the settings of the Homebrew edition: names, texts, web addresses, consent wording and
 * the objects that do the edition's work. Everything is put together on the first call, with the
 * addresses taken from the shared default-address table, and kept in a static. Later calls return
 * a copy of that finished configuration. The helper objects are held through shared pointers, so
 * the copies refer to the same provider, verifier and prober.
 */
#include "model/ProductConfig.h"

#include "editions/brew/BrewSpineCopy.h"
#include "editions/brew/BrewVerifier.h"
#include "model/BrewSpineProvider.h"
#include "model/SharedStageCatalog.h"
#include "probing/FoundationProber.h"
#include "services/DefaultAddresses.h"

namespace qrvn {

// Returns by value, so a caller can change the plain fields of its copy without affecting the next
// caller.
ProductConfig ProductConfig::brew() {
    static const ProductConfig config = [] {
        const DefaultAddresses& addresses = DefaultAddresses::shared();
        // The paths below are appended with no separator, so this root must end in a slash.
        const std::string& guide = addresses.guideSiteRoot;
        ProductConfig config;
        config.appID = "qrvn-brew";
        config.displayName = "Quorvane with Homebrew";
        config.appSupportDirName = "Quorvane with Homebrew";
        // Derived from the maker's reverse domain: "com.example" would give
        // "com.example.qrvn.brew". Settings stored under one prefix aren't found under another, so
        // keep it stable.
        config.userDefaultsPrefix = addresses.makerReverseDomain + ".qrvn.brew";
        config.shellConfigMarker = "Quorvane";
        config.datedShellMarker = true;
        config.cacheDirName = "QuorvaneBrew";
        // Replaces the whole ProductCopy; members not listed here take their defaults. The consent
        // texts further down are assigned one member at a time instead, which leaves the rest of
        // `consent` as it was.
        config.copy = ProductCopy{
            .welcomeExplainer =
                "With Homebrew, a package manager, you can install everyday apps such as desktop "
                "AI or Zoom, free tools, and building blocks for projects of your own. It's like "
                "a free app store for your Mac. This app checks what your Mac needs for "
                "Homebrew, then handles all install steps so there are no errors. Nothing "
                "changes without your okay.",
            .primaryCTA = "Check my setup",
            .welcomeHeadline = "Set up Homebrew on your Mac",
        };
        config.urls = ProductURLs{
            .articleBase = guide,
            .privacy = guide + "quorvane/privacy",
            .troubleshooting = guide + "homebrew",
            .welcome = guide + "quorvane/homebrew",
            .macosUpgrade = guide + "macos/upgrade",
            .macosUpdate = guide + "macos/update",
            .homebrewHousekeeping = guide + "homebrew/8",
            .warpAffiliate = warpAffiliateAddress("qrvn_brew", WarpCampaign::dated),
            .commandLineToolsDownload = guide + "commandlinetools/download",
        };
        config.consent.whatBullets = {
            "Checks whether Homebrew, a free tool for installing developer software, is set up.",
            "Offers to install it, along with the free Apple tools it needs.",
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
        config.flow = SetupFlow::setupWorkflow;

        // Kept in a variable of the concrete type until `offersPellum` is set. After the move the
        // variable is null, so any further setting belongs before it; the verifier below follows
        // the same pattern.
        auto provider = std::make_shared<BrewSpineProvider>();
        provider->offersPellum = true;
        config.spineProvider = std::move(provider);
        auto verifier = std::make_shared<BrewVerifier>();
        verifier->accessCheckTimeout = 15.0;
        config.verifier = std::move(verifier);
        config.prober = std::make_shared<const FoundationProber>();
        config.spineCopy = std::make_shared<const BrewSpineCopy>();
        config.stageCatalog = std::make_shared<const SharedStageCatalog>();
        config.spinePolicy = SpineRenderPolicy::brew();
        config.preDiagnosisQuestions = {ExperienceQuestionCopy::experience(),
                                        ExperienceQuestionCopy::workplace()};
        return config;
    }();
    return config;
}

} // namespace qrvn
