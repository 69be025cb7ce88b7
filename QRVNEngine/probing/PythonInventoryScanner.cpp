/*
 * Builds the inventory from folder listings and file checks alone. Each installer has its own
 * method, which turns the folders or programs it finds into installs with a path and, where a
 * folder name states one, a version. These methods draw on shared listing helpers, the isVersion
 * test and the version order that picks the newest folder. scan joins their results, sorts them
 * and adds the home folder. The methods that read the disk need fs to be set.
 */
#include "probing/PythonInventoryScanner.h"

#include "support/Text.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <tuple>
#include <utility>

namespace qrvn {

namespace {

using Origin = PythonInstall::Origin;

constexpr std::string_view kAppleProgram = "/usr/bin/python3";
constexpr std::string_view kCommandLineToolsVersions =
    "/Library/Developer/CommandLineTools/Library/Frameworks/Python3.framework/Versions";
constexpr std::string_view kPythonOrgVersions = "/Library/Frameworks/Python.framework/Versions";
constexpr std::string_view kHomebrewPrefixes[] = {"/opt/homebrew", "/usr/local"};
constexpr std::string_view kCondaRoots[] = {"miniconda3", "anaconda3", "miniforge3"};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// One dot-separated part of a version: its leading digits as a number (without leading zeros,
// so that length then text orders them), then the rest as text.
struct VersionPart {
    // Both views point into the caller's text, which must outlive the part and its key.
    std::string_view number;
    std::string_view rest;

    explicit VersionPart(std::string_view part) {
        std::size_t digits = 0;
        while (digits < part.size() && isDigit(part[digits]))
            ++digits;
        number = part.substr(0, digits);
        // "04" becomes "4", and "0" becomes empty, whose length of 0 still puts it before "1".
        while (!number.empty() && number.front() == '0')
            number.remove_prefix(1);
        rest = part.substr(digits);
    }
    // Length comes before digits, so "9" (one digit) sorts before "12" (two) without a conversion
    // to an integer that a long number could overflow.
    auto key() const { return std::make_tuple(number.size(), number, rest); }
};

std::vector<std::string_view> dotParts(std::string_view version) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = version.find('.', start);
        // "3.12.4" gives "3", "12" and "4". Without a further dot the count is npos, which takes
        // the rest, so even an empty text yields one part.
        parts.push_back(version.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

std::optional<std::string> newestOf(const std::vector<std::string>& versions) {
    if (versions.empty())
        return std::nullopt;
    return *std::max_element(versions.begin(), versions.end(),
                             [](const std::string& a, const std::string& b) {
                                 return PythonInventoryScanner::versionPrecedes(a, b);
                             });
}

} // namespace

bool PythonInventoryScanner::isVersion(std::string_view text) {
    if (text.empty() || !isDigit(text.front()) || text.find('.') == std::string_view::npos)
        return false;
    // This turns away names such as "3.13t" and "3.13.0rc1"; a bare "3" has already failed for
    // want of a dot.
    return std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || c == '.'; });
}

bool PythonInventoryScanner::versionPrecedes(std::string_view a, std::string_view b) {
    const auto partsA = dotParts(a), partsB = dotParts(b);
    for (std::size_t i = 0; i < partsA.size() && i < partsB.size(); ++i) {
        const auto keyA = VersionPart(partsA[i]).key(), keyB = VersionPart(partsB[i]).key();
        if (keyA != keyB)
            return keyA < keyB;
    }
    // The shared parts are equal here: 3.12 against 3.12.4 is two parts against three, so 3.12
    // comes first.
    if (partsA.size() != partsB.size())
        return partsA.size() < partsB.size();
    // "3.01" and "3.1" have equal keys, so the text decides; two different strings are therefore
    // never equivalent in this order.
    return a < b;
}

