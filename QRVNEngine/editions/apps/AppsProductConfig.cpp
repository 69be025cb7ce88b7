// The free-apps edition's configuration.

#include "model/ProductConfig.h"

#include "editions/apps/AppsChoiceRecord.h"
#include "editions/apps/AppsSetupProber.h"
#include "editions/apps/AppsSetupVerifier.h"
#include "editions/apps/AppsSpineCopyProvider.h"
#include "editions/apps/AppsSpineProvider.h"
#include "model/SharedStageCatalog.h"
#include "services/DefaultAddresses.h"

namespace qrvn {

namespace {

const ProductConfig& freeAppsConfiguration() {
    // Built once, on the first call, by a lambda that runs immediately; the language makes this
    // initialisation safe across threads. Building it also creates the shared choice record and
    // the render policy, because both are asked for below.
    static const ProductConfig config = [] {
        const DefaultAddresses& addresses = DefaultAddresses::shared();
        ProductConfig config;
        config.appID = "qrvn-apps";
        // The display name and the support folder name hold the same text but are separate
        // literals, as are the app id, the defaults prefix and the cache folder name. Changing one
        // leaves the others as they are.
        config.displayName = "Quorvane with Free Apps";
        config.appSupportDirName = "Quorvane with Free Apps";
        // With a reverse domain of "com.example" the prefix would be "com.example.qrvn.apps".
        config.userDefaultsPrefix = addresses.makerReverseDomain + ".qrvn.apps";
        config.shellConfigMarker = "Quorvane";
        config.datedShellMarker = true;
        config.cacheDirName = "QuorvaneApps";
        config.copy = ProductCopy{
            .welcomeExplainer = "Direct installs of recommended apps, curated and screened. Each "
                                "app comes from its maker and is checked before it is installed. "
                                "Nothing changes without your okay.",
            .primaryCTA = "Get started",
            .welcomeHeadline = "Quorvane with free apps",
        };
        // Paths given to guideSiteAddress here start with a slash, unlike the article paths in the
        // render policy. Troubleshooting and welcome lead to the same page, which is also the
        // policy's fallback article.
        config.urls = ProductURLs{
            .articleBase = guideSiteAddress(""),
            .privacy = guideSiteAddress("/quorvane/privacy"),
            .troubleshooting = guideSiteAddress("/quorvane/free-apps"),
            .welcome = guideSiteAddress("/quorvane/free-apps"),
            .macosUpgrade = guideSiteAddress("/macos/upgrade"),
            .macosUpdate = guideSiteAddress("/macos/update"),
            .homebrewHousekeeping = guideSiteAddress("/homebrew/8"),
            .warpAffiliate = warpAffiliateAddress("qrvn_apps", WarpCampaign::undated),
            .commandLineToolsDownload = guideSiteAddress("/commandlinetools/download"),
        };
        config.consent.whatTitle = "What this app does";
        config.consent.whatBullets = {
            "Checks which apps your Mac already has.",
            "Offers free apps, each downloaded from its maker and checked before it is installed.",
            "Asks before it installs or changes anything. You can skip any step.",
        };
        config.consent.privacyTitle = "Your privacy and Mac integrity are respected";
        config.consent.privacyBullets = {
            "This app never records who you are, your IP address, your passwords or anything "
            "inside your files.",
            "It sends anonymous counts of what happens during setup, such as which steps finish, "
            "so the app can be improved.",
            "Your answers to questions, and satisfaction rating, are anonymous too.",
            "A random ID helps us count visits, anonymously.",
            "This app isn't made by the makers of the apps it offers, or affiliated with them.",
        };
        config.diagnosisProfile = std::make_shared<const InertDiagnosisProfile>();
        config.flow = SetupFlow::setupWorkflow;
        config.spineProvider = std::make_shared<const AppsSpineProvider>();
        // The verifier must read the same record that the policy's category-choice hook writes, so
        // both use AppsChoiceRecord::shared(). With a record of its own it would find no chosen
        // slugs and report that nothing was asked for.
        config.verifier = std::make_shared<const AppsSetupVerifier>(AppsChoiceRecord::shared(),
                                                                    CatalogueCategory::all());
        config.sharedDomainCopy = SharedDomainCopy::standard();
        config.spinePolicy = SpineRenderPolicy::apps();
        // This prober fills catalogueInstalled, which catalogueRowChoices passes on when it builds
        // a stage's rows. A prober that left the set empty would make installed apps look absent
        // there.
        config.prober = std::make_shared<const AppsSetupProber>();
        config.spineCopy = std::make_shared<const AppsSpineCopyProvider>();
        config.stageCatalog = std::make_shared<const SharedStageCatalog>();
        // The price question belongs before the catalogue stages, since their rows are built from
        // the session's price bucket.
        config.preDiagnosisQuestions = {ExperienceQuestionCopy::experience(),
                                        ExperienceQuestionCopy::workplace(),
                                        ExperienceQuestionCopy::price()};
        return config;
    }();
    return config;
}

} // namespace

ProductConfig ProductConfig::apps() {
    // Returns a copy, so a caller may change its own fields without touching the static one. The
    // providers, prober and verifier sit behind shared pointers and are therefore common to all
    // copies.
    return freeAppsConfiguration();
}

} // namespace qrvn
