#pragma once
// Copies a starter project (a folder tree among the application's resources) into a folder of
// the user's without ever overwriting anything: the tree is copied into a hidden sibling
// folder, which is then moved into place in one step, so the destination either does not
// exist or holds the whole project. Also tells, in plain words, why a folder the user picks
// can't take the projects, and why a copy was refused.

#include "services/FileSystemOperating.h"

#include <exception>
#include <filesystem>
#include <functional>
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
        // Permissions refused the copy, and a copy with administrator rights may succeed: the
        // destination lies outside the protected folders, whose switches refuse root as well.
        bool retryWithRights = false;
        bool operator==(const Result&) const = default;
    };

    // Runs a program as root, its arguments as they are (no shell); gives the exit status, or
    // -1 when it could not start or the password was not given.
    using CommandAsRoot = std::function<int(const std::vector<std::string>& command)>;

    std::shared_ptr<FileSystemOperating> fs;

    // Copies the template's folder to `destination`, which must not exist (anything there,
    // even a file or a dangling link, is left as it is and counts as success). Never throws.
    Result createProject(const std::filesystem::path& templateFolder,
                         const std::filesystem::path& destination) const;

    // The same copy with administrator rights, after permissions refused it; only inside the
    // home folder. The user copies the tree by copyTree's rules, under the folders missing
    // above the destination, into a fresh folder of the private temporary folder; then root
    // runs `rootCopyScript` once, with the paths as its arguments, and places that copy as
    // one new entry of the deepest existing folder above the destination (docs/ARCHITECTURE.md,
    // "Starter projects"). Never throws; what was staged or left partial is removed.
    Result createProjectWithRights(const std::filesystem::path& templateFolder,
                                   const std::filesystem::path& destination,
                                   const CommandAsRoot& asRoot) const;

    // What root runs, as "/bin/sh -c <this> qrvn-root-copy FOLDER PARTIAL STAGED UID NAME...":
    // FOLDER the deepest existing folder above the destination (its path free of links),
    // PARTIAL the partial name made in it, STAGED the user's copy, UID its owner, and the
    // names from FOLDER down to the destination. A fixed text: nothing from outside is ever
    // part of it. Its status is 0 only when the copy is in place.
    static const char* const rootCopyScript;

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

    // The protected folder that holds the destination, or none.
    const ProtectedFolder* protectedFolderOf(const std::filesystem::path& destination) const;

private:
    // Where root places the copy: the deepest existing folder above the destination and the
    // names from there down to it (the missing folders, then the destination's own).
    struct RootCopyPlan {
        std::filesystem::path folder;
        std::vector<std::string> names;
    };
    // Nothing when the destination lies outside the home folder, or a link or a file stands
    // where a folder above it belongs.
    std::optional<RootCopyPlan> rootCopyPlan(const std::filesystem::path& target) const;
    // The result when nothing is to be copied: the template missing, or something already at
    // the destination (or an error finding out).
    std::optional<Result> copyNotNeeded(const std::filesystem::path& templateFolder,
                                        const std::filesystem::path& target) const;
    // The one line of a failed copy, and whether administrator rights may help.
    Result failure(const std::filesystem::path& target, const std::exception& error) const;
};

} // namespace qrvn
