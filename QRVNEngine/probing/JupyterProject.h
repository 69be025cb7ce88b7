#pragma once
// The Jupyter starter project (~/Projects/Jupyter-Notebooks).

namespace qrvn {

struct JupyterProject {
    enum class State {
        absent,       // no Jupyter-Notebooks folder in ~/Projects
        needsInstall, // our project, environment not set up yet
        ready,        // a working Jupyter project
        otherFolder,  // a folder of that name that is no JupyterLab project (or unreadable)
    };
};

} // namespace qrvn
