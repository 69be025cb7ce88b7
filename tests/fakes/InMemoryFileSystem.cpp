/*
 * Models a file tree as flat tables keyed by path text: files, folders, folder modes, links and
 * read-only marks. Paths are reduced to one spelling by normal(); existence tests, reads, writes
 * and listings then replace links through resolvedLocked(), while attributes, removal and moves
 * work on the path as spelled. Descendants are found by comparing path prefixes, so removing or
 * moving a folder has to visit the entries beneath it. The helpers ending in Locked need mutex_
 * held by the caller. That mutex is not recursive, so a method holding it must not call one that
 * locks.
 */
#include "fakes/InMemoryFileSystem.h"

#include "support/PlatformError.h"
#include "support/Utf8.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qrvn::test {

InMemoryFileSystem::InMemoryFileSystem(std::string home) : home_(std::move(home)) {
    // addParentsLocked stops short of the root, so "/" is entered by hand; without it, writing
    // "/x" would fail for want of a parent folder.
    directories_.insert("/");
    addDirectory(home_);
}

// Gives one key per path: "/a/./b/../c/" becomes "/a/c/" and then "/a/c". The ".." is worked out
// on the text alone, before any link is looked up.
std::string InMemoryFileSystem::normal(const std::string& path) {
    auto p = std::filesystem::path(path).lexically_normal().string();
    // The size test keeps "/" itself from being trimmed to an empty string.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

void InMemoryFileSystem::addParentsLocked(const std::string& path) {
    auto parent = std::filesystem::path(path).parent_path();
    // For "/a/b/c.txt" this enters "/a/b" and then "/a"; the empty test ends the walk for a
    // relative path.
    while (!parent.empty() && parent != parent.root_path()) {
        directories_.insert(parent.string());
        parent = parent.parent_path();
    }
}

bool InMemoryFileSystem::existsLocked(const std::string& path) const {
    return files_.count(path) || directories_.count(path);
}

// Replaces the first link met from the root down, then starts again, since the new path may run
// through further links. With "/a" linked to "b", "/a/c" matches at the prefix "/a" and becomes
// "/b/c"; the next round finds no link there and returns it.
std::string InMemoryFileSystem::resolvedLocked(const std::string& path) const {
    std::string current = normal(path);
    if (links_.empty())
        return current;
    // The bound ends the search when links point at each other, which would otherwise never
    // settle.
    for (int hops = 0; hops < 40; ++hops) {
        bool replaced = false;
        std::filesystem::path prefix;
        const std::filesystem::path whole(current);
        for (auto component = whole.begin(); component != whole.end(); ++component) {
            prefix /= *component;
            auto link = links_.find(prefix.string());
            if (link == links_.end())
                continue;
            std::filesystem::path target(link->second);
            if (target.is_relative())
                target = prefix.parent_path() / target;
            // Whatever followed the link is carried over to the target; without this "/a/c" would
            // resolve to the linked folder alone.
            for (auto rest = std::next(component); rest != whole.end(); ++rest)
                target /= *rest;
            current = normal(target.string());
            replaced = true;
            break;
        }
        if (!replaced)
            return current;
    }
    return current; // a loop of links: left as it stands
}

std::string InMemoryFileSystem::resolvingSymlinksInPath(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return resolvedLocked(path);
}

// The target is stored as given and need not exist yet, because it is interpreted at each lookup.
void InMemoryFileSystem::addSymbolicLink(const std::string& path, const std::string& target) {
    std::lock_guard lock(mutex_);
    const auto p = normal(path);
    addParentsLocked(p);
    links_[p] = target;
}

// Replaces both contents and mode of an existing entry and creates missing parents, whereas
// writeString keeps the mode and refuses a missing parent.
void InMemoryFileSystem::addFile(const std::string& path, const std::string& contents,
                                 unsigned mode) {
    std::lock_guard lock(mutex_);
    const auto p = normal(path);
    addParentsLocked(p);
    files_[p] = File{contents, mode};
}

void InMemoryFileSystem::addDirectory(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto p = normal(path);
    addParentsLocked(p);
    directories_.insert(p);
}

// Holds no lock itself, as addDirectory and addFile lock for each entry. Files arrive with mode
// 0644 whatever their mode on disk, and entries that are neither folders nor regular files are
// skipped.
void InMemoryFileSystem::addFilesFrom(const std::filesystem::path& folderOnDisk,
                                      const std::string& path) {
    addDirectory(path);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folderOnDisk)) {
        const auto target = path + "/" + entry.path().lexically_relative(folderOnDisk).string();
        if (entry.is_directory()) {
            addDirectory(target);
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            addFile(target, bytes);
        }
    }
}

