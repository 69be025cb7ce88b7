/*
 * Walks a source folder depth first and rebuilds it under the destination, one recursive call per
 * folder, with all file access going through the service passed in. The two optional callbacks
 * shape the result: one picks each entry's new name, and the other picks a file's permissions from
 * that new name. Nothing is rolled back on failure, so entries copied before an error stay in
 * place.
 */
#include "configuration/FolderTreeCopy.h"

#include "support/PlatformError.h"

#include <algorithm>
#include <cerrno>

namespace qrvn {

void FolderTreeCopy::copy(FileSystemOperating& fs, const std::filesystem::path& source,
                          const std::filesystem::path& destination) const {
    copyLevel(fs, source, destination, 0);
}

void FolderTreeCopy::copyLevel(FileSystemOperating& fs, const std::filesystem::path& source,
                               const std::filesystem::path& destination, int depth) const {
    // The source itself is depth 0, so a folder 64 levels below it is still copied and one at
    // level 65 is refused.
    if (depth > maximumDepth)
        throw PlatformError(ELOOP,
                            "The folder \u201c" + source.filename().string() +
                                "\u201d is nested too deeply to copy.",
                            source.string());
    auto names = fs.contentsOfDirectory(source.string());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const auto from = source / name;
        std::string copied = copiedName ? copiedName(name) : name;
        if (copied.empty() || copied == "." || copied == ".." ||
            copied.find('/') != std::string::npos)
            copied = name; // a rule never makes a name that leaves the folder
        const auto to = destination / copied;
        // The entry itself, not what a link points to.
        const auto attributes = fs.attributesOfItem(from.string());
        switch (attributes.type) {
        case FileType::directory:
            // A folder already present at the destination is reused, so the copy merges into it.
            if (!fs.fileExistsIsDirectory(to.string()).second)
                fs.createDirectory(to, true);
            copyLevel(fs, from, to, depth + 1);
            break;
        case FileType::regular: {
            // Checked before the read, so an oversized file never reaches memory; exactly 64 MiB
            // still passes.
            if (attributes.size > maximumFileSize)
                throw PlatformError(EFBIG,
                                    "The file \u201c" + name + "\u201d is too large to copy.",
                                    from.string());
            fs.writeData(fs.readData(from), to, true);
            if (filePermissions)
                if (const auto bits = filePermissions(copied))
                    fs.setAttributes(FileAttributeChanges{*bits}, to.string());
            break;
        }
        case FileType::symbolicLink:
        case FileType::other:
            break; // never followed, never opened (a pipe would block the copy)
        }
    }
}

} // namespace qrvn
