// The workflow screen's open-app action and example-project folders, over its services.
#include "flow/AppOpening.h"
#include "views/SetupWorkflowView.h"

namespace qrvn {

// Does nothing unless both services are present. The folders go along as a function, so they are
// looked up only when asked for.
void SetupWorkflowView::openApp(const SpineRenderPolicy::OpenableApp& app) {
    const auto& services = environment_.services;
    if (!services.fs || !services.workspace)
        return;
    // The qualifier is needed: the bare name would find this member, which hides the free
    // function.
    qrvn::openApp(app, {*services.fs, *services.workspace, selections_.openedApps,
                        [this] { return exampleProjectFolders(); }});
}

std::vector<std::string> SetupWorkflowView::exampleProjectFolders() {
    const auto& fs = environment_.services.fs;
    if (!fs)
        return {};
    return qrvn::exampleProjectFolders(model_->createdProjectPaths.get(), *fs);
}

} // namespace qrvn
