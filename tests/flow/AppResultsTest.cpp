/*
 * Checks how a name is put into a text format, and how a list of template identifiers becomes a
 * single install with a remedy for each template it knows.
 */
#include "flow/AppResults.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// The inserted name is not searched again: "Open %@" filled with a name that itself holds "%@"
// keeps that one as it is. An empty name just removes the placeholder, so "50%@" gives "50".
TEST(AppResultsTest, NameFormatsAreFilledByPlainSubstitution) {
    struct Case {
        const char* format;
        const char* name;
        const char* filled;
    } cases[] = {
        {"%@ was not installed.", "Obsidian", "Obsidian was not installed."},
        {"Open %@", "VS Code", "Open VS Code"},
        {"Open %@", "100%s %d %@ %n", "Open 100%s %d %@ %n"}, // printf sequences stay text
        {"%@ and %@", "A", "A and A"},
        {"No placeholder", "A", "No placeholder"},
        {"50%@", "", "50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fillNameFormat(c.format, c.name), c.filled) << c.format << " / " << c.name;
}

TEST(AppResultsTest, ProjectInstallsCarryOneProjectPerTemplateInOrder) {
    struct Case {
        const char* name;
        std::optional<std::string> destination;
        const char* id;
    } cases[] = {
        {"into Projects", std::nullopt, "project"},
        {"into a chosen folder", "/Users/tester/Work", "project-choose"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "unknown" matches no template and is skipped, so three identifiers give two remedies,
        // simple before python. The destination goes into both remedies and also decides the
        // install's id: "project" without one, "project-choose" with one.
        const auto install = exampleProjectsInstall({"simple", "unknown", "python"}, c.destination);
        EXPECT_EQ(install.id, c.id);
        EXPECT_EQ(install.title, "Add example projects");
        EXPECT_TRUE(install.continuesPastFailure);
        EXPECT_TRUE(install.notices.empty());
        EXPECT_EQ(install.remediations,
                  (std::vector<SetupRemediation>{
                      SetupRemediation::createProject(ProjectTemplate::simple, c.destination),
                      SetupRemediation::createProject(ProjectTemplate::python, c.destination)}));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
