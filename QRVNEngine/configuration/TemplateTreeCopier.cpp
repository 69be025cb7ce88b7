#include "configuration/TemplateTreeCopier.h"

#include "configuration/FolderTreeCopy.h"
#include "support/PlatformError.h"
#include "support/TemporaryFiles.h"
#include "support/Text.h"

#include <cerrno>
#include <system_error>

namespace qrvn {

namespace fs = std::filesystem;

namespace {

// The path without "." and ".." components or a trailing "/" (the root stays "/").
std::string standardized(const fs::path& path) {
    auto text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool isInside(const std::string& path, const std::string& folder) {
    return path == folder || hasPrefix(path, folder == "/" ? folder : folder + "/");
}

} // namespace

const std::vector<ProtectedFolder>& protectedFolders() {
    static const std::vector<ProtectedFolder> folders{
        {"Documents", "Documents"},
        {"Desktop", "Desktop"},
        {"Downloads", "Downloads"},
    };
    return folders;
}

std::string TemplateTreeCopier::displayPath(const fs::path& path) const {
    const auto home = standardized(fs->homeDirectory());
    const auto text = standardized(path);
    if (text == home)
        return "~";
    if (home != "/" && hasPrefix(text, home + "/"))
        return "~" + text.substr(home.size());
    return text;
}

fs::path TemplateTreeCopier::partialFolder(const fs::path& destination) const {
    const fs::path target(standardized(destination));
    const auto unique = lowercased(makeUUIDString().substr(0, 8));
    return target.parent_path() / ("." + target.filename().string() + ".partial-" + unique);
}

bool TemplateTreeCopier::isPermissionError(const std::exception& error) {
    int code = 0;
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error))
        code = platform->code();
    else if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        if (system->code().category() == std::generic_category() ||
            system->code().category() == std::system_category())
            code = system->code().value();
    if (code == EPERM || code == EACCES)
        return true;
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
        nested && nested->nested_ptr()) {
        try {
            nested->rethrow_nested();
        } catch (const std::exception& underlying) {
            return isPermissionError(underlying);
        } catch (...) {
        }
    }
    return false;
}

const ProtectedFolder* TemplateTreeCopier::protectedFolderOf(const fs::path& destination) const {
    const auto home = standardized(fs->homeDirectory());
    const auto path = standardized(destination);
    for (const auto& row : protectedFolders())
        if (isInside(path, home + "/" + std::string(row.folder)))
            return &row;
    return nullptr;
}

std::string TemplateTreeCopier::permissionMessage(const fs::path& destination) const {
    if (const auto* row = protectedFolderOf(destination))
        return "This app isn\u2019t allowed to use your " + std::string(row->folder) +
               " folder, so " + displayPath(destination) +
               " wasn\u2019t created. To allow it, open System Settings \u2192 Privacy & "
               "Security \u2192 Files & Folders and turn on " +
               std::string(row->switchName) +
               " for this app, then try again. Or use \u201cChoose my folder\u2026\u201d to "
               "pick another folder.";
    return "You don\u2019t have permission to create " + displayPath(destination) +
           ", so the project wasn\u2019t created. Use \u201cChoose my folder\u2026\u201d to pick a "
           "folder you can save in.";
}

void TemplateTreeCopier::copyTree(const fs::path& source, const fs::path& destination) const {
    FolderTreeCopy copier{
        .copiedName =
            [](const std::string& name) {
                // The resources hold no hidden files: "dot.x" arrives as ".x", once.
                return hasPrefix(name, "dot.") ? "." + name.substr(4) : name;
            },
        .filePermissions = [](const std::string& copied) -> std::optional<unsigned> {
            if (hasSuffix(copied, ".command"))
                return 0755;
            return std::nullopt;
        },
    };
    copier.copy(*fs, source, destination);
}

