#pragma once
// Temporary files and folders, always created exclusively inside a folder private to the
// user: $TMPDIR when it is the user's own and closed to others, else a per-user folder.

#include <filesystem>
#include <string>

namespace qrvn {

// The user's private temporary folder (created when needed). When another user planted a
// folder (or a link) at the per-user name, a fresh private folder beside it is used instead.
std::filesystem::path privateTemporaryDirectory();

// A fresh folder <prefix><UUID> in the private temporary folder, mode 0700.
std::filesystem::path makeTemporaryFolder(const std::string& prefix);

// A fresh folder as makeTemporaryFolder, whose path holds no ":" so that it can lead a PATH
// (under /tmp when the private temporary folder's path holds one).
std::filesystem::path makeTemporaryFolderForPath(const std::string& prefix);

// A fresh empty file <prefix><UUID><suffix>, created with O_EXCL and mode 0600.
std::filesystem::path makeTemporaryFile(const std::string& prefix, const std::string& suffix);

// A new random UUID in its upper-case 36-character text form.
std::string makeUUIDString();

} // namespace qrvn
