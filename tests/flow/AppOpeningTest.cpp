/*
 * Runs `openApp` against an in-memory disk and a workspace that writes down each request as a line
 * of text, then compares the result, the requests and the app names reported as "app_opened". An
 * `Opener` holds all that one run needs, and passes the same `opened` set to each call made
 * through it. The last test checks the list of example folders, which is also where the table's
 * cases get the place of their start-here file.
 */
#include "flow/AppOpening.h"

#include "fakes/InMemoryFileSystem.h"
#include "fakes/TelemetryRecorder.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using OpenableApp = SpineRenderPolicy::OpenableApp;

// Records requests; opening an app with files fails when `filesFail` is set.
class ScriptedWorkspace final : public Workspace {
public:
    bool filesFail = false;
    std::vector<std::string> requests;

    bool open(const std::string& path) override {
        requests.push_back("open " + path);
        return true;
    }
    bool openApplication(const std::string& appPath,
                         const std::vector<std::string>& files = {}) override {
        std::string line = "open -a " + appPath;
        for (const auto& file : files)
            line += " " + file;
        // Recorded before the outcome is decided, so a refused request shows up in the list too,
        // followed by the one made without files.
        requests.push_back(line);
        // Without files the request succeeds even when `filesFail` is set, which lets a case see
        // the second attempt work after the first was refused.
        return files.empty() || !filesFail;
    }
    bool reveal(const std::string& path) override {
        requests.push_back("open -R " + path);
        return true;
    }
};

struct Opener {
    test::TelemetryRecorder telemetry;
    test::InMemoryFileSystem fs;
    ScriptedWorkspace workspace;
    std::set<std::string> opened;
    std::vector<std::string> folders;

    AppOpenResult open(const OpenableApp& app) {
        // The folders go in as a callback that reads `folders` when it is called, so a test may
        // fill the list after building the `Opener`, as long as it does so before `open`.
        return openApp(app, {fs, workspace, opened, [this] { return folders; }});
    }
    std::vector<std::string> reportedApps() {
        std::vector<std::string> apps;
        // Events of other names are skipped. `std::get` throws when `app` is not a string, so a
        // badly typed event fails the test instead of being left out.
        for (const auto& event : telemetry.events())
            if (event.name == "app_opened")
                apps.push_back(std::get<JSONValue::String>(event.data.at("app").value).value);
        return apps;
    }
};

// The label copies `name` before `appName` moves it away; this holds because braced initialisers
// are evaluated in the order written, so the two must not change places.
OpenableApp bundle(std::string name, bool startHere = false) {
    return {.label = name,
            .appName = std::move(name),
            .opensStartHere = startHere,
            .opensFile = std::nullopt};
}

