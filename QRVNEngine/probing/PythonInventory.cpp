/*
 * Matches a path that a shell resolved with an install from a finished scan, first by exact path
 * and then by the folder that holds it, using the home folder stored with that scan.
 */
#include "probing/PythonInventory.h"

#include "services/LiveFileSystem.h"
#include "support/Text.h"

#include <utility>

namespace qrvn {

const PythonInventory& PythonInventory::empty() {
    static const PythonInventory inventory{{}, currentHomeDirectory()};
    return inventory;
}

std::vector<std::string> PythonInventory::competingOwners() const {
    std::vector<std::string> names;
    for (const auto& install : installs)
        if (const auto* competing = install.origin.as<PythonInstall::Origin::Competing>())
            names.push_back(competing->name);
    return names;
}

std::optional<PythonInstall>
PythonInventory::installForPath(const std::optional<std::string>& path) const {
    if (!path)
        return std::nullopt;
    for (const auto& install : installs)
        if (install.path == *path)
            return install;

    std::string home = homeDirectory.string();
    // A home folder of "/Users/me/" would put a double slash into the prefixes below, so trailing
    // slashes go; the size test keeps a lone "/".
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    using Origin = PythonInstall::Origin;
    const std::pair<std::string, Origin> owners[] = {
        {home + "/.local/share/uv", Origin::uv()},
        {home + "/.local/bin", Origin::uv()},
        {home + "/.pyenv", Origin::competing("pyenv")},
        {home + "/.asdf", Origin::competing("asdf")},
        {home + "/.rye", Origin::competing("rye")},
        {home + "/miniconda3", Origin::competing("conda")},
        {home + "/anaconda3", Origin::competing("conda")},
        {home + "/miniforge3", Origin::competing("conda")},
        {"/opt/homebrew", Origin::homebrew()},
        {"/usr/local", Origin::homebrew()},
        {"/Library/Frameworks/Python.framework", Origin::pythonOrg()},
        {"/usr/bin", Origin::apple()},
    };
    for (const auto& [prefix, origin] : owners) {
        // The added slash ends the folder name: "/usr/bin" holds "/usr/bin/python3" but not
        // "/usr/bin2/python3".
        if (!hasPrefix(*path, prefix + "/"))
            continue;
        // Origins compare with their names, so a path in ~/.pyenv never gives a conda install. If
        // the manager has no install here, the search goes on to the next folder.
        for (const auto& install : installs)
            if (install.origin == origin)
                return install;
    }
    return std::nullopt;
}

} // namespace qrvn
