#pragma once
// What the screens before the first stage show and decide, apart from drawing: the readiness
// warnings' copy and guide page, the login-shell notice's body and buttons, the Homebrew
// housekeeping explainer and its reported age, and the fixed texts of the panels a stage shows
// in place of its content (damaged Command Line Tools, administrator refusal, Xcode licence).

#include "flow/SetupFlowModel.h"
#include "model/ProductURLs.h"
#include "model/SetupRemediation.h"
#include "probing/ReadinessScreenCopy.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn::PreStageScreens {

// ---- readiness warnings -----------------------------------------------------------------------

struct ReadinessScreen {
    ReadinessScreenCopy copy;
    // The guide page: the macOS upgrade article for an old macOS; none for network and disk.
    std::optional<std::string> articleURL;
    bool operator==(const ReadinessScreen&) const = default;
};
ReadinessScreen readinessScreen(const SetupFlowModel::ReadinessWarning& warning,
                                const ProductURLs& urls);

// ---- the login-shell notice -------------------------------------------------------------------

inline constexpr std::string_view loginShellTitle = "This app needs your terminal to use zsh";
inline constexpr std::string_view loginShellGuidePath = "terminal/configuration";

enum class LoginShellButtons { switchOrKeep, continueOnly };

struct LoginShellNotice {
    std::string body;
    std::optional<std::string> ownSettings; // inline Markdown
    LoginShellButtons buttons = LoginShellButtons::continueOnly;
    bool operator==(const LoginShellNotice&) const = default;
};
// `fish`: the model's notice kind (true for fish, false for bash, none when unknown).
LoginShellNotice loginShellNotice(std::optional<bool> fish, bool canSwitchToZsh,
                                  std::optional<std::string> bashSettingsNotice);
// The notice as the model now has it.
LoginShellNotice loginShellNotice(const SetupFlowModel& model);

// ---- Homebrew housekeeping --------------------------------------------------------------------

inline constexpr std::string_view housekeepingTitle = "Refresh Homebrew's list of software?";

struct HousekeepingCommand {
    std::string_view command;
    std::string_view description;
};
inline constexpr std::array<HousekeepingCommand, 4> housekeepingCommands{{
    {"brew outdated", "lists software that has a newer version"},
    {"brew upgrade", "updates all your Homebrew software"},
    {"brew autoremove", "removes extra dependencies that nothing uses any more"},
    {"brew doctor", "checks that Homebrew is okay"},
}};

// The explainer for an index of that age (0 when it was not measured).
std::string housekeepingExplainer(std::optional<double> staleAgeSeconds);
// The age reported with the answer: whole hours, truncated; 0 without an age.
std::int64_t housekeepingAgeHours(std::optional<double> staleAgeSeconds);

// ---- the panels shown in place of a stage's content -------------------------------------------

inline constexpr std::string_view damagedToolsFolder = "/Library/Developer/CommandLineTools";
inline constexpr std::string_view damagedToolsRemovalCommand =
    "sudo rm -rf /Library/Developer/CommandLineTools";
inline constexpr std::string_view damagedToolsStillThere =
    "The folder is still there. Run the command, then click Check again.";
inline constexpr std::string_view adminRefusedText =
    "This step needs an administrator account. Your Mac said this account can't make these "
    "changes. An administrator can sign in and run this app, or you can skip this step.";
inline constexpr std::string_view licenseAgreeTitle = "Agree and continue";

// The title of the disabled button beside a refused stage's Skip: "Agree and continue" for the
// licence stage, else the first remedy's label; none when the stage has no remedies.
std::optional<std::string> adminRefusedActionTitle(const std::string& domainID,
                                                   const std::vector<SetupRemediation>& remedies);

// The licence acceptance as a pending install.
SetupFlowModel::PendingInstall licenseAcceptanceInstall();

} // namespace qrvn::PreStageScreens