// Returns a copy, which stays valid after the lock is released. A folder gives nullopt, just as a
// missing path does.
std::optional<std::string> InMemoryFileSystem::contents(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(resolvedLocked(path));
    if (it == files_.end())
        return std::nullopt;
    return it->second.contents;
}

bool InMemoryFileSystem::fileExists(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return existsLocked(resolvedLocked(path));
}

// The first value tells whether the item exists, the second whether it is a folder; a missing path
// gives {false, false}.
std::pair<bool, bool> InMemoryFileSystem::fileExistsIsDirectory(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto p = resolvedLocked(path);
    if (directories_.count(p))
        return {true, true};
    return {files_.count(p) != 0, false};
}

bool InMemoryFileSystem::isExecutableFile(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto p = resolvedLocked(path);
    // Folders pass whatever mode setAttributes has given them.
    if (directories_.count(p))
        return true;
    auto it = files_.find(p);
    // One execute bit of owner, group or others is enough: 0700 and 0755 pass, 0644 does not.
    return it != files_.end() && (it->second.mode & 0111);
}

// Marks this one path only: items beneath it are unaffected, and writeString does not consult the
// mark.
void InMemoryFileSystem::makeReadOnly(const std::string& path) {
    std::lock_guard lock(mutex_);
    readOnly_.insert(normal(path));
}

bool InMemoryFileSystem::isWritableFile(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto p = resolvedLocked(path);
    // Tested first, so that the mark outweighs both the default for folders and a file's write
    // bit.
    if (readOnly_.count(p))
        return false;
    if (directories_.count(p))
        return true;
    auto it = files_.find(p);
    return it != files_.end() && (it->second.mode & 0200);
}

FileSystemOperating::Location InMemoryFileSystem::urlForDirectory(SearchPathDirectory directory,
                                                                  SearchPathDomain,
                                                                  const std::optional<Location>&,
                                                                  bool create) {
    std::string path;
    // Each request takes a new number, so two replacement folders never share a path. The lock
    // covers only the counter, because addDirectory below locks the same mutex.
    if (directory == SearchPathDirectory::itemReplacement) {
        std::lock_guard lock(mutex_);
        path = "/private/tmp/replacement-" + std::to_string(++replacementCounter_);
    } else if (directory == SearchPathDirectory::caches) {
        path = home_ + "/Library/Caches";
    } else {
        path = home_ + "/Library/Application Support";
    }
    // A replacement folder is made even when `create` is false, so the caller can write into it at
    // once.
    if (create || directory == SearchPathDirectory::itemReplacement)
        addDirectory(path);
    return path;
}

void InMemoryFileSystem::createDirectory(const Location& location,
                                         bool withIntermediateDirectories) {
    std::lock_guard lock(mutex_);
    const auto p = normal(location.string());
    if (files_.count(p))
        throw PlatformError::fromErrno(EEXIST, p);
    const auto parent = std::filesystem::path(p).parent_path().string();
    // With intermediate folders allowed, an existing folder is accepted and missing parents are
    // added; otherwise the folder must be new and its parent present.
    if (!withIntermediateDirectories) {
        if (directories_.count(p))
            throw PlatformError::fromErrno(EEXIST, p);
        if (!directories_.count(parent))
            throw PlatformError::fromErrno(ENOENT, p);
    }
    addParentsLocked(p);
    directories_.insert(p);
}

std::vector<std::string> InMemoryFileSystem::contentsOfDirectory(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto p = resolvedLocked(path);
    // A file at the path gives ENOTDIR, and nothing there gives ENOENT.
    if (!directories_.count(p))
        throw PlatformError::fromErrno(files_.count(p) ? ENOTDIR : ENOENT, p);
    std::vector<std::string> names;
    auto collect = [&](const std::string& item) {
        const auto fsPath = std::filesystem::path(item);
        // Comparing parents keeps direct children only. The root is its own parent, so without the
        // second test "/" would list itself.
        if (fsPath.parent_path() == std::filesystem::path(p) && item != p)
            names.push_back(fsPath.filename().string());
    };
    for (const auto& d : directories_)
        collect(d);
    for (const auto& [f, file] : files_)
        collect(f);
    for (const auto& [l, target] : links_)
        collect(l);
    return names;
}

FileAttributes InMemoryFileSystem::attributesOfItem(const std::string& path) const {
    std::lock_guard lock(mutex_);
    // Links are not followed here, so a link is described as a link even when it dangles.
    const auto p = normal(path);
    FileAttributes a;
    if (links_.count(p)) {
        a.type = FileType::symbolicLink;
        a.posixPermissions = 0755;
        return a;
    }
    if (directories_.count(p)) {
        a.type = FileType::directory;
        const auto mode = directoryModes_.find(p);
        a.posixPermissions = mode != directoryModes_.end() ? mode->second : 0755;
        return a;
    }
    auto it = files_.find(p);
    if (it == files_.end())
        throw PlatformError::fromErrno(ENOENT, p);
    a.type = FileType::regular;
    a.size = it->second.contents.size();
    a.posixPermissions = it->second.mode;
    return a;
}

