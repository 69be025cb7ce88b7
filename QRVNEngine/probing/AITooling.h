#pragma once
// The AI apps, editors and AI command-line agents found on the Mac.

#include <string>
#include <vector>

namespace qrvn {

struct AITooling {
    bool claudeCodeDesktop = false;
    bool cursor = false;
    bool chatgptDesktop = false;
    bool vsCode = false;
    bool devin = false; // the Devin app or the Windsurf editor
    bool kiro = false;
    bool antigravity = false;
    bool zed = false;
    bool replit = false;
    bool warpApp = false;
    bool intellij = false;
    bool claudeCodeCLI = false; // claudeCliLocations is not empty
    bool codexCLI = false;      // codexCliLocations is not empty
    bool aider = false;
    // Every existing location of the command, unique, ascending.
    std::vector<std::string> claudeCliLocations;
    // claudeCliLocations when the login shell's PATH finds no `claude`; empty otherwise.
    std::vector<std::string> claudeCliOffPathLocations;
    std::vector<std::string> codexCliLocations;

    bool operator==(const AITooling&) const = default;
};

} // namespace qrvn
