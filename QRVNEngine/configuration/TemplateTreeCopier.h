#pragma once
// Copies a starter project (a folder tree among the application's resources) into a folder of
// the user's without ever overwriting anything: the tree is copied into a hidden sibling
// folder, which is then moved into place in one step, so the destination either does not
// exist or holds the whole project. Also tells, in plain words, why a folder the user picks
// can't take the projects, and why a copy was refused.

#include "services/FileSystemOperating.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

// A home folder that macOS guards with a switch under Privacy & Security → Files & Folders.
struct ProtectedFolder {
    std::string_view folder;     // the folder's name in the home folder
    std::string_view switchName; // the name of its switch
};

// "Documents", "Desktop", "Downloads", in that order.
const std::vector<ProtectedFolder>& protectedFolders();

struct TemplateTreeCopier {
    // What createProject reports: exactly one line, and whether the project is in place.
    struct Result {
        std::vector<std::string> lines;
        bool success = false;
        bool operator==(const Result&) const = default;
    };

    std::shared_ptr<FileSystemOperating> fs;

    // Copies the template's folder to `destination`, which must not exist (anything there,
    // even a file or a dangling link, is left as it is and counts as success). Never throws.
    Result createProject(const std::filesystem::path& templateFolder,
                         const std::filesystem::path& destination) const;

    // Why the projects can't go into the folder at `path` (outside the home folder, or not
    // writable for this process), or nothing when they can. Never throws.
    std::optional<std::string> destinationProblem(const std::string& path) const;

    // Copies the tree of `source` into the existing folder `destination`: an entry named
    // "dot.<rest>" arrives as ".<rest>"; a file whose copied name ends with ".command" gets
    // mode 0755; links and special files are skipped (FolderTreeCopy). Throws the first error.
    void copyTree(const std::filesystem::path& source,
                  const std::filesystem::path& destination) const;

    // The hidden sibling the copy is made in: ".<name>.partial-<8 lower-case hex digits>".
    std::filesystem::path partialFolder(const std::filesystem::path& destination) const;

    // Whether the error (or the error it carries) is a refused permission: EPERM or EACCES.
    static bool isPermissionError(const std::exception& error);

    // The refused-copy message: naming the privacy switch when the destination lies in a
    // protected folder, else pointing to another folder.
    std::string permissionMessage(const std::filesystem::path& destination) const;

    // "~/…" for the home folder and what lies in it, the full path otherwise.
    std::string displayPath(const std::filesystem::path& path) const;
};

} // namespace qrvn
