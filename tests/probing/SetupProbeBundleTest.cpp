/*
 * Checks two rules of the probe results bundle: how tool locations from two sources merge into one
 * list, and which differences make two bundles unequal.
 */
#include "probing/SetupProbeBundle.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Duplicates go, both within one list and across the two. Sorting is by character code, so
// "/Users/..." comes before "/usr/...", as a capital U sorts before a small u.
TEST(SetupProbeBundle, AllPrimaryToolLocationsIsTheSortedUnion) {
    struct Case {
        std::vector<std::string> onPath;
        std::vector<std::string> onDisk;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {}, {}},
        {{"/opt/homebrew/bin/brew"},
         {"/usr/local/bin/brew", "/opt/homebrew/bin/brew"},
         {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"}},
        {{"/usr/local/bin/claude", "/Users/tester/.local/bin/claude", "/usr/local/bin/claude"},
         {},
         {"/Users/tester/.local/bin/claude", "/usr/local/bin/claude"}},
        {{}, {"/b", "/a"}, {"/a", "/b"}},
    };
    for (const auto& c : cases) {
        SetupProbeBundle bundle;
        bundle.pathVisiblePrimaryTools = c.onPath;
        bundle.installedPrimaryToolLocations = c.onDisk;
        EXPECT_EQ(bundle.allPrimaryToolLocations(), c.expected);
    }
}

TEST(SetupProbeBundle, EqualityComparesTheCatalogueAsASet) {
    SetupProbeBundle a, b;
    a.catalogueInstalled = {"zed", "warp"};
    b.catalogueInstalled = {"warp", "zed"};
    EXPECT_EQ(a, b);
    // One differing field is enough to make the bundles unequal again.
    b.jupyterProject = JupyterProject::State::ready;
    EXPECT_NE(a, b);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
