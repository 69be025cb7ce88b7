/*
 * Puts together the Claude Code edition's configuration: its names, texts and addresses, and the
 * objects that plan, probe, verify and describe the setup. All of it is built on the first request
 * and kept, and each caller then receives a copy. The copies share the provider, verifier and
 * prober through shared pointers, so those objects are not duplicated.
 */
#include "model/ProductConfig.h"

#include "editions/claude/ClaudeSetupProber.h"
#include "editions/claude/ClaudeSetupVerifier.h"
#include "editions/claude/ClaudeSpineProvider.h"
#include "model/ClaudeSpineCopyProvider.h"
#include "model/ProductURLs.h"
#include "model/SharedStageCatalog.h"
#include "services/DefaultAddresses.h"

namespace qrvn {

namespace {

const ProductConfig& claudeConfiguration() {
    // The lambda runs once, on the first call, which lets the stored object be const although it
    // is filled in field by field. The config inside the lambda is a separate local object; the
    // outer one is not usable until the lambda returns.
    static const ProductConfig config = [] {
        const DefaultAddresses& addresses = DefaultAddresses::shared();
        const std::string& guide = addresses.guideSiteRoot;
        ProductConfig config;
        config.appID = "qrvn-claude";
        config.displayName = "Quorvane for Claude Code";
        // Has the same text as the display name but is set separately, so changing one leaves the
        // other as it is.
        config.appSupportDirName = "Quorvane for Claude Code";
        config.userDefaultsPrefix = addresses.makerReverseDomain + ".qrvn.claude";
        config.shellConfigMarker = "Quorvane";
        config.datedShellMarker = true;
        config.cacheDirName = "QuorvaneClaude";
        config.copy = ProductCopy{
            .welcomeExplainer =
                "Claude Code is Anthropic's AI coding assistant. This app checks what your Mac "
                "needs to run it, then offers to install anything missing, plus useful extras, one "
                "step at a time, for both the desktop app and CLI (command line interface). "
                "Nothing changes without your okay.",
            .primaryCTA = "Check my setup",
            .welcomeHeadline = "Quorvane for Claude Code",
        };
        // The article base is the bare guide root, to which relative article paths belong. The
        // other guide pages pass through guideSiteAddress and are written with a leading slash.
        config.urls = ProductURLs{
            .articleBase = guide,
            .privacy = guideSiteAddress("/quorvane/privacy"),
            .troubleshooting = guideSiteAddress("/claude-code"),
            .welcome = guideSiteAddress("/quorvane/claude-code"),
            .macosUpgrade = guideSiteAddress("/macos/upgrade"),
            .macosUpdate = guideSiteAddress("/macos/update"),
            .homebrewHousekeeping = guideSiteAddress("/homebrew/8"),
            .warpAffiliate = warpAffiliateAddress("qrvn_claude", WarpCampaign::undated),
            .commandLineToolsDownload = guideSiteAddress("/commandlinetools/download"),
        };
        config.consent.whatBullets = {
            "Checks what your Mac needs to run Claude Code.",
            "Offers to install Claude Code and the Claude desktop app.",
            "Asks before it installs or changes anything. You can skip any step.",
        };
        config.consent.privacyBullets = {
            "This app never records who you are, your IP address, your passwords or anything "
            "inside your files.",
            "It sends anonymous counts of what happens during setup, such as which steps finish, "
            "so the app can be improved.",
            "Your answers to questions, and satisfaction rating, are anonymous too.",
            "A random ID helps us count visits, anonymously.",
            "This app isn't made by Anthropic or affiliated with it.",
        };
        config.flow = SetupFlow::setupWorkflow;

        // The provider is created as a non-const object so that its flag can be set before it is
        // handed over. After the move below, this local pointer is null and must not be used.
        auto provider = std::make_shared<ClaudeSpineProvider>();
        provider->offersPellum = true;
        config.spineProvider = std::move(provider);
        config.verifier = std::make_shared<const ClaudeSetupVerifier>();
        // This is a copy of the policy, so changing it in one configuration does not alter what
        // SpineRenderPolicy::claude() returns elsewhere.
        config.spinePolicy = SpineRenderPolicy::claude();
        config.prober = std::make_shared<const ClaudeSetupProber>();
        config.spineCopy = ClaudeSpineCopyProvider::shared();
        config.stageCatalog = std::make_shared<const SharedStageCatalog>();
        // The experience question comes before the workplace question.
        config.preDiagnosisQuestions = {ExperienceQuestionCopy::experience(),
                                        ExperienceQuestionCopy::workplace()};
        return config;
    }();
    return config;
}

} // namespace

// Copies the stored configuration, so a caller may adjust its own fields without affecting the
// next caller.
ProductConfig ProductConfig::claude() {
    return claudeConfiguration();
}

} // namespace qrvn
