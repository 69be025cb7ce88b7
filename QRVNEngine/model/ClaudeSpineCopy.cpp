/*
 * Looks up a screen by exact, case-sensitive identifier and returns a newly built set of texts, or
 * nothing. Since each call builds its own strings, the caller may move them out, as
 * ClaudeSpineCopyProvider does. The texts do not depend on the state of the Mac; that provider
 * replaces them where a Homebrew repair needs other words.
 */
#include "model/ClaudeSpineCopy.h"

namespace qrvn::ClaudeSpineCopy {

std::optional<DomainScreen> domainScreen(const std::string& domainID) {
    // The compiler joins the adjacent pieces of a text without adding anything, so each piece but
    // the last must end with its own space.
    if (domainID == "clt")
        return DomainScreen{
            "Command Line Tools", "Install Apple's Command Line Tools",
            "These free tools from Apple are basic for using the terminal's command line. The "
            "download usually takes 2 to 4 minutes, and can take up to 10. It's normal for "
            "nothing to change on screen for a while. macOS will ask once for the password you "
            "use to log in, and this app carries on by itself when the install finishes.",
            std::nullopt};
    // Headline and body speak of a first install. For a repair only the window title is used.
    if (domainID == "homebrew")
        return DomainScreen{"Homebrew", "Install Homebrew",
                            "This installs Homebrew, the macOS package manager, and makes sure it "
                            "can be found on your command PATH. This app uses it to install "
                            "Claude.",
                            std::nullopt};
    if (domainID == "warp")
        return DomainScreen{
            "The terminal", "Install Warp, a better terminal",
            "The Claude Code CLI (command line interface) runs in a terminal, the app where you "
            "type commands. Warp is a free terminal with AI to help you learn and remember "
            "commands. The AI help needs a Warp account and uses AI credits.",
            std::nullopt};
    if (domainID == "pellum")
        return DomainScreen{
            "Project editor", "Install Pellum, a project editor",
            "This editor helps you manage your AI assistant, with plans and instructions. Pellum "
            "is a free Markdown editor, built for AI projects, from research and writing to "
            "coding. Uniquely, you can use the app to get help from experts.",
            std::nullopt};
    // An absent result tells the provider that the domain has no screen here.
    return std::nullopt;
}

} // namespace qrvn::ClaudeSpineCopy