namespace {

// Whether anything is at the path, a dangling link included.
bool anythingAt(const FileSystemOperating& fs, const fs::path& path) {
    if (fs.fileExists(path.string()))
        return true;
    try {
        fs.attributesOfItem(path.string());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void removeQuietly(FileSystemOperating& fs, const fs::path& path) {
    try {
        fs.removeItem(path);
    } catch (const std::exception&) {
        // A partial or staged folder left behind is hidden and never used again.
    }
}

// The entry itself, links not followed; nothing when it is missing or cannot be read.
std::optional<FileAttributes> entryAt(const FileSystemOperating& fs, const fs::path& path) {
    try {
        return fs.attributesOfItem(path.string());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<TemplateTreeCopier::Result>
TemplateTreeCopier::copyNotNeeded(const fs::path& templateFolder, const fs::path& target) const {
    try {
        if (!fs->fileExists(templateFolder.string()))
            return Result{{"This app's copy of the example project is missing, so the project "
                           "wasn't created."},
                          false};
        if (anythingAt(*fs, target))
            return Result{
                {"A project is already at " + displayPath(target) + ", so it was left as it is."},
                true};
    } catch (const std::exception& error) {
        return failure(target, error);
    }
    return std::nullopt;
}

TemplateTreeCopier::Result TemplateTreeCopier::failure(const fs::path& target,
                                                       const std::exception& error) const {
    if (!isPermissionError(error))
        return {{"Couldn't create the project at " + displayPath(target) + ": " + error.what()},
                false};
    return {{permissionMessage(target)}, false, !protectedFolderOf(target)};
}

TemplateTreeCopier::Result TemplateTreeCopier::createProject(const fs::path& templateFolder,
                                                             const fs::path& destination) const {
    const fs::path target(standardized(destination));
    if (auto early = copyNotNeeded(templateFolder, target))
        return *early;

    std::optional<fs::path> partial;
    try {
        fs->createDirectory(target.parent_path(), true);
        const auto folder = partialFolder(target);
        fs->createDirectory(folder, false);
        partial = folder;
        copyTree(templateFolder, folder);
        // The move never replaces: a destination that appeared meanwhile fails it.
        fs->moveItem(folder, target);
        return {{"Created your project at " + displayPath(target) + "."}, true};
    } catch (const std::exception& error) {
        if (partial)
            removeQuietly(*fs, *partial);
        return failure(target, error);
    }
}

// Root's whole part of the copy. Every step acts relative to a folder this shell holds as its
// current folder, entered without following a link (its physical path is the one given) and
// checked, so nothing renamed or planted meanwhile changes where root writes:
// - FOLDER must belong to root and be writable by no one else (no ACL), so no other account
//   can change what is in it;
// - the partial folder is made fresh there by mkdir (it fails on anything already there, a link
//   included), mode 0700, and entered and checked the same way in a subshell;
// - the user's copy is copied into it, owner and modes kept, links never followed; from then on
//   no process of the user's can change it. Anything in it but folders and files of the user's
//   (a link, a pipe, something of another account's) refuses the copy;
// - while the partial folder still stands at its name, the copy is renamed into FOLDER ("mv -n"
//   into "../": never replacing, never into a link); the copy no longer in the partial folder
//   shows that it happened;
// - the partial folder is removed, also when the run is stopped.
const char* const TemplateTreeCopier::rootCopyScript = R"SH(folder=$1 partial=$2 staged=$3 owner=$4
shift 4
umask 077
cd -P -- "$folder" && [ "$(pwd -P)" = "$folder" ] && [ -O . ] || exit 1
case $(/bin/ls -ld .) in
d????-??-?\ *|d????-??-?[@.]\ *) ;;
*) exit 1 ;;
esac
/bin/mkdir -- "$partial" || exit 1
trap '/bin/rm -Rf -- "./$partial"; exit 1' HUP INT TERM
(
    cd -P -- "$partial" && [ "$(pwd -P)" = "$folder/$partial" ] && [ -O . ] || exit 1
    chain=.
    for name do chain=$chain/$name; done
    if /bin/cp -pRP -- "$staged/$1" "./$1" &&
        /usr/bin/find "./$1" \( ! -type d ! -type f -o ! -user "$owner" \) \
            -exec /usr/bin/false {} + &&
        [ -d "$chain" ] && [ "../$partial" -ef . ] && [ ! -h "../$partial" ] &&
        /bin/mv -n -- "./$1" ../ && [ ! -e "./$1" ] && [ ! -h "./$1" ]; then
        exit 0
    fi
    /bin/rm -Rf -- "./$1"
    exit 1
)
status=$?
/bin/rm -Rf -- "./$partial"
exit $status
)SH";

std::optional<TemplateTreeCopier::RootCopyPlan>
TemplateTreeCopier::rootCopyPlan(const fs::path& target) const {
    const auto home = standardized(fs->homeDirectory());
    if (home == "/" || !isInside(target.string(), home) || target.string() == home)
        return std::nullopt;
    RootCopyPlan plan;
    fs::path folder = target;
    do {
        plan.names.insert(plan.names.begin(), folder.filename().string());
        folder = folder.parent_path();
        const auto entry = entryAt(*fs, folder);
        if (entry) {
            if (entry->type != FileType::directory)
                return std::nullopt; // a link or a file where a folder belongs
            plan.folder = folder;
            return plan;
        }
    } while (folder.string() != home && folder.has_relative_path());
    return std::nullopt;
}

TemplateTreeCopier::Result
TemplateTreeCopier::createProjectWithRights(const fs::path& templateFolder,
                                            const fs::path& destination,
                                            const CommandAsRoot& asRoot) const {
    const fs::path target(standardized(destination));
    if (auto early = copyNotNeeded(templateFolder, target))
        return *early;
    const Result refused{{permissionMessage(target)}, false};
    const auto plan = rootCopyPlan(target);
    if (!plan)
        return refused;

    // The user's copy of what root places: the missing folders, then the project.
    const fs::path staged = privateTemporaryDirectory() / ("qrvn-project-" + makeUUIDString());
    fs::path project = staged;
    for (const auto& name : plan->names)
        project /= name;
    unsigned owner = 0;
    try {
        fs->createDirectory(project, true);
        copyTree(templateFolder, project);
        owner = fs->attributesOfItem(staged.string()).ownerAccountID;
    } catch (const std::exception& error) {
        removeQuietly(*fs, staged);
        return {{"Couldn't create the project at " + displayPath(target) + ": " + error.what()},
                false};
    }

    std::vector<std::string> command{
        "/bin/sh",
        "-c",
        rootCopyScript,
        "qrvn-root-copy",
        plan->folder.string(),
        partialFolder(plan->folder / plan->names.front()).filename().string(),
        staged.string(),
        std::to_string(owner)};
    command.insert(command.end(), plan->names.begin(), plan->names.end());
    const bool copied = asRoot(command) == 0;
    removeQuietly(*fs, staged);
    const auto placed = entryAt(*fs, target);
    if (copied && placed && placed->type == FileType::directory)
        return {{"Created your project at " + displayPath(target) + "."}, true};
    return refused;
}

std::optional<std::string> TemplateTreeCopier::destinationProblem(const std::string& path) const {
    fs::path chosen(path);
    if (chosen.is_relative()) {
        std::error_code error;
        chosen = fs::current_path(error) / chosen;
    }
    const auto text = standardized(chosen);
    const auto home = standardized(fs->homeDirectory());
    if (!isInside(text, home))
        return "\u201c" + text +
               "\u201d is outside your home folder, so the projects can\u2019t go there. Choose "
               "a folder inside your home folder.";
    if (fs->isWritableFile(text))
        return std::nullopt;
    return "You can\u2019t save files in \u201c" + displayPath(text) +
           "\u201d, so the projects can\u2019t go there. Choose another folder.";
}

} // namespace qrvn
