#pragma once
// Lists the Pythons in the places where the common installers put them, and who put each there.
// Looks only at fixed folders through `fs`; runs nothing, changes nothing, never fails.

#include "probing/PythonInventory.h"
#include "services/FileSystemOperating.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

struct PythonInventoryScanner {
    std::shared_ptr<FileSystemOperating> fs;

    // Apple's, the official installer's, Homebrew's and uv's Pythons, then those of pyenv, asdf,
    // rye and conda, sorted by origin and then by path.
    PythonInventory scan() const;

    // The folder's entry names without hidden ones, in ascending text order; none when the
    // folder cannot be listed.
    std::vector<std::string> visibleEntries(const std::string& path) const;
    // The visible entries that look like a version (3.12, 3.12.4), in the same order.
    std::vector<std::string> versionFolders(const std::string& path) const;
    // The highest of the version folders, compared part by part as numbers.
    std::optional<std::string> newestVersionFolder(const std::string& path) const;
    // The newest version folder of the highest "python@" formula in prefix/Cellar.
    std::optional<std::string> homebrewPythonVersion(const std::string& prefix) const;

    std::vector<PythonInstall> appleInstalls() const;
    std::vector<PythonInstall> pythonOrgInstalls() const;
    std::vector<PythonInstall> homebrewInstalls() const;
    std::vector<PythonInstall> uvInstalls() const;
    std::vector<PythonInstall> pyenvInstalls() const;
    std::vector<PythonInstall> asdfInstalls() const;
    std::vector<PythonInstall> ryeInstalls() const;
    std::vector<PythonInstall> condaInstalls() const;

    // Stable sort by the origin's rank, then by path in text order.
    static void sortInstalls(std::vector<PythonInstall>& installs);

    // Not empty, a digit first, at least one ".", nothing but digits and dots.
    static bool isVersion(std::string_view text);
    // Whether version `a` comes before `b`: dot-separated parts compared as numbers where both
    // are digits (so 3.9 before 3.12), as text otherwise; a version before its own extensions
    // (3.12 before 3.12.4); ties broken by text.
    static bool versionPrecedes(std::string_view a, std::string_view b);

private:
    std::vector<PythonInstall> versionFolderInstalls(const std::string& folder,
                                                     const std::string& manager) const;
};

} // namespace qrvn
