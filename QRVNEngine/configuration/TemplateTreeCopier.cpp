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

std::string TemplateTreeCopier::permissionMessage(const fs::path& destination) const {
    const auto home = standardized(fs->homeDirectory());
    const auto path = standardized(destination);
    for (const auto& row : protectedFolders()) {
        const auto base = home + "/" + std::string(row.folder);
        if (isInside(path, base))
            return "This app isn\u2019t allowed to use your " + std::string(row.folder) +
                   " folder, so " + displayPath(destination) +
                   " wasn\u2019t created. To allow it, open System Settings \u2192 Privacy & "
                   "Security \u2192 Files & Folders and turn on " +
                   std::string(row.switchName) +
                   " for this app, then try again. Or use \u201cChoose my folder\u2026\u201d to "
                   "pick another folder.";
    }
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

TemplateTreeCopier::Result TemplateTreeCopier::createProject(const fs::path& templateFolder,
                                                             const fs::path& destination) const {
    const fs::path target(standardized(destination));
    try {
        if (!fs->fileExists(templateFolder.string()))
            return {{"This app's copy of the example project is missing, so the project wasn't "
                     "created."},
                    false};
        auto anythingAt = [&](const fs::path& path) {
            if (fs->fileExists(path.string()))
                return true;
            try {
                fs->attributesOfItem(path.string()); // a dangling link is something too
                return true;
            } catch (const std::exception&) {
                return false;
            }
        };
        if (anythingAt(target))
            return {
                {"A project is already at " + displayPath(target) + ", so it was left as it is."},
                true};
    } catch (const std::exception& error) {
        return {{"Couldn't create the project at " + displayPath(target) + ": " + error.what()},
                false};
    }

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
        if (partial) {
            try {
                fs->removeItem(*partial);
            } catch (const std::exception&) {
                // A partial folder left behind is hidden and never used again.
            }
        }
        if (isPermissionError(error))
            return {{permissionMessage(target)}, false};
        return {{"Couldn't create the project at " + displayPath(target) + ": " + error.what()},
                false};
    }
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