// Each case lists what lies on the disk and expects the exact requests. With "Zed.app" in both
// folders the request names /Applications, so that folder wins over the home folder's. A name with
// ".." opens nothing although a file exists at the path it leads to. An entry with a file of its
// own opens that file without asking for the app, and when the file is gone it does not fall back
// to the app.
TEST(AppOpeningTest, FindsTheBundleInEitherApplicationsFolderOrOpensNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> onDisk;
        OpenableApp app;
        bool workspaceFilesFail;
        AppOpenResult result;
        std::vector<std::string> requests;
        std::vector<std::string> reported;
    } cases[] = {
        {"in the system folder",
         {"/Applications/Zed.app", "/Users/tester/Applications/Zed.app"},
         bundle("Zed.app"),
         false,
         AppOpenResult::openedApp,
         {"open -a /Applications/Zed.app"},
         {"Zed"}},
        {"only in the home folder's",
         {"/Users/tester/Applications/Zed.app"},
         bundle("Zed.app"),
         false,
         AppOpenResult::openedApp,
         {"open -a /Users/tester/Applications/Zed.app"},
         {"Zed"}},
        {"in neither", {}, bundle("Zed.app"), false, AppOpenResult::nothing, {}, {}},
        {"a name that climbs out of the folder",
         {"/Zed.app", "/Applications/../Zed.app"},
         bundle("../Zed.app"),
         false,
         AppOpenResult::nothing,
         {},
         {}},
        {"every .app removed from the reported name",
         {"/Applications/My.app.app"},
         bundle("My.app.app"),
         false,
         AppOpenResult::openedApp,
         {"open -a /Applications/My.app.app"},
         {"My"}},
        {"with the start-here file",
         {"/Applications/Pellum.app", "/Users/tester/Projects/AI-Simple-Project/README.md"},
         bundle("Pellum.app", true),
         false,
         AppOpenResult::openedWithProject,
         {"open -a /Applications/Pellum.app /Users/tester/Projects/AI-Simple-Project/README.md"},
         {"Pellum"}},
        {"start-here file refused: the app alone",
         {"/Applications/Pellum.app", "/Users/tester/Projects/AI-Simple-Project/README.md"},
         bundle("Pellum.app", true),
         true,
         AppOpenResult::openedAfterFailure,
         {"open -a /Applications/Pellum.app "
          "/Users/tester/Projects/AI-Simple-Project/README.md",
          "open -a /Applications/Pellum.app"},
         {"Pellum"}},
        {"no start-here file: the app alone",
         {"/Applications/Pellum.app"},
         bundle("Pellum.app", true),
         false,
         AppOpenResult::openedApp,
         {"open -a /Applications/Pellum.app"},
         {"Pellum"}},
        {"a file entry keeps .app in its name",
         {"/Users/tester/notes.md"},
         {.label = "Notes",
          .appName = "Notes.app",
          .opensStartHere = false,
          .opensFile = "/Users/tester/notes.md"},
         false,
         AppOpenResult::openedFile,
         {"open /Users/tester/notes.md"},
         {"Notes.app"}},
        {"a file entry whose file is gone",
         {"/Applications/Notes.app"},
         {.label = "Notes",
          .appName = "Notes.app",
          .opensStartHere = false,
          .opensFile = "/Users/tester/notes.md"},
         false,
         AppOpenResult::nothing,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Names are reported once, and "Zed" is expected in two cases, so each case needs its own
        // `Opener`; with a shared one the second case would add no report.
        Opener opener;
        for (const auto& path : c.onDisk)
            opener.fs.addFile(path);
        // Must follow the loop that fills the disk, since folders that do not exist are left out.
        // With only /Applications/Pellum.app there, the list is empty and the app opens alone.
        opener.folders = exampleProjectFolders({}, opener.fs);
        opener.workspace.filesFail = c.workspaceFilesFail;
        EXPECT_EQ(opener.open(c.app), c.result);
        EXPECT_EQ(opener.workspace.requests, c.requests);
        EXPECT_EQ(opener.reportedApps(), c.reported);
    }
}

// Three openings make three requests but one event. The third entry has another label and the same
// `appName`, which shows that the label does not make it a new app for the report.
TEST(AppOpeningTest, ReportsEachNameOnceWhicheverEntryOpenedIt) {
    Opener opener;
    opener.fs.addFile("/Applications/Zed.app");
    opener.open(bundle("Zed.app"));
    opener.open(bundle("Zed.app"));
    opener.open(
        {.label = "Open Zed", .appName = "Zed.app", .opensStartHere = false, .opensFile = {}});
    EXPECT_EQ(opener.workspace.requests.size(), 3u);
    EXPECT_EQ(opener.reportedApps(), std::vector<std::string>{"Zed"});
}

// Of the created paths, "Gone" is not on the disk and drops out, while "Mine" stays although it is
// no template's folder. AI-Simple-Project is both created and found under Projects, yet is listed
// once, at its created place. The folders found on the disk follow, Projects before Documents;
// Jupyter-Notebooks is not among the names looked for.
TEST(AppOpeningTest, ExampleFoldersPutCreatedPathsFirstAndKeepOnlyExistingOnes) {
    test::InMemoryFileSystem fs;
    fs.addDirectory("/Users/tester/Documents/Python-Example-Project");
    fs.addDirectory("/Users/tester/Projects/AI-Simple-Project");
    fs.addDirectory("/Users/tester/Projects/AI-Coding-Project"); // an older name of a template
    fs.addDirectory("/Users/tester/Projects/Jupyter-Notebooks");
    fs.addDirectory("/Users/tester/Work/Mine");
    const std::vector<std::string> created{"/Users/tester/Work/Mine",
                                           "/Users/tester/Projects/AI-Simple-Project",
                                           "/Users/tester/Work/Gone"};
    EXPECT_EQ(exampleProjectFolders(created, fs),
              (std::vector<std::string>{"/Users/tester/Work/Mine",
                                        "/Users/tester/Projects/AI-Simple-Project",
                                        "/Users/tester/Projects/AI-Coding-Project",
                                        "/Users/tester/Documents/Python-Example-Project"}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
