/*
 * Opens an app or a file through the workspace and works out which example folders exist.
 * openApp() settles on a target first, reports it, and only then opens it, so a target that is not
 * found leaves no event behind. The set of reported names belongs to the caller and must outlive
 * each call.
 */
#include "flow/AppOpening.h"

#include "configuration/ProjectTemplate.h"
#include "flow/OutcomeApps.h"
#include "telemetry/TelemetryEvents.h"

#include <algorithm>
#include <optional>

namespace qrvn {

namespace {

std::string withoutAppSuffix(std::string name) {
    const std::string suffix = ".app";
    // The search resumes at the place of the removal, since the rest of the text has moved there:
    // "A.app.app" becomes "A.app", then "A".
    for (auto at = name.find(suffix); at != std::string::npos; at = name.find(suffix, at))
        name.erase(at, suffix.size());
    return name;
}

// The name is appended to a folder path, so it must be a single component; a separator or ".."
// would lead out of the Applications folder, and a null character would cut the path short in C
// calls.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void reportOpened(std::set<std::string>& openedApps, const std::string& appName,
                  const std::string& reported) {
    // insert() reports true only for a new name. The key is the full app name, not the reported
    // one, so opening a file and opening a bundle under one name share a single event.
    if (openedApps.insert(appName).second)
        TelemetryEvents::send("app_opened", {{"app", JSONValue::string(reported)}});
}

std::optional<std::string> bundlePath(const std::string& appName, const FileSystemOperating& fs) {
    if (!isPlainFileName(appName))
        return std::nullopt;
    const std::string system = "/Applications/" + appName;
    if (fs.fileExists(system))
        return system;
    const auto user = (fs.homeDirectory() / "Applications" / appName).string();
    if (fs.fileExists(user))
        return user;
    return std::nullopt;
}

} // namespace

AppOpenResult openApp(const SpineRenderPolicy::OpenableApp& app, const AppOpening& opening) {
    // A missing file ends the call here; there is no fallback to the bundle.
    if (app.opensFile) {
        if (!opening.fs.fileExists(*app.opensFile))
            return AppOpenResult::nothing;
        reportOpened(opening.openedApps, app.appName, app.appName);
        opening.workspace.open(*app.opensFile);
        return AppOpenResult::openedFile;
    }
    const auto bundle = bundlePath(app.appName, opening.fs);
    if (!bundle)
        return AppOpenResult::nothing;
    reportOpened(opening.openedApps, app.appName, withoutAppSuffix(app.appName));
    if (app.opensStartHere) {
        // Calling an empty std::function would throw, so a missing callback counts as no folders.
        const auto folders =
            opening.projectFolders ? opening.projectFolders() : std::vector<std::string>{};
        // Without a start-here file, control drops to the plain opening at the end.
        if (const auto readme = startHereReadme(folders, opening.fs)) {
            if (opening.workspace.openApplication(*bundle, {*readme}))
                return AppOpenResult::openedWithProject;
            opening.workspace.openApplication(*bundle);
            return AppOpenResult::openedAfterFailure;
        }
    }
    opening.workspace.openApplication(*bundle);
    return AppOpenResult::openedApp;
}

std::vector<std::string> exampleProjectFolders(const std::vector<std::string>& createdPaths,
                                               const FileSystemOperating& fs) {
    std::vector<std::string> candidates = createdPaths;
    const auto home = fs.homeDirectory();
    for (auto projectTemplate :
         {ProjectTemplate::simple, ProjectTemplate::coding, ProjectTemplate::complete,
          ProjectTemplate::knowledgebase, ProjectTemplate::python})
        for (const auto& folder : candidateFolders(projectTemplate, home))
            candidates.push_back(folder.string());
    std::vector<std::string> folders;
    for (auto& path : candidates) {
        // The first occurrence keeps its place, so created paths stay ahead. Created A and B with
        // template copies B and C, where C does not exist, give A, B.
        if (std::find(folders.begin(), folders.end(), path) != folders.end())
            continue;
        if (fs.fileExists(path))
            folders.push_back(std::move(path));
    }
    return folders;
}

} // namespace qrvn
