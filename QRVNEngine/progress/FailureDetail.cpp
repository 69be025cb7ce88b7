/*
 * Joins the lines of a failed step into one text and runs the cause classifiers over it to fill
 * the failure detail and pick the reason code. buildFailureDetail settles the causes first,
 * because the password flag, the help link, the guidance and the on-screen excerpt depend on them.
 * failureReason classifies the same text again in its own fixed order, so a change to that order
 * can make the reason differ from the causes in the detail. The overloads without an account look
 * up the running user's name and home folders and pass them on. Nothing is kept between calls.
 */
#include "progress/FailureDetail.h"

#include "downloads/DirectDownloadInstaller.h"
#include "model/AdministratorRefusal.h"
#include "model/CommandLineToolsFailure.h"
#include "model/ProductConfig.h"
#include "probing/XcodeLicense.h"
#include "services/PrivacyScrubber.h"
#include "support/GraphemePrefix.h"
#include "support/RawValue.h"
#include "support/Text.h"

#include <string>

namespace qrvn {

namespace {

using FailureDetail = SetupActionProgressView::FailureDetail;

constexpr std::size_t kErrorTextLines = 8;
constexpr std::size_t kErrorTextCharacters = 600;
constexpr std::size_t kHeadExcerptCharacters = 200;

bool isCommandLineToolsRemedy(const SetupRemediation& remedy) {
    return remedy.as<SetupRemediation::InstallCommandLineTools>() != nullptr ||
           remedy.as<SetupRemediation::ReinstallCommandLineTools>() != nullptr;
}

// The remedy is tested first, so matching text in the output of any other step never yields a
// tools cause.
std::optional<CommandLineToolsFailure> toolsCauseOf(const SetupRemediation& remedy,
                                                    std::string_view output) {
    if (!isCommandLineToolsRemedy(remedy))
        return std::nullopt;
    return CommandLineToolsFailure::classify(output);
}

std::string_view toolsReason(const CommandLineToolsFailure& cause) {
    if (cause.as<CommandLineToolsFailure::MacOSUpdateRequired>())
        return "catalog_offers_os_update";
    if (cause.as<CommandLineToolsFailure::NotEnoughDiskSpace>())
        return "not_enough_disk_space";
    if (cause.as<CommandLineToolsFailure::CatalogEmpty>())
        return "catalog_empty";
    // Reached by each cause that the three tests above do not match, so a new kind of cause would
    // be reported under this code until it gets a test of its own.
    return "software_update_unreachable";
}

// Causes for which the tools have to come from somewhere other than the system's updater. Lack of
// disk space and a required macOS update are left out, since the page is not offered for them.
bool needsToolsDownloadPage(const std::optional<CommandLineToolsFailure>& toolsCause,
                            const std::optional<HomebrewFailure>& homebrewCause) {
    if (toolsCause && (toolsCause->as<CommandLineToolsFailure::CatalogEmpty>() ||
                       toolsCause->as<CommandLineToolsFailure::SoftwareUpdateUnreachable>()))
        return true;
    // An empty optional compares unequal to a value, so no Homebrew cause gives false here.
    return homebrewCause == HomebrewFailure::homebrewNeedsCommandLineTools;
}

} // namespace

bool mentionsMacOSUpdate(std::string_view output) {
    return contains(output, "Your Mac needs a macOS update") ||
           contains(output, "Your Mac needs a newer macOS");
}

std::string failureErrorText(const std::vector<std::string>& lines, std::string_view userName,
                             const std::vector<std::string>& homeFolders) {
    const std::size_t from = lines.size() > kErrorTextLines ? lines.size() - kErrorTextLines : 0;
    const std::vector<std::string> tail(lines.begin() + static_cast<std::ptrdiff_t>(from),
                                        lines.end());
    // Scrubbed before it is shortened: a cut through a name or a home folder path could leave a
    // piece that the scrubbing no longer recognizes.
    std::string text = redactPrivateText(joined(tail, "\n"), userName, homeFolders);
    if (const auto start = graphemeSuffixStart(text, kErrorTextCharacters))
        return "…" + text.substr(*start);
    return text;
}

std::string failureReason(std::int32_t exitCode, const SetupRemediation& remedy,
                          std::string_view output, bool isAdministrator) {
    // Tested before any classifier, so a stopped step keeps a stop code even when its partial
    // output also matches a known cause. In buildFailureDetail the causes may still be set for
    // such a step.
    if (exitCode == -1)
        return contains(output, passwordStopMark) ? "password_not_entered" : "spawn_or_killed";

    // A download whose output matches none of the installer's failures falls through to the
    // general tests below.
    if (const auto* download = remedy.as<SetupRemediation::DownloadApp>())
        if (const auto failure =
                DirectDownloadInstaller::matching(std::string(output), download->app.displayName))
            return std::string(rawValue(*failure));

    if (const auto toolsCause = toolsCauseOf(remedy, output))
        return std::string(toolsReason(*toolsCause));

    if (const auto homebrewCause = classifyHomebrewFailure(output, remedy, isAdministrator))
        return std::string(rawValue(*homebrewCause));

    // Comes after the specific causes, so a refused password is the reason only when none of them
    // explains the failure.
    if (XcodeLicense::passwordWasRejected(output))
        return "password_not_accepted";

    // This remedy always returns from this block and so never ends as "nonzero_exit". The output
    // is lowercased because the phrase is matched in lower case.
    if (remedy.as<SetupRemediation::SwitchLoginShellToZsh>()) {
        if (contains(lowercased(output), "not in the sudoers file"))
            return "not_admin";
        return exitCode == 3 ? "shell_record_unchanged" : "chsh_failed";
    }
    if (const auto* skill = remedy.as<SetupRemediation::InstallSkill>()) {
        // The whole sentence is matched, display name included. If the wording printed by the step
        // changes, this text must change with it, or the failure falls through to "nonzero_exit".
        if (contains(output, "No AI assistant is installed yet, so there's nowhere to add the " +
                                 skill->skill.displayName + " skill."))
            return "no_agent";
    }
    if (const auto* mcp = remedy.as<SetupRemediation::AddMCPServer>()) {
        if (contains(output, "No AI assistant is installed yet, so there's nowhere to add " +
                                 mcp->server.displayName + "."))
            return "no_agent";
    }
    return "nonzero_exit";
}

std::optional<std::string> failureHeadExcerpt(const std::optional<HomebrewFailure>& cause,
                                              const std::vector<std::string>& lines,
                                              std::string_view userName,
                                              const std::vector<std::string>& homeFolders) {
    if (cause != HomebrewFailure::homebrewRubyCrash)
        return std::nullopt;
    std::string excerpt = redactedExcerpt(lines, kHeadExcerptCharacters, userName, homeFolders);
    if (excerpt.empty())
        return std::nullopt;
    return excerpt;
}

std::optional<std::string> failureHeadExcerpt(const std::optional<HomebrewFailure>& cause,
                                              const std::vector<std::string>& lines) {
    if (cause != HomebrewFailure::homebrewRubyCrash) // the account is read only when needed
        return std::nullopt;
    return failureHeadExcerpt(cause, lines, runningUserName(), runningHomeFolders());
}

FailureDetail buildFailureDetail(const SetupRemediation& remedy,
                                 const std::vector<std::string>& lines, bool isAdministrator,
                                 std::int32_t exitCode, std::string_view userName,
                                 const std::vector<std::string>& homeFolders) {
    FailureDetail detail;
    const std::string output = joined(lines, "\n");
    const bool toolsRemedy = isCommandLineToolsRemedy(remedy);

    detail.toolsCause = toolsCauseOf(remedy, output);
    detail.homebrewCause = classifyHomebrewFailure(output, remedy, isAdministrator);
    // Set only when no cause was found and the step was not stopped, so the password message never
    // competes with a more specific one.
    detail.passwordNotAccepted = !detail.toolsCause && !detail.homebrewCause && exitCode != -1 &&
                                 XcodeLicense::passwordWasRejected(output);
    detail.errorText = failureErrorText(lines, userName, homeFolders);
    // The macOS phrases count only for the two tools remedies, while the Xcode license phrase on
    // the next line counts for any remedy.
    detail.requiresMacOSUpdate = toolsRemedy && mentionsMacOSUpdate(output);
    detail.requiresXcodeLicense = contains(lowercased(output), "not agreed to the xcode license");
    // Exit code 3 from either tools remedy sets this, unless lack of disk space already explains
    // it. For example, exit 3 with an empty catalog gives true, and exit 3 with a full disk gives
    // false.
    detail.toolsStillDamagedAfterReinstall =
        toolsRemedy && exitCode == 3 &&
        !(detail.toolsCause &&
          detail.toolsCause->as<CommandLineToolsFailure::NotEnoughDiskSpace>());
    if (needsToolsDownloadPage(detail.toolsCause, detail.homebrewCause)) {
        std::string link = ProductConfig::current().urls.commandLineToolsDownload;
        if (!link.empty())
            detail.helpLink = std::move(link);
    }

    std::optional<std::vector<std::string>> guidance;
    if (detail.homebrewCause)
        guidance = guidanceLines(*detail.homebrewCause, remedy, output, isAdministrator);
    // The flag excludes a Homebrew cause, so the guidance is still unset when this line fills it
    // in.
    if (detail.passwordNotAccepted && (!guidance || guidance->empty()))
        guidance = std::vector<std::string>{std::string(passwordGuidanceLine)};

    // Needs the final guidance, so it has to come after both assignments above. An empty excerpt
    // leaves screenText at its default.
    std::string shown = homebrewFailureExcerpt(detail.homebrewCause, guidance, lines,
                                               isAdministrator, userName, homeFolders)
                            .shown;
    if (!shown.empty())
        detail.screenText = std::move(shown);

    detail.reason = failureReason(exitCode, remedy, output, isAdministrator);
    detail.administratorRefusal = classifyAdministratorRefusal(output, remedy, isAdministrator);
    detail.isAdministrator = isAdministrator;
    return detail;
}

FailureDetail buildFailureDetail(const SetupRemediation& remedy,
                                 const std::vector<std::string>& lines, bool isAdministrator,
                                 std::int32_t exitCode) {
    return buildFailureDetail(remedy, lines, isAdministrator, exitCode, runningUserName(),
                              runningHomeFolders());
}

} // namespace qrvn
