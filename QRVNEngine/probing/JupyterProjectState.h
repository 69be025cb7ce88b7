#pragma once
// The state of the Jupyter starter project on this Mac. Apart from the rest of JupyterProject so
// that the probe bundle can hold it without the render policy's types.

namespace qrvn::JupyterProject {

enum class State {
    absent,       // no Jupyter-Notebooks folder in ~/Projects
    needsInstall, // our project, environment not set up yet
    ready,        // a working Jupyter project (ours set up, or another JupyterLab project)
    otherFolder,  // a folder of that name that is no JupyterLab project (or unreadable)
};

} // namespace qrvn::JupyterProject
