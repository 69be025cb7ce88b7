/*
 * Answers each question by looking for files through the given FileSystemOperating; no assistant
 * is started. detectAIAssistants joins the smaller probes with ||, so a later path is looked at
 * just when the earlier ones found nothing.
 */
#include "configuration/AIAgentProbes.h"

namespace qrvn {

namespace {

bool existsUnder(const FileSystemOperating& fs, const std::filesystem::path& home,
                 const char* relativePath) {
    // operator/ would drop `home` if the second path began with a slash, so callers pass relative
    // paths.
    return fs.fileExists((home / relativePath).string());
}

} // namespace

bool homebrewBinHasCommand(const FileSystemOperating& fs, const std::string& name) {
    return fs.fileExists("/opt/homebrew/bin/" + name) || fs.fileExists("/usr/local/bin/" + name);
}

bool claudeExecutableFound(const FileSystemOperating& fs) {
    return homebrewBinHasCommand(fs, "claude") ||
           existsUnder(fs, fs.homeDirectory(), ".local/bin/claude");
}

bool applicationInstalled(const FileSystemOperating& fs, const std::string& bundleName,
                          const std::filesystem::path& home) {
    return fs.fileExists("/Applications/" + bundleName) ||
           fs.fileExists((home / "Applications" / bundleName).string());
}

AIAssistants detectAIAssistants(const FileSystemOperating& fs) {
    const auto home = fs.homeDirectory();
    AIAssistants found;
    found.claude = claudeExecutableFound(fs) || existsUnder(fs, home, ".claude") ||
                   existsUnder(fs, home, ".claude.json") ||
                   applicationInstalled(fs, "Claude.app", home);
    // Two bundle names count as a sign of Codex, and either one is enough.
    found.codex = homebrewBinHasCommand(fs, "codex") || existsUnder(fs, home, ".codex") ||
                  applicationInstalled(fs, "ChatGPT.app", home) ||
                  applicationInstalled(fs, "Codex.app", home);
    return found;
}

} // namespace qrvn
