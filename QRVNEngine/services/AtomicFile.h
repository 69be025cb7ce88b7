#pragma once
// Whole-file writes that a reader never sees half done: the bytes go to a fresh file beside
// the target, which is then renamed into place. A symbolic link is written through (its
// target is replaced, the link stays) and a replaced file keeps its permission bits.

#include "services/posix/FileCreationMask.h" // currentUmask

#include <filesystem>
#include <optional>
#include <string_view>

namespace qrvn {

// Throws PlatformError. `newFileMode` applies when no file exists yet (default: 0666 less
// the process's umask).
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::optional<unsigned> newFileMode = std::nullopt);

// As writeFileAtomically, but the file ends up with exactly the permission bits `mode` (from
// its first byte), also when it replaces a file that had others. Throws PlatformError.
void writeFileAtomicallyWithMode(const std::filesystem::path& target, std::string_view bytes,
                                 unsigned mode);

// Writes in place (truncating), following links. Throws PlatformError.
void writeFileInPlace(const std::filesystem::path& target, std::string_view bytes);

// The final target of a path that may be (a chain of) symbolic links; the path itself
// when it is no link. A dangling link resolves to where its target would be.
std::filesystem::path resolveLinkTarget(const std::filesystem::path& path);

} // namespace qrvn
