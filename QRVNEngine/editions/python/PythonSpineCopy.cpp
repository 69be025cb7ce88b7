/*
 * Turns a stage id, and for some stages its diagnosis, into the words shown on screen. Most stages
 * have fixed text, while "homebrew" and "jupyter-project" can take headline and body from the
 * diagnosis, so those screens follow the state that was found. Summary rows take another path: a
 * display name from a small table, then a phrase or status word worked out from the diagnosis.
 */
#include "editions/python/PythonSpineCopy.h"

#include "model/DomainStatusTitle.h"
#include "model/FoundationDiagnoses.h"

#include <map>

namespace qrvn {

namespace {

// Builds a screen whose fourth field stays empty. The strings come in by value, so literals and
// copies of diagnosis texts are both moved into the result.
SpineScreenCopy screen(std::string windowTitle, std::string headline, std::string body) {
    return {std::move(windowTitle), std::move(headline), std::move(body), std::nullopt};
}

} // namespace

std::optional<SpineScreenCopy>
PythonSpineCopy::screenCopy(const std::string& domainID,
                            const std::optional<SetupDiagnosis>& diagnosis) const {
    if (domainID == "clt")
        return screen("Command Line Tools", "Install Apple's Command Line Tools",
                      "These free tools from Apple are basic for using the terminal's command "
                      "line. The download usually takes 2 to 4 minutes, and can take up to 10. "
                      "It's normal for nothing to change on screen for a while. macOS will ask "
                      "once for the password you use to log in, and this app carries on by "
                      "itself when the install finishes.");
    if (domainID == "homebrew") {
        // The states are told apart by exact headline text, so the diagnosis must be built from
        // these same constants; a reworded literal elsewhere would bring back the install text.
        // With one of the three, the screen explains that problem. With no diagnosis, or with
        // another headline, it offers the installation.
        if (diagnosis && (diagnosis->headline == kHomebrewNotOnPathHeadline ||
                          diagnosis->headline == kHomebrewIntelPrefixHeadline ||
                          diagnosis->headline == kHomebrewShellenvMissingHeadline))
            return screen("Homebrew", diagnosis->headline, diagnosis->detail);
        return screen("Homebrew", "Install Homebrew",
                      "Homebrew is a free tool that installs and updates software for you. Most "
                      "of the next steps use it. This step installs Homebrew and sets up your "
                      "terminal PATH so it can find it.");
    }
    if (domainID == "warp")
        return screen("The terminal", "Install Warp, a better terminal",
                      "A terminal is the app where you type commands. Warp is a free terminal "
                      "with AI to help you learn and remember commands. The AI help needs a Warp "
                      "account and uses AI credits.");
    if (domainID == "pellum")
        return screen("Project editor", "Install Pellum, a project editor",
                      "This editor helps you manage your AI assistant, with plans and "
                      "instructions. Pellum is a free Markdown editor, built for AI projects, "
                      "from research and writing to coding. Uniquely, you can use the app to get "
                      "help from experts.");
    if (domainID == "python")
        return screen("Python", "Install Python with uv",
                      "This step installs uv, a free tool that installs Python and keeps it up "
                      "to date. It simplifies Python coding with one tool for environments, "
                      "version management, and package installation. It adds one line to your "
                      "terminal's settings so typing python works in every new terminal window.");
    if (domainID == "python-project")
        return screen("Example project", "Install a Python example project?",
                      "Adds a small example Python project, so you have something to open and "
                      "run. If you have an AI assistant, it can walk you through the project.");
    if (domainID == "jupyter-project") {
        // A diagnosis wins here whatever its classification, so a project that is already set up
        // is described by its own texts. The question below is asked only when there is no
        // diagnosis.
        if (diagnosis)
            return screen("Jupyter", diagnosis->headline, diagnosis->detail);
        return screen("Jupyter", "Install Jupyter?",
                      "Jupyter lets you write and run Python interactively, with code, notes, "
                      "and charts on a web page. Jupyter is popular among scientists, data "
                      "analysts, and teachers. You'll get a Jupyter-Notebooks folder, with a "
                      "starter notebook, in the Projects folder in your home folder.");
    }
    // An id without a branch has no screen text here, even if the summary table below names it:
    // "shell-config" and "git" both end up on this line.
    return std::nullopt;
}

std::string PythonSpineCopy::summaryRowTitle(const std::string& domainID,
                                             const SetupDiagnosis& diagnosis) const {
    // Built once, on the first call, then shared by later calls. An id that is not in the table
    // serves as its own name, so a new stage still gets a row, but one that starts with the raw
    // id.
    static const std::map<std::string, std::string> names{
        {"clt", "Command Line Tools"}, {"shell-config", "Terminal (shell) settings"},
        {"homebrew", "Homebrew"},      {"warp", "Warp"},
        {"python", "Python"},          {"git", "Git and GitHub"},
    };
    const auto named = names.find(domainID);
    const std::string name = named != names.end() ? named->second : domainID;
    // The Homebrew phrase is looked up by headline and may be missing. In that case control falls
    // through to the general status word, so the row is never left without an ending.
    if (domainID == "homebrew")
        if (auto phrase = homebrewSummaryPhrase(diagnosis.headline))
            return name + ": " + *phrase;
    return name + ": " + domainStatusWord(domainID, diagnosis.classification);
}

} // namespace qrvn
