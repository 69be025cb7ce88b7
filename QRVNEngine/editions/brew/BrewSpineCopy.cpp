/*
 * Chooses texts by comparing stage IDs, with no lookup table and no state. Screen texts are fixed
 * apart from Homebrew's, where certain diagnosis headlines pass through with their detail in place
 * of the install text. Summary rows join a title to a status, trying Homebrew's own phrases before
 * the general status word. An ID without a text gives no screen, while a summary row falls back to
 * the ID itself.
 */
#include "editions/brew/BrewSpineCopy.h"

#include "model/DomainStatusTitle.h"
#include "model/FoundationDiagnoses.h"

#include <string_view>

namespace qrvn {

namespace {

// Copies all three views into strings, so the result does not depend on the diagnosis it may have
// been made from. The empty last field is the footer.
SpineScreenCopy screen(std::string_view windowTitle, std::string_view headline,
                       std::string_view body) {
    return SpineScreenCopy{std::string(windowTitle), std::string(headline), std::string(body),
                           std::nullopt};
}

// Compares whole headlines with the shared constants. A diagnosis that words its headline in any
// other way gets the general install screen instead.
bool isHomebrewFindingShownAsIs(std::string_view headline) {
    return headline == kHomebrewNotOnPathHeadline || headline == kHomebrewIntelPrefixHeadline ||
           headline == kHomebrewShellenvMissingHeadline;
}

// An ID not listed is returned unchanged, so "git" gives a row that begins "git: ".
std::string rowTitle(const std::string& domainID) {
    if (domainID == "clt")
        return "Command Line Tools";
    if (domainID == "shell-config")
        return "Terminal (shell) settings";
    if (domainID == "homebrew")
        return "Homebrew";
    if (domainID == "warp")
        return "Warp";
    return domainID;
}

} // namespace

std::optional<SpineScreenCopy>
BrewSpineCopy::screenCopy(const std::string& domainID,
                          const std::optional<SetupDiagnosis>& diagnosis) const {
    if (domainID == "clt")
        return screen("Command Line Tools", "Install Apple's Command Line Tools",
                      "These free tools from Apple are basic for using the terminal's command "
                      "line. The download usually takes 2 to 4 minutes, and can take up to 10. "
                      "It's normal for nothing to change on screen for a while. macOS will ask "
                      "once for the password you use to log in, and this app carries on by itself "
                      "when the install finishes.");
    if (domainID == "homebrew") {
        // The diagnosis is tested first because it may be absent; without one, the install text
        // below is used.
        if (diagnosis && isHomebrewFindingShownAsIs(diagnosis->headline))
            return screen("Homebrew", diagnosis->headline, diagnosis->detail);
        return screen("Homebrew", "Install Homebrew",
                      "Homebrew is a free tool that installs and updates software for you. Most "
                      "of the next steps use it. This step installs Homebrew and sets up your "
                      "terminal PATH so it can find it.");
    }
    if (domainID == "user-package")
        return screen("Homebrew packages", "Install software packages",
                      "Homebrew installs software as packages. If you know the name of a package "
                      "you want, type its name here. This app installs it and checks that it "
                      "worked. No terminal needed.");
    if (domainID == "warp")
        return screen("The terminal", "Install Warp, a better terminal",
                      "A terminal is the app where you type commands. Warp is a free terminal "
                      "with AI to help you learn and remember commands. The AI help needs a Warp "
                      "account and uses AI credits.");
    if (domainID == "pellum")
        return screen("Project editor", "Install Pellum, a project editor",
                      "This editor helps you manage your AI assistant, with plans and "
                      "instructions. Pellum is a free Markdown editor, built for AI projects, from "
                      "research and writing to coding. Uniquely, you can use the app to get help "
                      "from experts.");
    // No value means that this edition has no text for the stage, which is different from an empty
    // screen.
    return std::nullopt;
}

std::string BrewSpineCopy::summaryRowTitle(const std::string& domainID,
                                           const SetupDiagnosis& diagnosis) const {
    const std::string title = rowTitle(domainID);
    // The phrase depends on the headline and can express states that the classification alone does
    // not. Without a phrase, control goes on to the general status word, as for the other stages.
    if (domainID == "homebrew")
        if (auto phrase = homebrewSummaryPhrase(diagnosis.headline))
            return title + ": " + *phrase;
    return title + ": " + domainStatusWord(domainID, diagnosis.classification);
}

} // namespace qrvn
