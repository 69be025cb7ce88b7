// The command-line edition's configuration.

#include "model/ProductConfig.h"

#include "editions/cli/CliSpineCopy.h"
#include "editions/cli/CliSpineProvider.h"
#include "editions/cli/CliVerifier.h"
#include "model/SharedStageCatalog.h"
#include "probing/FoundationProber.h"
#include "services/DefaultAddresses.h"

namespace qrvn {

namespace {

const ProductConfig& commandLineConfiguration() {
    // The lambda runs once, on first use. Nothing called inside it may come back to this function,
    // because re-entering a static's initialiser is undefined behaviour.
    static const ProductConfig config = [] {
        const DefaultAddresses& addresses = DefaultAddresses::shared();
        ProductConfig config;
        config.appID = "qrvn-cli";
        config.displayName = "Quorvane for the Command Line";
        config.appSupportDirName = "Quorvane for the Command Line";
        // Built from the maker's reverse domain, so the prefix follows `DefaultAddresses` and ends
        // in ".qrvn.cli". Changing either part makes settings saved under the old prefix
        // unreachable by the new one.
        config.userDefaultsPrefix = addresses.makerReverseDomain + ".qrvn.cli";
        config.shellConfigMarker = "Quorvane";
        config.datedShellMarker = true;
        config.cacheDirName = "QuorvaneCli";
        // Designated initialisers must keep the order in which `ProductCopy` declares its fields;
        // the same holds for `ProductURLs` below.
        config.copy = ProductCopy{
            .welcomeExplainer =
                "This app sets up your Mac to run commands. Your Mac can do much more than run "
                "apps. Using the terminal, the app for entering commands, you can install free "
                "tools, automate work, and even build software of your own. This app checks what "
                "your Mac already has, then offers to install the basics one step at a time: free "
                "developer tools from Apple, Homebrew, an upgraded terminal, and the "
                "configurations you need. Nothing changes without your okay.",
            .primaryCTA = "Check my setup",
            .welcomeHeadline = "Quorvane's command line",
        };
        config.urls = ProductURLs{
            .articleBase = guideSiteAddress(""),
            .privacy = guideSiteAddress("quorvane/privacy"),
            .troubleshooting = guideSiteAddress("terminal/configuration"),
            .welcome = guideSiteAddress("quorvane/command-line"),
            .macosUpgrade = guideSiteAddress("macos/upgrade"),
            .macosUpdate = guideSiteAddress("macos/update"),
            .homebrewHousekeeping = guideSiteAddress("homebrew/8"),
            .warpAffiliate = warpAffiliateAddress("qrvn_cli", WarpCampaign::dated),
            .commandLineToolsDownload = guideSiteAddress("commandlinetools/download"),
        };
        config.consent.whatTitle = "What this app does";
        config.consent.whatBullets = {
            "Checks what your Mac has for typing commands in a terminal.",
            "Offers to install and set up anything that's missing.",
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
        };
        config.diagnosisProfile = std::make_shared<const InertDiagnosisProfile>();
        config.flow = SetupFlow::setupWorkflow;
        // Held as a non-const pointer at first so that `offersPellum` can be set before the
        // provider is handed to the configuration.
        auto provider = std::make_shared<CliSpineProvider>();
        // Makes `CliSpineProvider::workflow` add a primary "pellum" stage right after "warp". The
        // matching screen text is in `CliSpineCopy`, and the matching offer and article path are
        // in the render policy.
        provider->offersPellum = true;
        config.spineProvider = std::move(provider);
        config.verifier = std::make_shared<const CliVerifier>();
        config.sharedDomainCopy = SharedDomainCopy::standard();
        // A copy of the policy, which is built once in its own static; changing this field would
        // not alter what `SpineRenderPolicy::cli()` returns later.
        config.spinePolicy = SpineRenderPolicy::cli();
        config.prober = std::make_shared<const FoundationProber>();
        // Holds no state, so one instance can serve each copy of the configuration.
        config.spineCopy = std::make_shared<const CliSpineCopy>();
        config.stageCatalog = std::make_shared<const SharedStageCatalog>();
        // The plan depends on a workplace bucket in the session: `CliSpineProvider::workflow` adds
        // "mcp-workteams" when the bucket is one of the work-team buckets, and leaves it out when
        // there is none.
        config.preDiagnosisQuestions = {ExperienceQuestionCopy::experience(),
                                        ExperienceQuestionCopy::workplace()};
        return config;
    }();
    return config;
}

} // namespace

// Returns by value, so a caller may change plain fields of its copy. The provider, verifier,
// prober and texts are held by shared pointer, and those objects stay common to all copies.
ProductConfig ProductConfig::cli() {
    return commandLineConfiguration();
}

} // namespace qrvn
