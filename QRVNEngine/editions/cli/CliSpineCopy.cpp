/*
 * Chooses the wording for stage screens and summary rows from a domain ID and, where it matters, a
 * diagnosis. Homebrew is the special case in both: its headline is matched against known texts to
 * tell a repair from an install. Nothing is stored between calls.
 */
#include "editions/cli/CliSpineCopy.h"

#include "model/DomainStatusTitle.h"
#include "model/FoundationDiagnoses.h"

namespace qrvn {

namespace {

// Compares whole headline texts, so the diagnosis must use these same constants. A headline that
// differs by one character is treated as an ordinary install.
bool isHomebrewRepairHeadline(const std::string& headline) {
    return headline == kHomebrewNotOnPathHeadline || headline == kHomebrewIntelPrefixHeadline ||
           headline == kHomebrewShellenvMissingHeadline;
}

std::string rowName(const std::string& domainID) {
    if (domainID == "clt")
        return "Command Line Tools";
    if (domainID == "shell-config")
        return "Terminal (shell) settings";
    if (domainID == "homebrew")
        return "Homebrew";
    if (domainID == "warp")
        return "Warp";
    if (domainID == "git")
        return "Git and GitHub";
    // An ID without a name here is shown as it stands: "codex" would start its row with "codex: ".
    return domainID;
}

} // namespace

std::optional<SpineScreenCopy>
CliSpineCopy::screenCopy(const std::string& domainID,
                         const std::optional<SetupDiagnosis>& diagnosis) const {
    if (domainID == "clt")
        return SpineScreenCopy{
            "Command Line Tools", "Install Apple's Command Line Tools",
            "These free tools from Apple are basic for using the terminal's command line. The "
            "download usually takes 2 to 4 minutes, and can take up to 10. It's normal for "
            "nothing to change on screen for a while. macOS will ask once for the password you "
            "use to log in, and this app carries on by itself when the install finishes.",
            std::nullopt};
    if (domainID == "homebrew") {
        // A missing diagnosis, or one that is not a repair, falls through to the install text. A
        // repair shows the diagnosis's own words, so that someone who already has Homebrew isn't
        // told to install it.
        if (diagnosis && isHomebrewRepairHeadline(diagnosis->headline))
            return SpineScreenCopy{"Homebrew", diagnosis->headline, diagnosis->detail,
                                   std::nullopt};
        return SpineScreenCopy{
            "Homebrew", "Install Homebrew",
            "Homebrew is a free tool that installs and updates software for you. Most of the "
            "next steps use it. This step installs Homebrew and sets up your terminal PATH so "
            "it can find it.",
            std::nullopt};
    }
    if (domainID == "warp")
        return SpineScreenCopy{
            "The terminal", "Install Warp, a better terminal",
            "A terminal is the app where you type commands. Warp is a free terminal with AI to "
            "help you learn and remember commands. The AI help needs a Warp account and uses AI "
            "credits.",
            std::nullopt};
    if (domainID == "pellum")
        return SpineScreenCopy{
            "Project editor", "Install Pellum, a project editor",
            "This editor helps you manage your AI assistant, with plans and instructions. "
            "Pellum is a free Markdown editor, built for AI projects, from research and writing "
            "to coding. Uniquely, you can use the app to get help from experts.",
            std::nullopt};
    // Having a row name does not imply a screen: "git" and "shell-config" are named above but end
    // up here.
    return std::nullopt;
}

std::string CliSpineCopy::summaryRowTitle(const std::string& domainID,
                                          const SetupDiagnosis& diagnosis) const {
    // The repair phrase wins when there is one. Otherwise Homebrew takes the same path as the
    // other domains, with a status word chosen from the classification.
    if (domainID == "homebrew")
        if (auto phrase = homebrewSummaryPhrase(diagnosis.headline))
            return rowName(domainID) + ": " + *phrase;
    return rowName(domainID) + ": " + domainStatusWord(domainID, diagnosis.classification);
}

} // namespace qrvn
