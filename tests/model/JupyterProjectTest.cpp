/*
 * Checks how the state of the Jupyter-Notebooks folder is read and what follows from it: the
 * diagnosis shown, the shell command that sets the project up, the server configuration and the
 * app entry that opens it. detectState works on an in-memory file system, so no real folder is
 * touched. The kernel name, the folder path and the launcher's file name recur across these tests
 * and have to agree, because the setup command creates the kernel that detection looks for and the
 * server configuration allows.
 */
#include "model/JupyterProject.h"
#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using State = JupyterProject::State;
using test::InMemoryFileSystem;

constexpr const char* kHome = "/Users/tester";
const std::string kFolder = std::string(kHome) + "/Projects/Jupyter-Notebooks";

// Has both marks that detection reads here: the exact project name and a quoted jupyterlab
// dependency. The launcher is the third thing needed for the folder to count as the app's own.
const std::string kOurPyproject = "[project]\n"
                                  "name = \"jupyter-notebooks\"\n"
                                  "version = \"0.1.0\"\n"
                                  "dependencies = [\"jupyterlab>=4\", \"ipykernel\"]\n";

// Describes what to put in the project folder. The defaults give an empty folder, which is
// different from having no layout at all, where the folder itself is missing.
struct Layout {
    std::optional<std::string> pyproject = std::nullopt;
    bool launcher = false;
    std::optional<unsigned> jupyterLabMode = std::nullopt; // absent: no .venv/bin/jupyter-lab
    bool kernelSpec = false;
};

// A quoted jupyterlab dependency in any case, with either kind of quote, makes the folder a
// Jupyter project; "jupyterlab-git" and "jupyterlab.x" are other packages and don't count. Only a
// project with the exact name line and the launcher is then checked for its environment. Blanks
// around the name are allowed, but capitals or a trailing comment make it someone else's project,
// which is ready as it stands.
TEST(JupyterProjectDetectState, ReadsTheProjectFolder) {
    struct Case {
        const char* name;
        std::optional<Layout> layout; // absent: no folder
        State expected;
    } cases[] = {
        {"no folder", std::nullopt, State::absent},
        {"folder without pyproject", Layout{}, State::otherFolder},
        {"no JupyterLab dependency", Layout{"[project]\nname = \"notes\"\n"}, State::otherFolder},
        {"only jupyterlab-git", Layout{"dependencies = [\"jupyterlab-git\"]\n"},
         State::otherFolder},
        {"only jupyterlab.x", Layout{"dependencies = [\"jupyterlab.x\"]\n"}, State::otherFolder},
        {"unquoted mention", Layout{"# uses jupyterlab\n"}, State::otherFolder},
        {"another JupyterLab project, capitals and apostrophes",
         Layout{"[project]\nname = 'lab'\ndependencies = ['JupyterLab>=4']\n"}, State::ready},
        {"our name without the launcher", Layout{kOurPyproject}, State::ready},
        {"our project, no environment", Layout{kOurPyproject, true}, State::needsInstall},
        {"our project, jupyter-lab not executable", Layout{kOurPyproject, true, 0644, true},
         State::needsInstall},
        {"our project, no kernel", Layout{kOurPyproject, true, 0755, false}, State::needsInstall},
        {"our project, set up", Layout{kOurPyproject, true, 0755, true}, State::ready},
        {"name line without blanks",
         Layout{"name=\"jupyter-notebooks\"  \ndependencies = [\"jupyterlab\"]\n", true},
         State::needsInstall},
        {"name in capitals is someone else's",
         Layout{"name = \"Jupyter-Notebooks\"\ndependencies = [\"jupyterlab\"]\n", true},
         State::ready},
        {"name line with more on it",
         Layout{"name = \"jupyter-notebooks\" # ours\ndependencies = [\"jupyterlab\"]\n", true},
         State::ready},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh file system for each case, so files from one layout can't leak into the next.
        InMemoryFileSystem fs(kHome);
        fs.addDirectory(std::string(kHome) + "/Projects");
        // Without a layout only the Projects folder exists, which must read as absent and not as
        // otherFolder.
        if (c.layout) {
            fs.addDirectory(kFolder);
            if (c.layout->pyproject)
                fs.addFile(kFolder + "/pyproject.toml", *c.layout->pyproject);
            if (c.layout->launcher)
                fs.addExecutable(kFolder + "/Start-Jupyter.command");
            // The mode is part of the test: 0644 has no execute bit, so jupyter-lab exists but
            // can't be run, and the project still needs installing even with its kernel in place.
            if (c.layout->jupyterLabMode)
                fs.addFile(kFolder + "/.venv/bin/jupyter-lab", "", *c.layout->jupyterLabMode);
            if (c.layout->kernelSpec)
                fs.addFile(kFolder + "/.venv/share/jupyter/kernels/jupyter-notebooks/kernel.json",
                           "{}");
        }
        EXPECT_EQ(JupyterProject::detectState(kHome, fs), c.expected);
    }
}