std::vector<std::string> PythonInventoryScanner::visibleEntries(const std::string& path) const {
    std::vector<std::string> names;
    try {
        names = fs->contentsOfDirectory(path);
    } catch (const std::exception&) {
        // A folder that cannot be listed counts as empty, so one absent installer doesn't stop the
        // scan of the others.
        return {};
    }
    std::erase_if(names, [](const std::string& name) { return hasPrefix(name, "."); });
    // The callers' results then don't depend on the order in which the file system lists names.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> PythonInventoryScanner::versionFolders(const std::string& path) const {
    auto names = visibleEntries(path);
    std::erase_if(names, [](const std::string& name) { return !isVersion(name); });
    return names;
}

std::optional<std::string>
PythonInventoryScanner::newestVersionFolder(const std::string& path) const {
    return newestOf(versionFolders(path));
}

std::optional<std::string>
PythonInventoryScanner::homebrewPythonVersion(const std::string& prefix) const {
    constexpr std::string_view formulaPrefix = "python@";
    const auto cellar = prefix + "/Cellar";
    std::optional<std::string> formula;
    for (const auto& name : visibleEntries(cellar)) {
        if (!hasPrefix(name, formulaPrefix))
            continue;
        if (!formula || versionPrecedes(std::string_view(*formula).substr(formulaPrefix.size()),
                                        std::string_view(name).substr(formulaPrefix.size())))
            formula = name;
    }
    if (!formula)
        return std::nullopt;
    // Only the highest formula's folder is searched; if it has no version folder the result is
    // none, and homebrewInstalls lists the program without a version.
    return newestVersionFolder(cellar + "/" + *formula);
}

std::vector<PythonInstall> PythonInventoryScanner::appleInstalls() const {
    if (!fs->fileExists(std::string(kAppleProgram)))
        return {};
    // The program is not run for its version: that comes from the Command Line Tools folders and
    // stays empty when they hold no version folder.
    return {{Origin::apple(), std::string(kAppleProgram),
             newestVersionFolder(std::string(kCommandLineToolsVersions))}};
}

std::vector<PythonInstall> PythonInventoryScanner::pythonOrgInstalls() const {
    std::vector<PythonInstall> installs;
    const std::string folder(kPythonOrgVersions);
    // Names such as "Current" fail isVersion, so a link to a version doesn't show up as a second
    // install.
    for (const auto& name : versionFolders(folder))
        installs.push_back({Origin::pythonOrg(), folder + "/" + name + "/bin/python3", name});
    return installs;
}

std::vector<PythonInstall> PythonInventoryScanner::homebrewInstalls() const {
    std::vector<PythonInstall> installs;
    for (const auto prefix : kHomebrewPrefixes) {
        const auto program = std::string(prefix) + "/bin/python3";
        if (fs->fileExists(program))
            installs.push_back(
                {Origin::homebrew(), program, homebrewPythonVersion(std::string(prefix))});
    }
    return installs;
}

std::vector<PythonInstall> PythonInventoryScanner::uvInstalls() const {
    const auto folder = (fs->homeDirectory() / ".local/share/uv/python").string();
    std::vector<PythonInstall> candidates;
    for (const auto& name : visibleEntries(folder)) {
        // cpython-3.12.4-macos-aarch64-none, pypy-3.10.14-…
        const auto pieces = splitAtCharacter(name, "-", false);
        // The size test must come first, as it guards both index reads.
        // "cpython-3.12.4-macos-aarch64-none" passes with "3.12.4" as its second piece.
        if (pieces.size() < 2 || (pieces[0] != "cpython" && pieces[0] != "pypy") ||
            !isVersion(pieces[1]))
            continue;
        candidates.push_back({Origin::uv(), folder + "/" + name + "/bin/python3", pieces[1]});
    }
    // A minor-version folder (cpython-3.12-…) gives way to a fuller one (cpython-3.12.4-…).
    std::vector<PythonInstall> installs;
    for (const auto& x : candidates) {
        const bool superseded =
            std::any_of(candidates.begin(), candidates.end(), [&](const auto& y) {
                // With 3.12 and 3.12.4 present, "3.12.4" starts with "3.12.", so 3.12 is dropped.
                // The added dot keeps 3.1 from giving way to 3.12. Every candidate was given a
                // version above, so both can be dereferenced.
                return *y.version != *x.version && hasPrefix(*y.version, *x.version + ".");
            });
        if (!superseded)
            installs.push_back(x);
    }
    return installs;
}