void InMemoryFileSystem::setAttributes(const FileAttributeChanges& attributes,
                                       const std::string& path) {
    std::lock_guard lock(mutex_);
    // A folder's mode goes into a table of its own, since directories_ holds nothing but paths. A
    // change without permissions alters nothing, yet the path must still exist.
    if (directories_.count(normal(path))) {
        if (attributes.posixPermissions)
            directoryModes_[normal(path)] = *attributes.posixPermissions;
        return;
    }
    auto it = files_.find(normal(path));
    if (it == files_.end())
        throw PlatformError::fromErrno(ENOENT, path);
    if (attributes.posixPermissions)
        it->second.mode = *attributes.posixPermissions;
}

void InMemoryFileSystem::removeItem(const Location& location) {
    std::lock_guard lock(mutex_);
    const auto p = normal(location.string());
    if (!existsLocked(p))
        throw PlatformError::fromErrno(ENOENT, p);
    // The trailing slash limits the match to real descendants: removing "/a/b" takes "/a/b/c" but
    // leaves "/a/bc".
    const auto prefix = p + "/";
    std::erase_if(files_,
                  [&](const auto& e) { return e.first == p || e.first.rfind(prefix, 0) == 0; });
    std::erase_if(directories_, [&](const auto& d) { return d == p || d.rfind(prefix, 0) == 0; });
    // Without this, a folder made later at the same path would inherit the old mode.
    std::erase_if(directoryModes_,
                  [&](const auto& e) { return e.first == p || e.first.rfind(prefix, 0) == 0; });
}

void InMemoryFileSystem::moveItem(const Location& from, const Location& to) {
    std::lock_guard lock(mutex_);
    const auto f = normal(from.string()), t = normal(to.string());
    if (!existsLocked(f))
        throw PlatformError::fromErrno(ENOENT, f);
    if (existsLocked(t))
        throw PlatformError::fromErrno(EEXIST, t);
    const auto prefix = f + "/";
    // Moved entries are kept apart until both loops end, so that the loops cannot meet them again.
    // Going from "/a" to "/b", "/a/x" loses its first two characters and becomes "/b/x", and "/a"
    // itself becomes "/b".
    std::map<std::string, File> movedFiles;
    std::set<std::string> movedDirs;
    for (auto it = files_.begin(); it != files_.end();) {
        if (it->first == f || it->first.rfind(prefix, 0) == 0) {
            movedFiles[t + it->first.substr(f.size())] = it->second;
            it = files_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = directories_.begin(); it != directories_.end();) {
        if (*it == f || it->rfind(prefix, 0) == 0) {
            movedDirs.insert(t + it->substr(f.size()));
            it = directories_.erase(it);
        } else {
            ++it;
        }
    }
    addParentsLocked(t);
    files_.merge(movedFiles);
    directories_.merge(movedDirs);
}

// Holds no lock, as contents() takes it. A folder is reported as ENOENT like a missing file, and
// bytes that are not UTF-8 as EILSEQ, a check readData does not make.
std::string InMemoryFileSystem::readString(const Location& location) const {
    auto text = contents(location.string());
    if (!text)
        throw PlatformError::fromErrno(ENOENT, location.string());
    if (!isValidUTF8(*text))
        throw PlatformError(EILSEQ, "The file couldn\u2019t be read as text.", location.string());
    return *text;
}

std::vector<std::uint8_t> InMemoryFileSystem::readData(const Location& location) const {
    auto text = contents(location.string());
    if (!text)
        throw PlatformError::fromErrno(ENOENT, location.string());
    return {text->begin(), text->end()};
}

// The string only carries the bytes: its length comes from the range, so zero bytes survive, and
// no UTF-8 check is made.
void InMemoryFileSystem::writeData(const std::vector<std::uint8_t>& data, const Location& location,
                                   bool atomically) {
    writeString(std::string(data.begin(), data.end()), location, atomically);
}

// The atomic flag has no effect, since the entry is replaced whole under the lock.
void InMemoryFileSystem::writeString(const std::string& text, const Location& location, bool) {
    std::lock_guard lock(mutex_);
    const auto p = resolvedLocked(location.string());
    const auto parent = std::filesystem::path(p).parent_path().string();
    if (!directories_.count(parent))
        throw PlatformError::fromErrno(ENOENT, p);
    if (directories_.count(p))
        throw PlatformError::fromErrno(EISDIR, p);
    auto it = files_.find(p);
    files_[p] = File{text, it == files_.end() ? 0644u : it->second.mode};
}

} // namespace qrvn::test
