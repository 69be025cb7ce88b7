/*
 * Assembles the configuration that turns the shared setup program into the AI edition: its
 * identity, texts and addresses, and the objects that plan, probe, verify and word the setup. It
 * is built on the first request and kept for the life of the process. Callers get a copy, so a
 * change to theirs leaves the kept one alone, but the objects held by shared pointer are the same
 * ones in each copy.
 */
#include "editions/ai/AIProductConfig.h"

#include "editions/ai/AISetupVerifier.h"
#include "editions/ai/AISpineCopyProvider.h"
#include "editions/ai/AISpineProvider.h"
#include "editions/claude/ClaudeSetupProber.h"
#include "model/SharedStageCatalog.h"
#include "services/DefaultAddresses.h"

namespace qrvn {

namespace {

const ProductConfig& aiConfiguration() {
    // Filling the value inside a lambda lets the kept object be const. A function-local static is
    // initialised once even when several threads arrive together, so no lock is needed.
    static const ProductConfig config = [] {
        const DefaultAddresses& addresses = DefaultAddresses::shared();
        ProductConfig config;
        config.appID = std::string(kAIEditionAppID);
        config.displayName = "Quorvane for AI";
        config.appSupportDirName = "Quorvane for AI";
        // The dot belongs to the suffix, so the reverse domain must not end in one: com.example
        // would give com.example.qrvn.ai.
        config.userDefaultsPrefix = addresses.makerReverseDomain + ".qrvn.ai";
        config.shellConfigMarker = "Quorvane";
        config.datedShellMarker = true;
        config.cacheDirName = "QuorvaneAI";
        // Designated initialisers must follow the order in which the members are declared, so a
        // new text goes where ProductCopy declares it, not simply at the end.
        config.copy = ProductCopy{
            .welcomeExplainer =
                "AI assistants can help with any project. This app checks what your Mac already "
                "has, then offers to install Claude, ChatGPT, and important extras. You'll be able "
                "to add skills, connectors, agent instructions, and starter projects, one step at "
                "a time, with our guidance. Nothing changes without your okay.",
            .primaryCTA = "Check my setup",
            .welcomeHeadline = "Quorvane for AI",
        };
        // The edition's page keeps its final "/".
        config.urls = ProductURLs{
            .articleBase = guideSiteAddress(""),
            .privacy = guideSiteAddress("/quorvane/privacy"),
            .troubleshooting = guideSiteAddress("/ai"),
            .welcome = guideSiteAddress("/ai/"),
            .macosUpgrade = guideSiteAddress("/macos/upgrade"),
            .macosUpdate = guideSiteAddress("/macos/update"),
            .homebrewHousekeeping = guideSiteAddress("/homebrew/8"),
            .warpAffiliate = warpAffiliateAddress("qrvn_ai", WarpCampaign::undated),
            .commandLineToolsDownload = guideSiteAddress("/commandlinetools/download"),
        };
        config.consent.whatTitle = "What this app does";
        config.consent.whatBullets = {
            "Checks what your Mac has for using AI.",
            "Offers to install Claude, ChatGPT and useful extras.",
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
            "This app isn't made by Anthropic or OpenAI, or affiliated with either.",
        };
        config.diagnosisProfile = std::make_shared<const InertDiagnosisProfile>();
        config.flow = SetupFlow::setupWorkflow;

        // Held as a pointer to non-const so that the flag can be set before the provider is handed
        // over. The flag puts the pellum stage into both of the plans that
        // AISpineProvider::workflow can make.
        auto provider = std::make_shared<AISpineProvider>();
        provider->offersPellum = true;
        config.spineProvider = std::move(provider);
        config.verifier = std::make_shared<const AISetupVerifier>();
        config.sharedDomainCopy = SharedDomainCopy::standard();
        // This call may build the policy while this configuration is still being built. The
        // policy's builder must therefore not ask for ProductConfig::ai(), because re-entering the
        // initialisation of a static is undefined behaviour.
        config.spinePolicy = SpineRenderPolicy::ai();
        config.prober = std::make_shared<const ClaudeSetupProber>();
        config.spineCopy = std::make_shared<const AISpineCopyProvider>();
        config.stageCatalog = std::make_shared<const SharedStageCatalog>();
        // The planner looks the session's workplace bucket up in ExperienceQuestionCopy too, to
        // decide whether to offer mcp-workteams.
        config.preDiagnosisQuestions = {ExperienceQuestionCopy::experience(),
                                        ExperienceQuestionCopy::workplace()};
        return config;
    }();
    return config;
}

} // namespace

ProductConfig ProductConfig::ai() {
    return aiConfiguration();
}

} // namespace qrvn
