// The coding edition's configuration: the command-line edition's stage plan, verifier and stage
// texts under its own names, links, titles and readiness settings.

#include "model/ProductConfig.h"

#include "editions/cli/CliSpineCopy.h"
#include "services/DefaultAddresses.h"

namespace qrvn {

namespace {

// Built once, on the first call, as a function-local static, whose initialisation C++ makes
// thread-safe.
const ProductConfig& codingConfiguration() {
    static const ProductConfig config = [] {
        const DefaultAddresses& addresses = DefaultAddresses::shared();
        // Starts from a copy of the command-line configuration, so a field not assigned below
        // keeps that edition's value. The assignments have to come after this line.
        ProductConfig config = ProductConfig::cli();
        config.appID = "qrvn-code";
        config.displayName = "Quorvane for Coding";
        config.appSupportDirName = "Quorvane for Coding";
        config.userDefaultsPrefix = addresses.makerReverseDomain + ".qrvn.code";
        config.cacheDirName = "QuorvaneCode";
        // The whole ProductCopy is replaced, so a member not named here takes its default and not
        // the command-line text.
        config.copy = ProductCopy{
            .welcomeExplainer =
                "This app checks what your Mac already has, then offers to install what's "
                "missing, one step at a time: free developer tools from Apple, Homebrew (a tool "
                "that installs other software), a terminal app, AI coding assistants, an editor "
                "and programming languages. Nothing changes without your okay, and you can skip "
                "any step.",
            .primaryCTA = "Check my setup",
            .welcomeHeadline = "Quorvane to build software",
        };
        config.urls.troubleshooting = guideSiteAddress("quorvane");
        config.urls.welcome = guideSiteAddress("quorvane/coding");
        config.urls.warpAffiliate = warpAffiliateAddress("qrvn_code", WarpCampaign::dated);
        // Rewords the first bullet and keeps the rest. The inherited list must hold at least one
        // entry, since front() on an empty container is undefined.
        config.consent.whatBullets.front() = "Checks what your Mac already has for coding.";
        config.spinePolicy = SpineRenderPolicy::code();
        config.spineCopy = std::make_shared<const CodeSpineCopy>();
        return config;
    }();
    return config;
}

} // namespace

// Returns a copy, so a caller's edits do not reach the static object, though objects behind shared
// pointers, such as spineCopy, stay common to both.
ProductConfig ProductConfig::code() {
    return codingConfiguration();
}

} // namespace qrvn
