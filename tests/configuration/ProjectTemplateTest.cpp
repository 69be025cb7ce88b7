/*
 * Checks how project templates map to folder names, to the places such a folder may be, and to raw
 * string values. A table with one row per template runs the folder mapping in both directions, and
 * the later tests add an older name and the spellings that must not match.
 */
#include "configuration/ProjectTemplate.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using T = ProjectTemplate;
using Paths = std::vector<std::filesystem::path>;

// Candidates are compared as ordered lists: Projects comes before Documents. The coding template
// has four because its older folder name follows the current one under each parent.
TEST(ProjectTemplate, FolderNamesAndCandidateFolders) {
    const std::filesystem::path home = "/Users/someone";
    struct Case {
        T projectTemplate;
        std::string folder;
        Paths candidates;
    } cases[] = {
        {T::simple,
         "AI-Simple-Project",
         {"/Users/someone/Projects/AI-Simple-Project",
          "/Users/someone/Documents/AI-Simple-Project"}},
        {T::coding,
         "AI-Coding-Lite",
         {"/Users/someone/Projects/AI-Coding-Lite", "/Users/someone/Projects/AI-Coding-Project",
          "/Users/someone/Documents/AI-Coding-Lite", "/Users/someone/Documents/AI-Coding-Project"}},
        {T::complete,
         "AI-Coding-Complete",
         {"/Users/someone/Projects/AI-Coding-Complete",
          "/Users/someone/Documents/AI-Coding-Complete"}},
        {T::knowledgebase,
         "AI-Knowledgebase",
         {"/Users/someone/Projects/AI-Knowledgebase", "/Users/someone/Documents/AI-Knowledgebase"}},
        {T::python,
         "Python-Example-Project",
         {"/Users/someone/Projects/Python-Example-Project",
          "/Users/someone/Documents/Python-Example-Project"}},
        {T::jupyter,
         "Jupyter-Notebooks",
         {"/Users/someone/Projects/Jupyter-Notebooks",
          "/Users/someone/Documents/Jupyter-Notebooks"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folderName(c.projectTemplate), c.folder);
        EXPECT_EQ(candidateFolders(c.projectTemplate, home), c.candidates) << c.folder;
        // Reading the name back must give the same template, so no two rows can share a folder
        // name.
        EXPECT_EQ(projectTemplateFromFolderName(c.folder), c.projectTemplate);
    }
}

TEST(ProjectTemplate, RecognisesOlderNamesButOnlyExactOnes) {
    // The older name is read as coding although folderName gives AI-Coding-Lite, so two names lead
    // to one template. A change of case, a trailing slash or an empty string gives no template.
    EXPECT_EQ(projectTemplateFromFolderName("AI-Coding-Project"), T::coding);
    EXPECT_EQ(projectTemplateFromFolderName("ai-coding-lite"), std::nullopt);
    EXPECT_EQ(projectTemplateFromFolderName("AI-Coding-Lite/"), std::nullopt);
    EXPECT_EQ(projectTemplateFromFolderName(""), std::nullopt);
}

TEST(ProjectTemplate, RawValues) {
    EXPECT_EQ(fromRawValue<T>("knowledgebase"), T::knowledgebase);
    EXPECT_EQ(fromRawValue<T>("Simple"), std::nullopt);
    // The size is asserted first because front and back are undefined on an empty list. A new
    // template breaks this count, but a missing row in the folder table would go unnoticed, so add
    // both together.
    ASSERT_EQ(allProjectTemplates().size(), 6u);
    EXPECT_EQ(allProjectTemplates().front(), T::simple);
    EXPECT_EQ(allProjectTemplates().back(), T::jupyter);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