TEST(JupyterProjectDetectState, AFileOfThatNameIsAnotherFolder) {
    InMemoryFileSystem fs(kHome);
    fs.addFile(kFolder, "not a folder");
    // Something already occupies the path, so the answer mustn't be absent, which would suggest
    // that the folder can be created there.
    EXPECT_EQ(JupyterProject::detectState(kHome, fs), State::otherFolder);
}

TEST(JupyterProjectDiagnosis, OneDiagnosisPerState) {
    const std::string intro =
        "Jupyter lets you write and run Python interactively, with code, notes, and charts on a "
        "web page. Jupyter is popular among scientists, data analysts, and teachers. You'll get "
        "a Jupyter-Notebooks folder, with a starter notebook, in the Projects folder in your "
        "home folder.";
    // Shared by absent and needsInstall: a half-finished setup is offered in the same words as a
    // first one.
    const SetupDiagnosis install{"Install Jupyter?", intro, SetupDiagnosisClassification::fixable,
                                 std::nullopt};
    EXPECT_EQ(JupyterProject::diagnosis(State::absent), install);
    EXPECT_EQ(JupyterProject::diagnosis(State::needsInstall), install);
    EXPECT_EQ(JupyterProject::diagnosis(State::ready),
              (SetupDiagnosis{"Jupyter is set up",
                              "You already have a Jupyter-Notebooks folder in your Projects "
                              "folder, with JupyterLab installed.",
                              SetupDiagnosisClassification::ready, std::nullopt}));
    // Still fixable, although the existing folder is left alone; the added paragraph is the only
    // difference from the install diagnosis.
    EXPECT_EQ(JupyterProject::diagnosis(State::otherFolder),
              (SetupDiagnosis{"Install Jupyter?",
                              intro + "\n\nYour Projects folder already has a folder named "
                                      "Jupyter-Notebooks that isn't a Jupyter project, so this "
                                      "app leaves it as it is.",
                              SetupDiagnosisClassification::fixable, std::nullopt}));
}

TEST(JupyterProjectSetupCommand, QuotesTheFolderForTheShell) {
    // The steps are joined with &&, so the kernel is registered only if the sync succeeded. An
    // existing uv.lock is used as it is, and without one uv sync resolves the versions first.
    // --sys-prefix puts the kernel inside the project's own environment, where detection expects
    // its kernel.json.
    const std::string tail =
        " && if [ -f uv.lock ]; then uv sync --frozen; else uv sync; fi && uv run --frozen python "
        "-m ipykernel install --sys-prefix --name jupyter-notebooks --display-name "
        "'Jupyter-Notebooks'";
    EXPECT_EQ(JupyterProject::setupCommand(kFolder),
              "cd '/Users/tester/Projects/Jupyter-Notebooks'" + tail);
    // Single quotes keep $(here) from being run by the shell. An apostrophe can't appear inside
    // them, so each one closes the quotes, adds an escaped apostrophe and opens them again:
    // o'brien becomes o'\''brien.
    EXPECT_EQ(JupyterProject::setupCommand("/Users/o'brien/Projects/it's $(here)"),
              "cd '/Users/o'\\''brien/Projects/it'\\''s $(here)'" + tail);
}

TEST(JupyterProjectServerConfig, PinsTheProjectKernel) {
    // The name must match the one given to --name in the setup command; otherwise the server would
    // allow only a kernel that doesn't exist.
    EXPECT_EQ(JupyterProject::serverConfigJSON(),
              "{\n"
              "  \"KernelSpecManager\": {\n"
              "    \"allowed_kernelspecs\": [\"jupyter-notebooks\"]\n"
              "  },\n"
              "  \"MultiKernelManager\": {\n"
              "    \"default_kernel_name\": \"jupyter-notebooks\"\n"
              "  }\n"
              "}\n");
}

TEST(JupyterProjectOpenableApp, OpensTheLauncher) {
    const auto app = JupyterProject::openableApp(kHome);
    EXPECT_EQ(app.label, "Open Jupyter");
    EXPECT_EQ(app.appName, "Jupyter");
    EXPECT_FALSE(app.opensStartHere);
    // The same file that detection requires before it treats the project as the app's own.
    EXPECT_EQ(app.opensFile, kFolder + "/Start-Jupyter.command");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
