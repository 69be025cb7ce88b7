#pragma once
// The decisions behind the chosen-apps summary and the example-projects panel: the edition's
// "%@" formats filled with a name, and the pending install each project button starts.

#include "flow/SetupFlowModel.h"

#include <optional>
#include <string>
#include <vector>

namespace qrvn {

// `format` with each "%@" replaced by `name`, in one pass (a "%@" inside the name stays as it
// is). No other sequence means anything.
std::string fillNameFormat(const std::string& format, const std::string& name);

// The install of the example projects: one project per template (raw template names; unknown
// names are dropped), in order, each into `destination` when given, else into the runner's
// Projects folder. Id "project" without a destination, "project-choose" with one; title "Add
// example projects"; it goes on past a project that fails.
SetupFlowModel::PendingInstall
exampleProjectsInstall(const std::vector<std::string>& templates,
                       const std::optional<std::string>& destination);

} // namespace qrvn