std::vector<PythonInstall>
PythonInventoryScanner::versionFolderInstalls(const std::string& folder,
                                              const std::string& manager) const {
    std::vector<PythonInstall> installs;
    // pyenv and asdf share this layout, and the folder's name is also the version; entries with
    // other names are left out.
    for (const auto& name : versionFolders(folder))
        installs.push_back({Origin::competing(manager), folder + "/" + name + "/bin/python", name});
    return installs;
}

std::vector<PythonInstall> PythonInventoryScanner::pyenvInstalls() const {
    return versionFolderInstalls((fs->homeDirectory() / ".pyenv/versions").string(), "pyenv");
}

std::vector<PythonInstall> PythonInventoryScanner::asdfInstalls() const {
    return versionFolderInstalls((fs->homeDirectory() / ".asdf/installs/python").string(), "asdf");
}

std::vector<PythonInstall> PythonInventoryScanner::ryeInstalls() const {
    const auto folder = (fs->homeDirectory() / ".rye/py").string();
    std::vector<PythonInstall> installs;
    for (const auto& name : visibleEntries(folder)) {
        // cpython@3.12.4
        const auto at = name.find('@');
        if (at == std::string::npos)
            continue;
        const auto version = name.substr(at + 1);
        if (!isVersion(version))
            continue;
        installs.push_back(
            {Origin::competing("rye"), folder + "/" + name + "/bin/python3", version});
    }
    return installs;
}

std::vector<PythonInstall> PythonInventoryScanner::condaInstalls() const {
    std::vector<PythonInstall> installs;
    for (const auto rootName : kCondaRoots) {
        const auto root = (fs->homeDirectory() / rootName).string();
        // The root folder alone makes an install; its version is optional.
        if (!fs->fileExists(root))
            continue;
        // lib/python3.12 states the version of the root's Python.
        std::vector<std::string> versions;
        for (const auto& name : visibleEntries(root + "/lib")) {
            if (!hasPrefix(name, "python3"))
                continue;
            // Cutting the six letters of "python" turns "python3.12" into "3.12"; plain "python3"
            // leaves "3", which has no dot and is passed over.
            auto version = name.substr(std::string_view("python").size());
            if (isVersion(version))
                versions.push_back(std::move(version));
        }
        installs.push_back({Origin::competing("conda"), root + "/bin/python3", newestOf(versions)});
    }
    return installs;
}

void PythonInventoryScanner::sortInstalls(std::vector<PythonInstall>& installs) {
    std::stable_sort(installs.begin(), installs.end(),
                     [](const PythonInstall& a, const PythonInstall& b) {
                         const int rankA = a.origin.sortRank(), rankB = b.origin.sortRank();
                         // Rank decides before path, so uv's Pythons precede conda's wherever they
                         // lie. Paths compare as text, so a folder 3.12.4 comes before 3.9.1
                         // within the same parent.
                         return rankA != rankB ? rankA < rankB : a.path < b.path;
                     });
}

PythonInventory PythonInventoryScanner::scan() const {
    std::vector<PythonInstall> installs;
    for (auto&& source : {appleInstalls(), pythonOrgInstalls(), homebrewInstalls(), uvInstalls(),
                          pyenvInstalls(), asdfInstalls(), ryeInstalls(), condaInstalls()})
        installs.insert(installs.end(), source.begin(), source.end());
    sortInstalls(installs);
    // The home folder travels with the installs because installForPath builds its manager folders
    // from it.
    return {std::move(installs), fs->homeDirectory()};
}

} // namespace qrvn
