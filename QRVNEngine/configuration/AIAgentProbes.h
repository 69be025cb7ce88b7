#pragma once
// Read-only checks of the AI assistants the application configures (Claude and ChatGPT Codex):
// commands in Homebrew's bin folders, the `claude` program, installed apps. Every failure to
// look counts as absent.

#include "services/FileSystemOperating.h"

#include <filesystem>
#include <string>

namespace qrvn {

struct AIAssistants {
    bool claude = false; // Claude is present
    bool codex = false;  // ChatGPT Codex is present
    bool operator==(const AIAssistants&) const = default;
};

// Whether "/opt/homebrew/bin/<name>" or "/usr/local/bin/<name>" exists.
bool homebrewBinHasCommand(const FileSystemOperating& fs, const std::string& name);

// `claude` in a Homebrew bin folder, or ~/.local/bin/claude.
bool claudeExecutableFound(const FileSystemOperating& fs);

// "/Applications/<bundle name>", else "<home>/Applications/<bundle name>".
bool applicationInstalled(const FileSystemOperating& fs, const std::string& bundleName,
                          const std::filesystem::path& home);

// Both answers, each from the first sign of the assistant: its command, its settings in the home
// folder, its app.
AIAssistants detectAIAssistants(const FileSystemOperating& fs);

} // namespace qrvn
