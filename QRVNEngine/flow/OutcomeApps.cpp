/*
 * Lists the installed editors that the outcome screen can name or open, and finds a README to
 * start from. Fixed tables pair each editor with its bundles and a test on the system profile; the
 * row and line functions walk those tables in order and keep the entries whose test passes. The
 * profile decides whether an editor appears, while the file system is used to choose among bundle
 * names and to find the README. Without a profile the lists are empty.
 */
#include "flow/OutcomeApps.h"

#include "probing/DownloadableApp.h"

#include <algorithm>
#include <filesystem>

namespace qrvn {

namespace {

OutcomeApps::Editor editor(std::string name, std::vector<std::string> bundles,
                           std::function<bool(const SystemProfile&)> isInstalled) {
    // The name is copied, not moved, because the next two initialisers still read it.
    return {.name = name,
            .installedLine = name + " installed",
            .openLabel = "Open " + name,
            .bundles = std::move(bundles),
            .isInstalled = std::move(isInstalled),
            .opensStartHere = false};
}

// Rows and lines for notes editors both come through here, so they agree on which editors appear
// and in what order, with Pellum first. The pointers refer to function-local statics, so they stay
// valid after the return.
std::vector<const OutcomeApps::Editor*> keptNotesEditors(const SystemProfile& profile,
                                                         bool includePellum) {
    std::vector<const OutcomeApps::Editor*> kept;
    if (includePellum && OutcomeApps::pellumEditor().isInstalled(profile))
        kept.push_back(&OutcomeApps::pellumEditor());
    for (const auto& each : OutcomeApps::notesEditorTable())
        if (each.isInstalled(profile))
            kept.push_back(&each);
    return kept;
}

} // namespace

const std::vector<OutcomeApps::Editor>& OutcomeApps::codeEditorTable() {
    // Built on the first call and then shared. The order here is the order of the rows and lines,
    // and each entry needs at least one bundle because codeEditors calls front() on the list.
    static const std::vector<Editor> table{
        editor("Zed", {"Zed.app"}, [](const SystemProfile& p) { return p.aiTooling.zed; }),
        editor("Cursor", {"Cursor.app"}, [](const SystemProfile& p) { return p.aiTooling.cursor; }),
        editor("Devin Desktop", {"Devin.app", "Windsurf.app"},
               [](const SystemProfile& p) { return p.aiTooling.devin; }),
        editor("VS Code", {"Visual Studio Code.app"},
               [](const SystemProfile& p) { return p.aiTooling.vsCode; }),
    };
    return table;
}

const std::vector<OutcomeApps::Editor>& OutcomeApps::notesEditorTable() {
    // notesEditors takes the first bundle of each entry, so the list must not be empty.
    static const std::vector<Editor> table{
        editor("Obsidian", {"Obsidian.app"},
               [](const SystemProfile& p) { return p.markdownEditors.obsidian; }),
        editor("Tolaria", {"Tolaria.app"},
               [](const SystemProfile& p) { return p.markdownEditors.tolaria; }),
    };
    return table;
}

const OutcomeApps::Editor& OutcomeApps::pellumEditor() {
    // The lambda runs once and lets opensStartHere be set before the object becomes const.
    static const Editor pellum = [] {
        auto made = editor("Pellum", {DownloadableApp::pellum().bundleName},
                           [](const SystemProfile& p) { return p.markdownEditors.pellum; });
        made.opensStartHere = true;
        return made;
    }();
    return pellum;
}

SpineRenderPolicy::OpenableApp OutcomeApps::homebrewAppRow() {
    return {.label = "Open RoruVO",
            .appName = "Homebrew.app",
            .opensStartHere = false,
            .opensFile = std::nullopt};
}

std::vector<SpineRenderPolicy::OpenableApp>
OutcomeApps::codeEditors(const std::optional<SystemProfile>& profile,
                         const FileSystemOperating& fs) {
    std::vector<SpineRenderPolicy::OpenableApp> rows;
    if (!profile)
        return rows;
    for (const auto& each : codeEditorTable()) {
        if (!each.isInstalled(*profile))
            continue;
        // The first listed bundle is the fallback when none is found on disk. For Devin Desktop
        // with just Windsurf.app present the loop picks Windsurf.app; with neither present the row
        // keeps Devin.app.
        std::string appName = each.bundles.front();
        for (const auto& bundle : each.bundles)
            if (isAppBundlePresent(bundle, fs)) {
                // The search stops at the first match, so list order decides when several bundles
                // are present.
                appName = bundle;
                break;
            }
        rows.push_back({.label = each.openLabel,
                        .appName = appName,
                        .opensStartHere = false,
                        .opensFile = std::nullopt});
    }
    // This row follows the table's editors and has no counterpart in codeEditorLines.
    if (profile->homebrewApp)
        rows.push_back(homebrewAppRow());
    return rows;
}

std::vector<SpineRenderPolicy::OpenableApp>
OutcomeApps::notesEditors(const std::optional<SystemProfile>& profile, bool includePellum) {
    std::vector<SpineRenderPolicy::OpenableApp> rows;
    if (!profile)
        return rows;
    // Unlike codeEditors, this does not look on disk and names the first bundle directly.
    for (const auto* each : keptNotesEditors(*profile, includePellum))
        rows.push_back({.label = each->openLabel,
                        .appName = each->bundles.front(),
                        .opensStartHere = each->opensStartHere,
                        .opensFile = std::nullopt});
    return rows;
}

std::vector<std::string> OutcomeApps::codeEditorLines(const std::optional<SystemProfile>& profile) {
    std::vector<std::string> lines;
    if (!profile)
        return lines;
    for (const auto& each : codeEditorTable())
        if (each.isInstalled(*profile))
            lines.push_back(each.installedLine);
    return lines;
}

std::vector<std::string> OutcomeApps::notesEditorLines(const std::optional<SystemProfile>& profile,
                                                       bool includePellum) {
    std::vector<std::string> lines;
    if (!profile)
        return lines;
    for (const auto* each : keptNotesEditors(*profile, includePellum))
        lines.push_back(each->installedLine);
    return lines;
}

bool OutcomeApps::isAppBundlePresent(const std::string& bundle, const FileSystemOperating& fs) {
    // The shared folder is tried first, then the Applications folder in the user's home.
    if (fs.fileExists("/Applications/" + bundle))
        return true;
    return fs.fileExists((fs.homeDirectory() / "Applications" / bundle).string());
}

namespace {

// The folder without the slashes that end it, so that its filename is its last non-empty path
// component ("/" stays as it is).
std::filesystem::path withoutTrailingSlashes(const std::string& folder) {
    // A path ending in a slash has an empty filename in std::filesystem, which would defeat the
    // name comparison below. "/tmp/Demo//" becomes "/tmp/Demo"; an empty text or one of slashes
    // alone has no other character and is returned unchanged.
    const auto end = folder.find_last_not_of('/');
    return end == std::string::npos ? std::filesystem::path(folder)
                                    : std::filesystem::path(folder.substr(0, end + 1));
}

} // namespace

std::optional<std::string> startHereReadme(const std::vector<std::string>& folders,
                                           const FileSystemOperating& fs) {
    // Sized up front because transform writes into existing elements.
    std::vector<std::filesystem::path> ordered(folders.size());
    std::transform(folders.begin(), folders.end(), ordered.begin(), withoutTrailingSlashes);
    // Moves folders with this exact name to the front and keeps the given order within both
    // groups: A, AI-Simple-Project, B becomes AI-Simple-Project, A, B.
    std::stable_partition(ordered.begin(), ordered.end(), [](const std::filesystem::path& folder) {
        return folder.filename() == "AI-Simple-Project";
    });
    for (const auto& folder : ordered) {
        const auto readme = (folder / "README.md").string();
        // The first folder that has a README wins, so a preferred folder without one gives way to
        // the next.
        if (fs.fileExists(readme))
            return readme;
    }
    return std::nullopt;
}

} // namespace qrvn
