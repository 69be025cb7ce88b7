/*
 * Assembles the configuration of the Python edition, from identifiers and screen texts to the
 * objects that probe, plan, render and verify. A file-local function builds it on first use and
 * keeps it in a static, and ProductConfig::python() returns a copy of that. Copies share the
 * probing, planning and verifying objects through shared pointers.
 */
#include "model/ProductConfig.h"

#include "editions/python/PythonProber.h"
#include "editions/python/PythonSetupVerifier.h"
#include "editions/python/PythonSpineCopy.h"
#include "editions/python/PythonSpineProvider.h"
#include "model/ProductURLs.h"
#include "model/SharedStageCatalog.h"
#include "services/DefaultAddresses.h"

namespace qrvn {

namespace {

const ProductConfig& pythonConfiguration() {
    // Initialisation happens once, even with several threads calling first. Code run by the lambda
    // must not ask for this configuration again, because re-entering the initialisation of a local
    // static is undefined behaviour.
    static const ProductConfig config = [] {
        const DefaultAddresses& addresses = DefaultAddresses::shared();
        const std::string& guide = addresses.guideSiteRoot;
        ProductConfig config;
        config.appID = "qrvn-python";
        config.displayName = "Quorvane for Python";
        config.appSupportDirName = "Quorvane for Python";
        config.userDefaultsPrefix = addresses.makerReverseDomain + ".qrvn.python";
        config.shellConfigMarker = "Quorvane";
        config.datedShellMarker = true;
        config.cacheDirName = "QuorvanePython";
        config.copy = ProductCopy{
            .welcomeExplainer =
                "This app checks which Python your Mac already has, then offers to install a "
                "current one that's ready for your projects. It uses uv, a popular free tool "
                "that installs and manages Python. Nothing changes without your okay.",
            .primaryCTA = "Check my setup",
            .welcomeHeadline = "Set up Python on your Mac",
        };
        // The page addresses go through guideSiteAddress and their paths start with a slash, while
        // articleBase is the bare site root. The members must stay in the order in which
        // ProductURLs declares them, as designated initialisers require.
        config.urls = ProductURLs{
            .articleBase = guide,
            .privacy = guideSiteAddress("/quorvane/privacy"),
            .troubleshooting = guideSiteAddress("/python"),
            .welcome = guideSiteAddress("/quorvane/python"),
            .macosUpgrade = guideSiteAddress("/macos/upgrade"),
            .macosUpdate = guideSiteAddress("/macos/update"),
            .homebrewHousekeeping = guideSiteAddress("/homebrew/8"),
            .warpAffiliate = warpAffiliateAddress("qrvn_python", WarpCampaign::undated),
            .commandLineToolsDownload = guideSiteAddress("/commandlinetools/download"),
        };
        config.consent.whatTitle = "What this app does";
        config.consent.whatBullets = {
            "Checks which versions of Python your Mac already has.",
            "Offers to install a current Python, set up with uv, a free tool that manages "
            "Python for you.",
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
        config.flow = SetupFlow::setupWorkflow;

        // The flag is set before the provider is moved into the configuration, while its concrete
        // type is still at hand. After the move the local pointer is empty and must not be used.
        auto provider = std::make_shared<PythonSpineProvider>();
        provider->offersPellum = true;
        config.spineProvider = std::move(provider);
        config.verifier = std::make_shared<const PythonSetupVerifier>();
        // The policy is built on its own first use and copied in here. Building it must therefore
        // not depend on this configuration, which is still under construction at this point.
        config.spinePolicy = SpineRenderPolicy::python();
        config.prober = std::make_shared<const PythonProber>();
        config.spineCopy = std::make_shared<const PythonSpineCopy>();
        config.stageCatalog = std::make_shared<const SharedStageCatalog>();
        config.preDiagnosisQuestions = {ExperienceQuestionCopy::experience(),
                                        ExperienceQuestionCopy::workplace()};
        return config;
    }();
    return config;
}

} // namespace

// Returning by value turns the cached reference into a copy, so a caller that edits its
// configuration does not alter what the next caller gets.
ProductConfig ProductConfig::python() {
    return pythonConfiguration();
}

} // namespace qrvn
