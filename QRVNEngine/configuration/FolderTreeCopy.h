#pragma once
// Copies a folder tree through the file service without ever following a link: entries are
// listed in ascending name order and examined without following links; folders are recreated
// and descended into, regular files are read whole and written atomically, and symbolic links
// and special files (pipes, sockets, devices) are skipped. The starter projects and the agents'
// skill folders are copied this way.

#include "services/FileSystemOperating.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qrvn {

struct FolderTreeCopy {
    // Folders deeper than this below the source are refused (ELOOP).
    static constexpr int maximumDepth = 64;
    // A file larger than this is refused (EFBIG) rather than read into memory.
    static constexpr std::uint64_t maximumFileSize = 64ull * 1024 * 1024;

    // The name an entry is copied under; its own name when absent.
    std::function<std::string(const std::string& name)> copiedName;
    // The permission bits a copied file gets, by its copied name; the new file's default bits
    // when absent or when it gives nothing.
    std::function<std::optional<unsigned>(const std::string& copiedName)> filePermissions;

    // Copies what is inside `source` into the folder `destination`, which exists. The first
    // failure stops the copy and is thrown (PlatformError or the file service's error).
    void copy(FileSystemOperating& fs, const std::filesystem::path& source,
              const std::filesystem::path& destination) const;

private:
    void copyLevel(FileSystemOperating& fs, const std::filesystem::path& source,
                   const std::filesystem::path& destination, int depth) const;
};

} // namespace qrvn
