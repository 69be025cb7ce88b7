/*
 * Fills names into text formats and builds the pending install for example projects, both from
 * their arguments alone.
 */
#include "flow/AppResults.h"

#include "configuration/ProjectTemplate.h"
#include "model/SetupRemediation.h"

namespace qrvn {

std::string fillNameFormat(const std::string& format, const std::string& name) {
    std::string filled;
    std::size_t from = 0;
    for (auto at = format.find("%@"); at != std::string::npos; at = format.find("%@", from)) {
        // With "Open %@ now" and "X", `at` is 5, so "Open X" is written and `from` becomes 7; the
        // tail " now" follows after the loop.
        filled.append(format, from, at - from).append(name);
        from = at + 2;
    }
    return filled.append(format, from, std::string::npos);
}

SetupFlowModel::PendingInstall
exampleProjectsInstall(const std::vector<std::string>& templates,
                       const std::optional<std::string>& destination) {
    SetupFlowModel::PendingInstall install;
    install.id = destination ? "project-choose" : "project";
    install.title = "Add example projects";
    install.continuesPastFailure = true;
    // If no name is known, the install is still returned, with no remediations in it.
    for (const auto& name : templates)
        if (const auto projectTemplate = fromRawValue<ProjectTemplate>(name))
            install.remediations.push_back(
                SetupRemediation::createProject(*projectTemplate, destination));
    return install;
}

} // namespace qrvn
