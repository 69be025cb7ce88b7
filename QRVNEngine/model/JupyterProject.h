#pragma once
// The Jupyter starter project (~/Projects/Jupyter-Notebooks): its state on this Mac, the
// stage's diagnosis, the command that finishes its set-up, the server settings that pin its
// kernel, and the outcome screen's entry that opens it.

#include "model/SetupDiagnosis.h"
#include "model/SpineRenderPolicy.h"
#include "probing/JupyterProjectState.h"
#include "services/FileSystemOperating.h"

#include <filesystem>
#include <string>

namespace qrvn::JupyterProject {

// The kernel's name, and the settings file the runner writes inside the project folder.
inline constexpr const char* kernelName = "jupyter-notebooks";
inline constexpr const char* serverConfigRelativePath =
    ".venv/etc/jupyter/jupyter_server_config.json";

// home/Projects/Jupyter-Notebooks.
std::filesystem::path projectFolder(const std::filesystem::path& home);

// Never fails: an unreadable pyproject.toml counts as another folder.
State detectState(const std::filesystem::path& home, const FileSystemOperating& fs);
// Whether a JupyterLab project is the one this application creates: its pyproject names it
// "jupyter-notebooks" and it holds the launcher.
bool isOurProject(const std::string& pyproject, const std::filesystem::path& folder,
                  const FileSystemOperating& fs);
SetupDiagnosis diagnosis(State state);
// Syncs the project's environment with uv and registers its kernel.
std::string setupCommand(const std::filesystem::path& folder);
// Allows only the project's kernel and makes it the default.
const std::string& serverConfigJSON();
SpineRenderPolicy::OpenableApp openableApp(const std::filesystem::path& home);

} // namespace qrvn::JupyterProject
