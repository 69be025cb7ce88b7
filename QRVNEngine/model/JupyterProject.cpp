/*
 * Works out from the disk how far the Jupyter-Notebooks folder in a home folder has got, and
 * supplies what is built on that: the diagnosis, the shell command that completes the set-up, the
 * server settings and the entry that opens it. detectState looks for the kernel where setupCommand
 * installs it, both through kernelName. serverConfigJSON spells its kernel name out, so a change
 * to one has to be checked against the other.
 */
#include "model/JupyterProject.h"

#include "services/TerminalCommandFile.h"

#include "configuration/ProjectTemplate.h"
#include "support/Regex.h"

#include <exception>

namespace qrvn::JupyterProject {

namespace {

constexpr const char* kIntroduction =
    "Jupyter lets you write and run Python interactively, with code, notes, and charts on a web "
    "page. Jupyter is popular among scientists, data analysts, and teachers. You'll get a "
    "Jupyter-Notebooks folder, with a starter notebook, in the Projects folder in your home "
    "folder.";

constexpr const char* kLauncher = "Start-Jupyter.command";

// The path without trailing separators, as a folder URL's path reads.
std::string pathText(const std::filesystem::path& path) {
    auto text = path.string();
    // "/Users/me/" becomes "/Users/me"; the size test keeps the root as "/".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Single-quoted for the shell: every apostrophe closes the quote, is escaped, and reopens it.
} // namespace

std::filesystem::path projectFolder(const std::filesystem::path& home) {
    return home / "Projects" / folderName(ProjectTemplate::jupyter);
}

State detectState(const std::filesystem::path& home, const FileSystemOperating& fs) {
    const auto project = projectFolder(home);
    if (!fs.fileExists(project.string()))
        return State::absent;

    std::string pyproject;
    try {
        pyproject = fs.readString(project / "pyproject.toml");
    } catch (const std::exception&) {
        // A pyproject.toml that is missing or can't be read makes the folder someone else's, not a
        // failed set-up.
        return State::otherFolder;
    }
    // A quoted dependency on jupyterlab itself, not on jupyterlab-git or the like.
    static const Regex dependsOnJupyterLab("[\"']jupyterlab(?![A-Za-z0-9_.-])",
                                           Regex::caseInsensitive);
    // The search is on plain text, without parsing: "jupyterlab>=4" and 'JupyterLab' both pass,
    // wherever in the file they are quoted.
    if (!dependsOnJupyterLab.containsMatch(pyproject))
        return State::otherFolder;
    // Another project that depends on JupyterLab counts as ready without a look at its
    // environment, so it isn't offered for repair.
    if (!isOurProject(pyproject, project, fs))
        return State::ready;
    // The program and the kernel must both be there, so a set-up that stopped between the two
    // steps of setupCommand is offered again.
    if (!fs.isExecutableFile((project / ".venv/bin/jupyter-lab").string()))
        return State::needsInstall;
    const auto kernelSpec = project / ".venv/share/jupyter/kernels" / kernelName / "kernel.json";
    return fs.fileExists(kernelSpec.string()) ? State::ready : State::needsInstall;
}

bool isOurProject(const std::string& pyproject, const std::filesystem::path& folder,
                  const FileSystemOperating& fs) {
    // The name must fill a line of its own in double quotes, and the launcher must exist too, so
    // the name alone doesn't make a folder ours.
    static const Regex nameLine("(?m)^name\\s*=\\s*\"jupyter-notebooks\"\\s*$");
    return nameLine.containsMatch(pyproject) && fs.fileExists((folder / kLauncher).string());
}

SetupDiagnosis diagnosis(State state) {
    switch (state) {
    case State::ready:
        return {"Jupyter is set up",
                "You already have a Jupyter-Notebooks folder in your Projects folder, with "
                "JupyterLab installed.",
                SetupDiagnosisClassification::ready, std::nullopt};
    case State::otherFolder:
        return {"Install Jupyter?",
                std::string(kIntroduction) +
                    "\n\nYour Projects folder already has a folder named Jupyter-Notebooks that "
                    "isn't a Jupyter project, so this app leaves it as it is.",
                SetupDiagnosisClassification::fixable, std::nullopt};
    case State::absent:
    case State::needsInstall:
        break;
    }
    return {"Install Jupyter?", kIntroduction, SetupDiagnosisClassification::fixable, std::nullopt};
}

std::string setupCommand(const std::filesystem::path& folder) {
    // Each step runs only if the one before succeeded. An existing uv.lock is installed unchanged;
    // otherwise the plain sync creates it, which `uv run --frozen` then relies on. Quoting keeps
    // spaces and apostrophes in the path intact.
    return "cd " + shellSingleQuoted(pathText(folder)) + " && " +
           "if [ -f uv.lock ]; then uv sync --frozen; else uv sync; fi && " +
           "uv run --frozen python -m ipykernel install --sys-prefix --name " + kernelName + " " +
           "--display-name " + shellSingleQuoted(std::string(folderName(ProjectTemplate::jupyter)));
}

const std::string& serverConfigJSON() {
    static const std::string text = "{\n"
                                    "  \"KernelSpecManager\": {\n"
                                    "    \"allowed_kernelspecs\": [\"jupyter-notebooks\"]\n"
                                    "  },\n"
                                    "  \"MultiKernelManager\": {\n"
                                    "    \"default_kernel_name\": \"jupyter-notebooks\"\n"
                                    "  }\n"
                                    "}\n";
    return text;
}

SpineRenderPolicy::OpenableApp openableApp(const std::filesystem::path& home) {
    // Only builds the path; whether the launcher exists is not checked here.
    return {"Open Jupyter", "Jupyter", false, (projectFolder(home) / kLauncher).string()};
}

} // namespace qrvn::JupyterProject
