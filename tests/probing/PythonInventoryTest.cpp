/*
 * Checks how Python installs are found from folder and file names, and how a path is mapped back
 * to one of them. The scan tests fill an in-memory file system below a fixed home, run a scanner
 * over it and mostly compare the whole sorted list, so a missing, extra or misplaced install
 * fails. Later tests call the scanner's static sort and version helpers directly. The last ones
 * build inventories by hand, put in order by that same sort, and query them for competing owners
 * and for the install behind a path.
 */
#include "fakes/InMemoryFileSystem.h"
#include "probing/PythonInventoryScanner.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qrvn {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PythonInstall; inside the nested namespace below, failure messages would not use it.
void PrintTo(const PythonInstall& install, std::ostream* os) {
    *os << "{rank " << install.origin.sortRank();
    // The cast gives null for the other origins, so a manager's name follows the rank only for a
    // competing install.
    if (const auto* competing = install.origin.as<PythonInstall::Origin::Competing>())
        *os << " " << competing->name;
    *os << ", " << install.path << ", " << install.version.value_or("(no version)") << "}";
}

namespace QRVN_UNITY_ID {

using Origin = PythonInstall::Origin;
using test::InMemoryFileSystem;

constexpr const char* kHome = "/Users/tester";
constexpr const char* kCLTVersions =
    "/Library/Developer/CommandLineTools/Library/Frameworks/Python3.framework/Versions";
constexpr const char* kFrameworkVersions = "/Library/Frameworks/Python.framework/Versions";
// A std::string, so that tests can append to it with +. Building it during static initialisation
// is fine because kHome is a constant expression and needs no initialisation of its own.
const std::string kUv = std::string(kHome) + "/.local/share/uv/python";

class PythonInventoryScan : public ::testing::Test {
protected:
    // Builds a new scanner on each call, so a test can add folders between two scans and compare
    // the results.
    PythonInventory scan() const { return PythonInventoryScanner{fs_}.scan(); }
    // Adds bare folders with no program inside. Tests that expect installs from them therefore
    // also pin that the scan derives the bin/python path from the folder name without requiring
    // the file to exist.
    void folders(const std::string& parent, std::initializer_list<const char*> names) {
        for (const auto* name : names)
            fs_->addDirectory(parent + "/" + name);
    }
    std::shared_ptr<InMemoryFileSystem> fs_ = std::make_shared<InMemoryFileSystem>(kHome);
};

// Even with nothing found, the inventory carries the home folder, taken from the file system it
// scanned.
TEST_F(PythonInventoryScan, AMacWithoutPythonsGivesNoInstallsAndTheHomeFolder) {
    EXPECT_EQ(scan(), (PythonInventory{{}, kHome}));
}

// The program in /usr/bin decides whether there is an install; the Command Line Tools folders only
// supply its version. Without them the install is still listed, with no version.
TEST_F(PythonInventoryScan, ApplePythonTakesTheNewestCommandLineToolsVersion) {
    fs_->addExecutable("/usr/bin/python3");
    EXPECT_EQ(scan().installs,
              (std::vector<PythonInstall>{{Origin::apple(), "/usr/bin/python3", std::nullopt}}));

    folders(kCLTVersions, {"3.9", "Current"});
    EXPECT_EQ(scan().installs.at(0).version, "3.9");

    // These join the 3.9 and Current folders added above. Parts compare as numbers, so 12 beats 10
    // and 9; a plain text comparison would pick 3.9.
    folders(kCLTVersions, {"3.12", "3.10"});
    EXPECT_EQ(scan().installs.at(0).version, "3.12") << "3.12 is newer than 3.9 and 3.10";
}

// Current and 3.13t are not versions and give no install. The list is ordered by path text, not by
// version, which is why 3.12 comes before 3.9: '1' sorts before '9'.
TEST_F(PythonInventoryScan, OfficialInstallerGivesOneInstallPerVersionFolder) {
    folders(kFrameworkVersions, {"3.9", "3.12", "Current", "3.13t"});
    const std::string base = kFrameworkVersions;
    EXPECT_EQ(scan().installs, (std::vector<PythonInstall>{
                                   {Origin::pythonOrg(), base + "/3.12/bin/python3", "3.12"},
                                   {Origin::pythonOrg(), base + "/3.9/bin/python3", "3.9"},
                               }));
}

TEST_F(PythonInventoryScan, HomebrewTakesTheNewestFormulaAndVersionFolder) {
    struct Case {
        const char* name;
        std::vector<std::string> cellarFolders;
        std::optional<std::string> expected;
    } cases[] = {
        {"3.13 beats 3.9", {"python@3.9/3.9.18", "python@3.13/3.13.1"}, "3.13.1"},
        {"3.12 beats 3.9", {"python@3.9/3.9.18", "python@3.12/3.12.4"}, "3.12.4"},
        {"3.12.10 beats 3.12.9", {"python@3.12/3.12.9", "python@3.12/3.12.10"}, "3.12.10"},
        {"a revision suffix is no version", {"python@3.13/3.13.1_1"}, std::nullopt},
        {"other formulae are ignored", {"pythonista/9.9", "python-tk@3.14/3.14.0"}, std::nullopt},
        {"no Cellar", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file system for each case; otherwise the Cellar folders of earlier cases would
        // still compete for the newest version.
        fs_ = std::make_shared<InMemoryFileSystem>(kHome);
        fs_->addExecutable("/opt/homebrew/bin/python3");
        for (const auto& folder : c.cellarFolders)
            fs_->addDirectory("/opt/homebrew/Cellar/" + folder);
        EXPECT_EQ(scan().installs,
                  (std::vector<PythonInstall>{
                      {Origin::homebrew(), "/opt/homebrew/bin/python3", c.expected},
                  }));
    }
}

// The Cellar lies under /opt/homebrew but the program under /usr/local. The Cellar alone gives no
// install, and its 3.12.4 is not lent to the program of the other prefix.
TEST_F(PythonInventoryScan, HomebrewNeedsItsPythonProgram) {
    fs_->addDirectory("/opt/homebrew/Cellar/python@3.12/3.12.4");
    fs_->addExecutable("/usr/local/bin/python3");
    EXPECT_EQ(scan().installs,
              (std::vector<PythonInstall>{{Origin::homebrew(), "/usr/local/bin/python3", {}}}));
}

// Three of the eight folders remain. The 3.12 folder gives way to the fuller 3.12.4, 3.13.0a1 is
// no version, and the bare cpython, the dotted name and graalpy are left out. The doubled dash in
// cpython--3.9.1 does not hide its version, and that entry comes first because '-' sorts before
// '3'.
TEST_F(PythonInventoryScan, UvFolderNamesGiveOneInstallPerFullVersion) {
    folders(kUv, {"cpython-3.12-macos-aarch64-none", "cpython-3.12.4-macos-aarch64-none",
                  "cpython-3.13.0a1-macos-aarch64-none", "cpython",
                  "pypy-3.10.14-macos-aarch64-none", ".cpython-3.11.2-macos-aarch64-none",
                  "graalpy-3.11.0-macos-aarch64-none", "cpython--3.9.1-macos"});
    EXPECT_EQ(scan().installs,
              (std::vector<PythonInstall>{
                  {Origin::uv(), kUv + "/cpython--3.9.1-macos/bin/python3", "3.9.1"},
                  {Origin::uv(), kUv + "/cpython-3.12.4-macos-aarch64-none/bin/python3", "3.12.4"},
                  {Origin::uv(), kUv + "/pypy-3.10.14-macos-aarch64-none/bin/python3", "3.10.14"},
              }));
}

// A minor folder is dropped only for a fuller version of the same minor: 3.13.1 does not replace
// 3.12.
TEST_F(PythonInventoryScan, UvKeepsAMinorFolderWithoutAFullerOne) {
    folders(kUv, {"cpython-3.12-macos-aarch64-none", "cpython-3.13.1-macos-aarch64-none"});
    EXPECT_EQ(scan().installs,
              (std::vector<PythonInstall>{
                  {Origin::uv(), kUv + "/cpython-3.12-macos-aarch64-none/bin/python3", "3.12"},
                  {Origin::uv(), kUv + "/cpython-3.13.1-macos-aarch64-none/bin/python3", "3.13.1"},
              }));
}

TEST_F(PythonInventoryScan, CompetingManagersFolders) {
    const std::string home = kHome;
    folders(home + "/.pyenv/versions", {"3.11.9", "system", "3.12.1"});
    folders(home + "/.asdf/installs/python", {"3.10.4"});
    folders(home + "/.rye/py", {"cpython@3.12.4", "cpython", "cpython@latest", "pypy@3.10@x"});
    // With no lib folder to read a version from, this root is still listed, without one.
    fs_->addDirectory(home + "/anaconda3");
    folders(home + "/miniconda3/lib", {"python3.9", "python3.12", "python2.7", "python3.13t"});

    EXPECT_EQ(
        scan().installs,
        (std::vector<PythonInstall>{
            {Origin::competing("asdf"), home + "/.asdf/installs/python/3.10.4/bin/python",
             "3.10.4"},
            {Origin::competing("pyenv"), home + "/.pyenv/versions/3.11.9/bin/python", "3.11.9"},
            {Origin::competing("pyenv"), home + "/.pyenv/versions/3.12.1/bin/python", "3.12.1"},
            {Origin::competing("rye"), home + "/.rye/py/cpython@3.12.4/bin/python3", "3.12.4"},
            {Origin::competing("conda"), home + "/anaconda3/bin/python3", std::nullopt},
            {Origin::competing("conda"), home + "/miniconda3/bin/python3", "3.12"},
        }));
}

TEST_F(PythonInventoryScan, SortsByOriginThenPath) {
    const std::string home = kHome;
    fs_->addDirectory(home + "/miniforge3");
    folders(home + "/.pyenv/versions", {"3.12.1"});
    folders(kUv, {"cpython-3.12.4-macos-aarch64-none"});
    fs_->addExecutable("/usr/local/bin/python3");
    fs_->addExecutable("/opt/homebrew/bin/python3");
    folders(kFrameworkVersions, {"3.11"});
    fs_->addExecutable("/usr/bin/python3");

    std::vector<std::string> paths;
    // Binding to the installs data member keeps the whole temporary inventory alive for the loop.
    // An accessor returning a reference would not give that guarantee.
    for (const auto& install : scan().installs)
        paths.push_back(install.path);
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "/usr/bin/python3",
                         std::string(kFrameworkVersions) + "/3.11/bin/python3",
                         "/opt/homebrew/bin/python3",
                         "/usr/local/bin/python3",
                         kUv + "/cpython-3.12.4-macos-aarch64-none/bin/python3",
                         home + "/.pyenv/versions/3.12.1/bin/python",
                         home + "/miniforge3/bin/python3",
                     }));
}

