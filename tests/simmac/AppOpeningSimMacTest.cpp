// The open-app action over the live workspace in a simulated Mac: each request reaches the
// Mac's /usr/bin/open with the bundle's path and, for an app that opens the starter project,
// the project's start-here file as its own argument.

#include "SimMac.h"

#include "fakes/TelemetryRecorder.h"
#include "flow/AppOpening.h"
#include "services/LiveFileSystem.h"
#include "services/LiveProcessRunner.h"
#include "services/Workspace.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using test::homeFolder;

// Gives an empty string while `open` has not yet written its log, so the length taken before the
// requests is then 0.
std::string openLog() {
    return fs::exists("/var/simmac/open.log") ? test::readTextFile("/var/simmac/open.log") : "";
}

TEST(AppOpeningInSimulatedMac, InstalledAppsOpenByTheirBundlePathsThroughOpen) {
    test::TelemetryRecorder telemetry;
    fs::create_directories("/Applications/Zed.app/Contents");
    const auto home = homeFolder().string();
    // Pellum exists only in the home folder and Zed only in /Applications, so the two paths
    // expected in the log show that both places are searched.
    fs::create_directories(home + "/Applications/Pellum.app/Contents");
    fs::create_directories(home + "/Projects/AI-Simple-Project");
    test::writeTextFile(home + "/Projects/AI-Simple-Project/README.md", "# Start here\n");

    LiveFileSystem files;
    LiveWorkspace workspace(std::make_shared<LiveProcessRunner>());
    std::set<std::string> opened;
    // The lambda holds `files` by reference and the test reads `opened` after the calls, so both
    // must be declared before `opening` and outlive it.
    const AppOpening opening{files, workspace, opened,
                             [&files] { return exampleProjectFolders({}, files); }};
    // The log may already hold lines. Its earlier length is cut off below, so only this test's
    // requests are compared.
    const auto before = openLog();

    EXPECT_EQ(openApp({.label = "Zed",
                       .appName = "Zed.app",
                       .opensStartHere = false,
                       .opensFile = std::nullopt},
                      opening),
              AppOpenResult::openedApp);
    // The result is openedWithProject because the app asks for the start-here file and the README
    // written above exists.
    EXPECT_EQ(openApp({.label = "Pellum",
                       .appName = "Pellum.app",
                       .opensStartHere = true,
                       .opensFile = std::nullopt},
                      opening),
              AppOpenResult::openedWithProject);
    EXPECT_EQ(openApp({.label = "Missing",
                       .appName = "Missing.app",
                       .opensStartHere = false,
                       .opensFile = std::nullopt},
                      opening),
              AppOpenResult::nothing);

    // Three requests leave two lines, as the missing app never reaches `open`. Tabs separate the
    // arguments, which shows that the README's path is passed on its own and not joined to the
    // bundle's.
    EXPECT_EQ(openLog().substr(before.size()), "-a\t/Applications/Zed.app\n-a\t" + home +
                                                   "/Applications/Pellum.app\t" + home +
                                                   "/Projects/AI-Simple-Project/README.md\n");
    // Holds bundle names, not labels, and the app that could not be opened is not among them.
    EXPECT_EQ(opened, (std::set<std::string>{"Pellum.app", "Zed.app"}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
