/*
 * Chooses the words, buttons and actions of the screens that come before the setup stages:
 * readiness warnings, the login-shell notice, the Homebrew list refresh and a refused
 * administrator step. Each function builds its answer from its arguments and stores nothing. Only
 * the loginShellNotice overload that takes the model reads the flow's state, and it passes that on
 * to the plain one, where the choices are made.
 */
#include "flow/PreStageScreens.h"

#include "probing/HomebrewIndexFreshness.h"

#include <cmath>

namespace qrvn::PreStageScreens {

namespace {

using Warning = SetupFlowModel::ReadinessWarning;

// The openings end in a space because the next part is appended directly after them.
constexpr std::string_view shellOpening =
    "This app sets up your terminal for zsh. A shell is the program that runs the commands you "
    "type, and zsh is the one macOS has given new accounts since 2019. ";
constexpr std::string_view bashOpening =
    "Your account uses bash, an older shell, so this app can't add its settings. ";
constexpr std::string_view bashSwitchOffered =
    "If you don't need bash, this app can switch your account to zsh now. You'll be asked for "
    "your Mac password.";
constexpr std::string_view bashStandardAccount =
    "You're logged in to a standard account, and this app can switch to zsh only from an "
    "administrator account. If you have one on this Mac, log out, log in to it and open this app "
    "again. If the Mac belongs to someone else or to your work, ask the person who looks after it "
    "to switch your account to zsh.";
constexpr std::string_view fishBody =
    "Your account uses fish, so the settings this app adds won't load in your terminal.";

} // namespace

// The kinds are tried in turn, and the outdated macOS screen is what remains. Only that one
// carries an address, the upgrade page.
ReadinessScreen readinessScreen(const Warning& warning, const ProductURLs& urls) {
    if (const auto* network = warning.as<Warning::Network>())
        return {ReadinessScreenCopy::network(network->result.verdict,
                                             network->result.estimatedInstallSeconds,
                                             network->result.estimatedPayloadBytes),
                std::nullopt};
    if (const auto* disk = warning.as<Warning::Disk>())
        return {ReadinessScreenCopy::disk(disk->result.verdict, disk->result.availableBytes,
                                          disk->result.worstCaseBytes, disk->result.limit),
                std::nullopt};
    // Any other kind of warning would also end up here, so the pointer is checked and the version
    // falls back to 0.
    const auto* old = warning.as<Warning::OutdatedMacOS>();
    return {ReadinessScreenCopy::macOSTooOld(old ? old->major : 0), urls.macosUpgrade};
}

// `fish` picks the wording only. The buttons and the own-settings line follow `canSwitchToZsh`
// alone, so the caller must pass a pair that fits together.
LoginShellNotice loginShellNotice(std::optional<bool> fish, bool canSwitchToZsh,
                                  std::optional<std::string> bashSettingsNotice) {
    LoginShellNotice notice;
    notice.body = std::string(shellOpening);
    // Compares the value, not its presence: both false and an empty optional take the bash text. A
    // plain `if (fish)` would show the fish text for false.
    if (fish == true)
        notice.body += fishBody;
    else
        notice.body += std::string(bashOpening) +
                       std::string(canSwitchToZsh ? bashSwitchOffered : bashStandardAccount);
    notice.buttons =
        canSwitchToZsh ? LoginShellButtons::switchOrKeep : LoginShellButtons::continueOnly;
    // The own-settings line goes with the offer to switch only.
    if (canSwitchToZsh)
        notice.ownSettings = std::move(bashSettingsNotice);
    return notice;
}

LoginShellNotice loginShellNotice(const SetupFlowModel& model) {
    return loginShellNotice(model.loginShellNoticeKind(), model.canSwitchToZsh(),
                            model.bashSettingsNotice());
}

// An unknown age is worded as an age of 0 seconds.
std::string housekeepingExplainer(std::optional<double> staleAgeSeconds) {
    return "Homebrew keeps a list of the software it can install. Yours was last refreshed " +
           HomebrewIndexFreshness::ageText(staleAgeSeconds.value_or(0)) +
           ". Refreshing it first means you get current versions.";
}

// Whole hours, cut toward zero: 9000 s is 2.5 hours and gives 2. A missing, infinite or NaN age
// gives 0.
std::int64_t housekeepingAgeHours(std::optional<double> staleAgeSeconds) {
    if (!staleAgeSeconds || !std::isfinite(*staleAgeSeconds))
        return 0;
    // Bounded, so that an absurd age cannot overflow the conversion.
    const double hours = std::trunc(*staleAgeSeconds / 3600.0);
    constexpr double limit = 1e12;
    // Converting a double that doesn't fit the integer type is undefined, so the bound comes
    // before the cast; 1e12 is far below the 64-bit maximum of about 9.2e18.
    return static_cast<std::int64_t>(hours > limit ? limit : hours < -limit ? -limit : hours);
}

std::optional<std::string> adminRefusedActionTitle(const std::string& domainID,
                                                   const std::vector<SetupRemediation>& remedies) {
    // Tested before the remedies, so the licence has its title even when the list is empty.
    if (domainID == "xcode-license")
        return std::string(licenseAgreeTitle);
    if (remedies.empty())
        return std::nullopt;
    // The first remedy gives the title, so the order of the list matters.
    return remedies.front().displayLabel();
}

// The id, the title and the single step all come from the same remedy, which keeps them in
// agreement. A failure of that step ends this install, as it doesn't continue past one.
SetupFlowModel::PendingInstall licenseAcceptanceInstall() {
    const auto remedy = SetupRemediation::acceptXcodeLicense();
    return {.id = remedy.id(),
            .title = remedy.displayLabel(),
            .remediations = {remedy},
            .continuesPastFailure = false,
            .notices = {}};
}

} // namespace qrvn::PreStageScreens
