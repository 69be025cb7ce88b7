/*
 * Maps a stage's identifier, and its diagnosis if there is one, to the words on its screen and its
 * summary row. Some screens have fixed texts, others take theirs from the diagnosis; a row title
 * joins a short name to a status. Special states are recognised by comparing headlines as text, so
 * a headline must read the same where the diagnosis is made and where it is compared, or the
 * general wording appears instead.
 */
#include "editions/java/JavaSpineTexts.h"

#include "model/DomainStatusTitle.h"

#include "model/FoundationDiagnoses.h"
#include "model/ProductConfig.h"

#include <string_view>

namespace qrvn {

namespace {

using Classification = SetupDiagnosisClassification;

// The last member is left empty, which is why these screens have no footer. The views are copied
// into strings, so the result does not depend on the caller's text staying alive.
SpineScreenCopy screen(std::string_view windowTitle, std::string_view headline,
                       std::string_view body) {
    return SpineScreenCopy{std::string(windowTitle), std::string(headline), std::string(body),
                           std::nullopt};
}

// These findings keep the diagnosis's own headline and detail on screen; other Homebrew findings
// get the install text. A new finding that needs its own words has to be added here.
bool isHomebrewFindingShownAsIs(std::string_view headline) {
    return headline == kHomebrewNotOnPathHeadline || headline == kHomebrewIntelPrefixHeadline ||
           headline == kHomebrewShellenvMissingHeadline;
}

std::string rowTitle(const std::string& domainID) {
    if (domainID == "clt")
        return "Command Line Tools";
    if (domainID == "shell-config")
        return "Terminal (shell) settings";
    if (domainID == "homebrew")
        return "Homebrew";
    if (domainID == "java" || domainID == "java-package")
        return "Java";
    if (domainID == "warp")
        return "Warp";
    if (domainID == "git")
        return "Git and GitHub";
    // An unlisted identifier serves as its own title, so the row still has a name.
    return domainID;
}

} // namespace

std::optional<SpineScreenCopy> javaScreenCopy(const std::string& domainID,
                                              const std::optional<SetupDiagnosis>& diagnosis) {
    if (domainID == "clt")
        return screen("Command Line Tools", "Install Apple's Command Line Tools",
                      "These free tools from Apple are basic for using the terminal's command "
                      "line. The download usually takes 2 to 4 minutes, and can take up to 10. "
                      "It's normal for nothing to change on screen for a while. macOS will ask "
                      "once for the password you use to log in, and this app carries on by itself "
                      "when the install finishes.");
    if (domainID == "homebrew") {
        if (diagnosis && isHomebrewFindingShownAsIs(diagnosis->headline))
            return screen("Homebrew", diagnosis->headline, diagnosis->detail);
        return screen("Homebrew", "Install Homebrew",
                      "Homebrew is a free tool that installs and updates software for you. This "
                      "app uses it to install Java, so Java is easy to update or remove later.");
    }
    if (domainID == "java" || domainID == "java-package") {
        // Unlike Homebrew above, Java shows the diagnosis's words whatever the headline says; the
        // install text is for a stage without a diagnosis.
        if (diagnosis)
            return screen("Java", diagnosis->headline, diagnosis->detail);
        return screen("Java", "Install Java",
                      "This step installs Eclipse Temurin, a free, well-maintained version of "
                      "Java. It also sets JAVA_HOME, a setting that tells other tools where Java "
                      "is.");
    }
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
    // "shell-config" and "git" end here too: they have row titles but no screen text in this
    // function.
    return std::nullopt;
}

// Goes from the most specific wording to the most general: a Homebrew phrase, two Java headlines,
// then a status word for the classification. A "java" diagnosis with the javaHomeUnset headline
// gives "Java: installed, but other tools can't find it", while "clt" goes straight to "Command
// Line Tools: " and its status word.
std::string javaSummaryRowTitle(const std::string& domainID, const SetupDiagnosis& diagnosis) {
    const std::string title = rowTitle(domainID);
    // A headline without a phrase of its own falls through to the status word at the end.
    if (domainID == "homebrew")
        if (auto phrase = homebrewSummaryPhrase(diagnosis.headline))
            return title + ": " + *phrase;
    if (domainID == "java" || domainID == "java-package") {
        // Read on each call because the headlines belong to the configuration in force, and a
        // stored copy could stop matching once another edition is installed. Taking it by value
        // keeps the texts alive for both comparisons.
        const SharedDomainCopy copy = ProductConfig::current().sharedDomainCopy;
        if (diagnosis.headline == copy.javaLegacyOnly.headline)
            return title + ": installed, but an old version";
        if (diagnosis.headline == copy.javaHomeUnset.headline)
            return title + ": installed, but other tools can't find it";
    }
    return title + ": " + domainStatusWord(domainID, diagnosis.classification);
}

} // namespace qrvn
