#pragma once
// Opening an app for the workflow screens: the one action behind the chosen-apps summary's open
// buttons, the outcome screen's app buttons and its in-text app links. It reports "app_opened"
// at most once per app name (the names already reported live in the caller's set) and opens
// through the workspace, never a shell. Also the example-project folders of this run and of
// earlier ones, which the start-here file is looked for in.

#include "model/SpineRenderPolicy.h"
#include "services/FileSystemOperating.h"
#include "services/Workspace.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qrvn {

// What `openApp` did.
enum class AppOpenResult {
    nothing,           // no bundle (or file) found, or a name that is not a plain file name
    openedFile,        // the entry's file, with the system's choice of app
    openedApp,         // the bundle alone
    openedWithProject, // the bundle with the start-here file
    openedAfterFailure // opening the start-here file failed; the bundle alone instead
};

struct AppOpening {
    const FileSystemOperating& fs;
    Workspace& workspace;
    std::set<std::string>& openedApps; // names already reported as opened
    // The folders the start-here file is looked for in; asked only for apps that open it.
    std::function<std::vector<std::string>()> projectFolders;
};

// An entry with `opensFile` opens that file when it exists. Otherwise the bundle is
// "/Applications/<appName>", else "<home>/Applications/<appName>", else nothing happens. The
// event goes out before opening: "app" is the file name on the file branch and the name with
// every ".app" removed on the bundle branch. A bundle name that is empty, ".", ".." or holds a
// "/" opens nothing.
AppOpenResult openApp(const SpineRenderPolicy::OpenableApp& app, const AppOpening& opening);

// `createdPaths` first, then the existing copies of the templates simple, coding, complete,
// knowledgebase and python under the home folder (jupyter's are left out); each path once,
// only those that exist.
std::vector<std::string> exampleProjectFolders(const std::vector<std::string>& createdPaths,
                                               const FileSystemOperating& fs);

} // namespace qrvn
