#pragma once
// Temporary files and folders, always created exclusively inside a folder private to the
// user: $TMPDIR when it is the user's own and closed to others, else a per-user folder.

#include <filesystem>
#include <string>

namespace qrvn {

// The user's private temporary folder (created when needed).
std::filesystem::path privateTemporaryDirectory();

// A fresh folder <prefix><UUID> in the private temporary folder, mode 0700.
std::filesystem::path makeTemporaryFolder(const std::string& prefix);

// A fresh empty file <prefix><UUID><suffix>, created with O_EXCL and mode 0600.
std::filesystem::path makeTemporaryFile(const std::string& prefix, const std::string& suffix);

// A new random UUID in its upper-case 36-character text form.
std::string makeUUIDString();

} // namespace qrvn