// The two competing installs tie on rank and path. Neither manager name nor version may break the
// tie, so 1.0 stays ahead of 2.0; sorting by name would put asdf first.
TEST(PythonInventoryScanner, SortKeepsTheOrderOfEqualInstalls) {
    std::vector<PythonInstall> installs{
        {Origin::competing("pyenv"), "/x/python", "1.0"},
        {Origin::apple(), "/usr/bin/python3", std::nullopt},
        {Origin::competing("asdf"), "/x/python", "2.0"},
    };
    PythonInventoryScanner::sortInstalls(installs);
    EXPECT_EQ(installs.at(0).origin, Origin::apple());
    EXPECT_EQ(installs.at(1).version, "1.0");
    EXPECT_EQ(installs.at(2).version, "2.0");
}

// When one version is the start of the other, the shorter comes first. 3.012 and 3.12 have equal
// numbers but are still ordered, in one direction only, while identical texts precede each other
// in neither direction, as a sort needs.
TEST(PythonInventoryScanner, VersionsCompareNumericallyPartByPart) {
    struct Case {
        const char *a, *b;
        bool precedes;
    } cases[] = {
        {"3.9", "3.12", true},    {"3.12", "3.9", false},    {"3.10", "3.9", false},
        {"3.12", "3.12.4", true}, {"3.12.4", "3.12", false}, {"3.12.9", "3.12.10", true},
        {"3.12", "3.12", false},  {"2.7.18", "3.0", true},   {"10.0", "9.99", false},
        {"3.012", "3.12", true},  {"3.12", "3.012", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PythonInventoryScanner::versionPrecedes(c.a, c.b), c.precedes)
            << c.a << " before " << c.b;
}

// A dot after the leading digits is required, so 3 fails, yet nothing has to follow it, so "3."
// passes. Letters, underscores and a leading dot all rule a name out.
TEST(PythonInventoryScanner, WhatCountsAsAVersion) {
    for (const auto* yes : {"3.12", "3.12.4", "3."})
        EXPECT_TRUE(PythonInventoryScanner::isVersion(yes)) << yes;
    for (const auto* no : {"", "Current", "3", "3.13t", "3.12.1_1", ".3.12", "v3.12"})
        EXPECT_FALSE(PythonInventoryScanner::isVersion(no)) << no;
}

// An inventory as a scan of these folders would give it.
PythonInventory inventoryOf(std::vector<PythonInstall> installs) {
    // Lookups that match several installs return the first, so hand-built lists need the scanner's
    // order.
    PythonInventoryScanner::sortInstalls(installs);
    return {std::move(installs), kHome};
}

TEST(PythonInventory, CompetingOwnersFollowTheInventoryOrder) {
    const auto inventory = inventoryOf({
        {Origin::competing("conda"), std::string(kHome) + "/anaconda3/bin/python3", {}},
        {Origin::uv(), kUv + "/cpython-3.12.4-macos-aarch64-none/bin/python3", "3.12.4"},
        {Origin::competing("pyenv"), std::string(kHome) + "/.pyenv/versions/3.12.1/bin/python",
         "3.12.1"},
        {Origin::competing("pyenv"), std::string(kHome) + "/.pyenv/versions/3.11.9/bin/python",
         "3.11.9"},
    });
    // One entry per install, not per manager, hence pyenv twice. uv is not a competing owner, and
    // conda, though passed in first, comes last because its path sorts after .pyenv.
    EXPECT_EQ(inventory.competingOwners(), (std::vector<std::string>{"pyenv", "pyenv", "conda"}));
    EXPECT_TRUE(inventoryOf({}).competingOwners().empty());
}

// An exact path finds its own install. Any other path is matched by the folder it lies in and
// gives the first install of that folder's owner, or nothing if there is none. The match ends at a
// folder boundary, so .pyenv-old is not .pyenv and /usr/local2 is not /usr/local.
TEST(PythonInventory, InstallForPathMapsProgramsShimsAndLinks) {
    const std::string home = kHome;
    const PythonInstall homebrew{Origin::homebrew(), "/opt/homebrew/bin/python3", "3.13.1"};
    const PythonInstall uv{Origin::uv(), kUv + "/cpython-3.12.4-macos-aarch64-none/bin/python3",
                           "3.12.4"};
    const PythonInstall pyenvFirst{Origin::competing("pyenv"),
                                   home + "/.pyenv/versions/3.11.9/bin/python", "3.11.9"};
    const PythonInstall pyenvSecond{Origin::competing("pyenv"),
                                    home + "/.pyenv/versions/3.12.1/bin/python", "3.12.1"};
    const PythonInstall conda{Origin::competing("conda"), home + "/miniforge3/bin/python3", {}};
    // pyenvSecond is passed before pyenvFirst on purpose: the shim case gets 3.11.9 only if
    // sorting has put it first.
    const auto full = inventoryOf({homebrew, uv, pyenvSecond, pyenvFirst, conda});
    const auto bare = inventoryOf({homebrew});

    struct Case {
        const char* name;
        // A reference, so full and bare must outlive the table.
        const PythonInventory& inventory;
        std::optional<std::string> path;
        std::optional<PythonInstall> expected;
    } cases[] = {
        {"no path", full, std::nullopt, std::nullopt},
        {"exact path", full, "/opt/homebrew/bin/python3", homebrew},
        {"exact path of a later install", full, pyenvSecond.path, pyenvSecond},
        {"pyenv shim", full, home + "/.pyenv/shims/python3", pyenvFirst},
        {"pyenv shim without pyenv installs", bare, home + "/.pyenv/shims/python3", std::nullopt},
        {"uv link in .local/bin", full, home + "/.local/bin/python3", uv},
        {"uv folder", full, home + "/.local/share/uv/python/other/bin/python", uv},
        {"conda root", full, home + "/miniforge3/envs/x/bin/python", conda},
        {"Homebrew link", full, "/opt/homebrew/opt/python@3.13/bin/python3", homebrew},
        {"/usr/local link", full, "/usr/local/bin/python3", homebrew},
        {"Apple Python without an Apple install", full, "/usr/bin/python3", std::nullopt},
        {"a folder that only shares the prefix", full, home + "/.pyenv-old/bin/python",
         std::nullopt},
        {"outside the table", full, "/usr/local2/bin/python3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.inventory.installForPath(c.path), c.expected);
    }
}

// The path asked for ends in python, the install's in python3, so this match cannot come from
// comparing exact paths.
TEST(PythonInventory, InstallForPathFindsApplePython) {
    const PythonInstall apple{Origin::apple(), "/usr/bin/python3", "3.9"};
    EXPECT_EQ(inventoryOf({apple}).installForPath("/usr/bin/python"), apple);
}

TEST(PythonInventory, TheSharedEmptyInventoryHasTheProcessHome) {
    const auto& empty = PythonInventory::empty();
    EXPECT_TRUE(empty.installs.empty());
    EXPECT_FALSE(empty.homeDirectory.empty());
    // Equal addresses show that both calls return the same object rather than equal copies.
    EXPECT_EQ(&empty, &PythonInventory::empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
