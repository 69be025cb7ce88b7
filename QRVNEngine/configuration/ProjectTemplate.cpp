/*
 * Maps each starter project to its folder names, to the places where a copy may be, and to its
 * tree among the shipped resources. folderName and olderFolderNames hold the names; the path and
 * lookup functions are built on them, so a name changed there changes everywhere at once.
 */
#include "configuration/ProjectTemplate.h"

#include "services/ApplicationResources.h"

namespace qrvn {

const std::array<ProjectTemplate, 6>& allProjectTemplates() {
    static const std::array<ProjectTemplate, 6> all{
        ProjectTemplate::simple,        ProjectTemplate::coding, ProjectTemplate::complete,
        ProjectTemplate::knowledgebase, ProjectTemplate::python, ProjectTemplate::jupyter,
    };
    return all;
}

std::string_view folderName(ProjectTemplate projectTemplate) {
    // Without a default label the compiler can warn when a new template has no name here. The
    // empty return after the switch is reached only by a value outside the enum.
    switch (projectTemplate) {
    case ProjectTemplate::simple:
        return "AI-Simple-Project";
    case ProjectTemplate::coding:
        return "AI-Coding-Lite";
    case ProjectTemplate::complete:
        return "AI-Coding-Complete";
    case ProjectTemplate::knowledgebase:
        return "AI-Knowledgebase";
    case ProjectTemplate::python:
        return "Python-Example-Project";
    case ProjectTemplate::jupyter:
        return "Jupyter-Notebooks";
    }
    return {};
}

std::vector<std::string_view> olderFolderNames(ProjectTemplate projectTemplate) {
    // The views refer to string literals, so they stay valid after the returned vector is gone.
    if (projectTemplate == ProjectTemplate::coding)
        return {"AI-Coding-Project"};
    return {};
}

std::vector<std::filesystem::path> candidateFolders(ProjectTemplate projectTemplate,
                                                    const std::filesystem::path& home) {
    std::vector<std::filesystem::path> folders;
    for (const char* root : {"Projects", "Documents"}) {
        // For coding this gives Projects/AI-Coding-Lite, Projects/AI-Coding-Project, then the same
        // two under Documents; a template without older names gives two paths.
        folders.push_back(home / root / folderName(projectTemplate));
        for (auto older : olderFolderNames(projectTemplate))
            folders.push_back(home / root / older);
    }
    return folders;
}

std::optional<ProjectTemplate> projectTemplateFromFolderName(std::string_view name) {
    for (auto projectTemplate : allProjectTemplates()) {
        // The comparison is exact, case included: "ai-simple-project" matches nothing.
        if (folderName(projectTemplate) == name)
            return projectTemplate;
        for (auto older : olderFolderNames(projectTemplate))
            if (older == name)
                return projectTemplate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> projectTemplateResourceURL(ProjectTemplate projectTemplate) {
    return ApplicationResources::subfolder(exampleProjectsResourceFolder,
                                           folderName(projectTemplate));
}

} // namespace qrvn
