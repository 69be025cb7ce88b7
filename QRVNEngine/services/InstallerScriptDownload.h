#pragma once
// Installer scripts fetched from the web (Homebrew's, rustup's) are saved with curl into a fresh
// private folder and run from there only when curl ended 0, never piped into a shell: in a pipe
// a download cut short still runs, and may end 0. What every such install shares: which
// addresses may reach a command line, and the removal of the folder afterwards.

#include "services/FileSystemOperating.h"

#include <filesystem>
#include <string_view>

namespace qrvn {

// Whether an installer's address may go into a command line: "https://", a host, and only
// letters, digits and "-._~/:%" (nothing a shell would read).
bool acceptsInstallerScriptAddress(std::string_view address);

// Removes the script's folder and everything in it. Never throws: a folder that cannot be
// removed stays private (0700) and is named afresh each run.
void removeInstallerScriptFolder(FileSystemOperating& fs,
                                 const std::filesystem::path& folder) noexcept;

} // namespace qrvn
