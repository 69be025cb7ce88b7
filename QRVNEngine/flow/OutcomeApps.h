#pragma once
// The apps the outcome lists: the code editors, the Markdown and notes apps and the Homebrew app
// that the machine profile shows, as rows with an open button for the outcome screen and as
// "installed" rows for the outcome audit; and the README that the starter project's
// Markdown editor opens first. Presence of bundles and READMEs is asked of a file system.

#include "model/SpineRenderPolicy.h"
#include "probing/SystemProfile.h"
#include "services/FileSystemOperating.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qrvn {

struct OutcomeApps {
    // The fixed description of an app the outcome can list.
    struct Editor {
        std::string name;
        std::string installedLine;        // the audit's row
        std::string openLabel;            // the open button's label
        std::vector<std::string> bundles; // app bundle names, the preferred first
        std::function<bool(const SystemProfile&)> isInstalled;
        bool opensStartHere = false; // opening it opens the start-here README with it
    };

    // Zed, Cursor, Devin Desktop (or its earlier Windsurf bundle), VS Code.
    static const std::vector<Editor>& codeEditorTable();
    // Obsidian, Tolaria.
    static const std::vector<Editor>& notesEditorTable();
    // The maker's Markdown editor, which opens the start-here README.
    static const Editor& pellumEditor();
    // "Open RoruVO", the Homebrew app.
    static SpineRenderPolicy::OpenableApp homebrewAppRow();

    // Every function that takes a profile returns nothing without one.

    // The code editors the profile shows, each opening the first of its bundles present in
    // either Applications folder (else its first bundle); then the Homebrew app when shown.
    static std::vector<SpineRenderPolicy::OpenableApp>
    codeEditors(const std::optional<SystemProfile>& profile, const FileSystemOperating& fs);
    // The notes apps the profile shows, the maker's editor first when included.
    static std::vector<SpineRenderPolicy::OpenableApp>
    notesEditors(const std::optional<SystemProfile>& profile, bool includePellum);
    // The audit's rows of the same apps; no Homebrew app row.
    static std::vector<std::string> codeEditorLines(const std::optional<SystemProfile>& profile);
    static std::vector<std::string> notesEditorLines(const std::optional<SystemProfile>& profile,
                                                     bool includePellum);

    // "/Applications/<bundle>" exists, else "<home>/Applications/<bundle>".
    static bool isAppBundlePresent(const std::string& bundle, const FileSystemOperating& fs);
};

// The first "README.md" that exists among the folders, "AI-Simple-Project" folders tried
// before the others (each group in the given order); none when no folder has one.
std::optional<std::string> startHereReadme(const std::vector<std::string>& folders,
                                           const FileSystemOperating& fs);

} // namespace qrvn
