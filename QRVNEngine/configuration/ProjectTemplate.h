#pragma once
// The starter projects the application can copy, the folder each is created in, and where an
// existing copy may be found.

#include "support/RawValue.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qrvn {

enum class ProjectTemplate { simple, coding, complete, knowledgebase, python, jupyter };

template <> struct RawValues<ProjectTemplate> {
    using E = ProjectTemplate;
    static constexpr std::array<std::pair<E, std::string_view>, 6> table{{
        {E::simple, "simple"},
        {E::coding, "coding"},
        {E::complete, "complete"},
        {E::knowledgebase, "knowledgebase"},
        {E::python, "python"},
        {E::jupyter, "jupyter"},
    }};
};

// Every template, in case order.
const std::array<ProjectTemplate, 6>& allProjectTemplates();

// The name of the project's folder inside the folder it is copied into.
std::string_view folderName(ProjectTemplate projectTemplate);
// Names under which earlier versions created the same project: recognised, never created.
std::vector<std::string_view> olderFolderNames(ProjectTemplate projectTemplate);

// Every place where a copy may already be: under home/Projects, then home/Documents, the folder
// name first, then each older name. Touches nothing on disk.
std::vector<std::filesystem::path> candidateFolders(ProjectTemplate projectTemplate,
                                                    const std::filesystem::path& home);

// The template whose folder name (or older folder name) is exactly `name`.
std::optional<ProjectTemplate> projectTemplateFromFolderName(std::string_view name);

// The resource subfolder that holds the templates' trees.
inline constexpr std::string_view exampleProjectsResourceFolder = "example-projects";

// The template's tree among the resources the program ships with it ("example-projects", then
// the folder name), or nothing when that folder is missing.
std::optional<std::filesystem::path> projectTemplateResourceURL(ProjectTemplate projectTemplate);

} // namespace qrvn
