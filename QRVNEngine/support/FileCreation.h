#pragma once
// Creating files that may hold private bytes: every temporary is made beside its target as
// ".<name>.qrvn-XXXXXX", carries the file's final permission bits before its first byte, and
// is removed by the next write of the same file when an interrupted write left it behind.

#include <filesystem>
#include <string>
#include <string_view>

namespace qrvn {

// The mkostemp template of a temporary beside `target`.
std::string temporaryTemplateFor(const std::filesystem::path& target);

// Removes the temporaries that interrupted writes of `target` left beside it (regular files of
// this user only). Never fails.
void removeLeftoverTemporaries(const std::filesystem::path& target);

// Creates `target`, which must not exist: an entry of any kind at that name (a symbolic link
// included, dangling or not) fails with EEXIST and is never followed. The file appears whole
// (written to a temporary, then linked into place) and has `mode` from its first byte.
// Throws PlatformError.
void createFileExclusively(const std::filesystem::path& target, std::string_view bytes,
                           unsigned mode);

} // namespace qrvn
