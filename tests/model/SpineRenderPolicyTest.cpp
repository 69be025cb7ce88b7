/*
 * Pins down the plain value behaviour of the render policy: what a freshly built one contains,
 * which picker rows start ticked, and when two special stage kinds are equal. The tests call the
 * policy's types directly and share no mutable state, so they can run in any order. Tables of
 * named cases drive the preselection and equality checks, and the name is printed when a case
 * fails.
 */
#include "model/SpineRenderPolicy.h"
#include "services/DefaultAddresses.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using CaskChoice = SpineRenderPolicy::CaskChoice;
using Tick = CaskChoice::Tick;
using Kind = SpineRenderPolicy::SpecialStageKind;

// The id is copied into three fields, so it must not be moved out on the way. The tick is a
// required argument because the preselection cases depend on it.
CaskChoice row(std::string remediationID, Tick tick) {
    CaskChoice choice;
    choice.label = remediationID;
    choice.remediationID = remediationID;
    choice.accessibilityID = "row-" + remediationID;
    choice.tick = tick;
    return choice;
}

// Callers that set only a few fields rely on these defaults, so changing one alters every policy
// that doesn't override it.
TEST(SpineRenderPolicy, DefaultValue) {
    const SpineRenderPolicy policy;

    EXPECT_TRUE(policy.summaryExcludedDomains.empty());
    EXPECT_TRUE(policy.offers.empty());
    EXPECT_EQ(policy.homebrewIndependentDomains, (std::set<std::string>{"clt", "homebrew"}));
    EXPECT_TRUE(policy.advanceOnPartialFailureDomains.empty());
    EXPECT_TRUE(policy.stageArticlePaths.empty());
    EXPECT_EQ(policy.fallbackArticlePath, "");
    // Unlike the other flags checked here, this one starts switched on.
    EXPECT_TRUE(policy.skipsAIScreensWithoutAssistant);
    // The size check is an assertion so that the test stops on an empty table, where the lookups
    // by key below would throw instead of reporting a failure.
    ASSERT_EQ(policy.stageVideoURLs.size(), 1u);
    EXPECT_EQ(policy.stageVideoURLs.at("warp"), DefaultAddresses::shared().warpStageVideo);
    EXPECT_FALSE(policy.stageVideoURLs.at("warp").empty());
    EXPECT_FALSE(policy.privilegedActionReason);
    EXPECT_TRUE(policy.privilegedReasons.empty());
    EXPECT_FALSE(policy.postPrimaryInterstitial);
    EXPECT_FALSE(policy.networkReadiness);
    EXPECT_FALSE(policy.diskReadiness);
    EXPECT_TRUE(policy.remediationCaptions.empty());
    EXPECT_TRUE(policy.specialStages.empty());
    EXPECT_EQ(policy.installedRowDetail, "Already installed");
    EXPECT_TRUE(policy.domainsWithoutArticleLink.empty());
    EXPECT_FALSE(policy.skipsDiagnosisSummary);
    EXPECT_FALSE(policy.alwaysEntersOfferBand);
    EXPECT_FALSE(policy.chosenAppsCopy);
    EXPECT_FALSE(policy.userPackageBrowseLink);

    // Joining the hooks with || turns each into a bool, true once a callable is set. A new hook
    // has to be added to this list by hand, and a failure doesn't say which hook was set.
    const bool anyHook =
        policy.onStageBlocked || policy.onDiagnosisReached || policy.onOutcomeReported ||
        policy.diagnosisPayloadExtras || policy.verifyPayloadExtras || policy.outcomeOpenableApps ||
        policy.catalogueRows || policy.onCategoryChoice || policy.chosenAppResults ||
        policy.outcomeLines || policy.keepGoingForm || policy.diagnosisEvidence ||
        policy.postDiagnosisDecline || policy.outcomeLimitation;
    EXPECT_FALSE(anyHook);
}

// Compares addresses, not contents, to show that the default table is built once. Each policy
// still holds its own copy: erasing "warp" from one leaves the entry in the next policy created.
TEST(SpineRenderPolicy, DefaultVideoTableIsSharedAcrossPolicies) {
    EXPECT_EQ(&SpineRenderPolicy::defaultStageVideoURLs(),
              &SpineRenderPolicy::defaultStageVideoURLs());
    SpineRenderPolicy edited;
    edited.stageVideoURLs.erase("warp");
    EXPECT_EQ(SpineRenderPolicy().stageVideoURLs.count("warp"), 1u);
}

// Being offered is the first condition and no tick overrides it. An offered row is then chosen if
// installable preselection is on, if its tick is always, or if its tick is for developers and the
// user is one.
TEST(SpineRenderPolicy, PreselectedRemediationIDs) {
    // "brew:b" appears twice to show that duplicates survive in row order.
    const std::vector<CaskChoice> rows{
        row("brew:a", Tick::never),  row("brew:b", Tick::always), row("brew:c", Tick::developers),
        row("brew:d", Tick::always), row("brew:b", Tick::always),
    };
    const std::set<std::string> all{"brew:a", "brew:b", "brew:c", "brew:d"};

    struct Case {
        const char* name;
        std::vector<CaskChoice> rows;
        // With only a and c offered and installable preselection off, a is never ticked and c
        // needs a developer, so the result is empty for others and {"brew:c"} for a developer.
        std::set<std::string> offered;
        bool preselectsInstallable;
        bool developer;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing offered", rows, {}, true, true, {}},
        {"no rows", {}, all, true, true, {}},
        {"always rows for anyone", rows, all, false, false, {"brew:b", "brew:d", "brew:b"}},
        {"developer rows for a developer",
         rows,
         all,
         false,
         true,
         {"brew:b", "brew:c", "brew:d", "brew:b"}},
        {"installable preselection ticks never rows",
         rows,
         all,
         true,
         false,
         {"brew:a", "brew:b", "brew:c", "brew:d", "brew:b"}},
        {"always rows not offered", rows, {"brew:a", "brew:c"}, false, false, {}},
        {"only offered developer row", rows, {"brew:a", "brew:c"}, false, true, {"brew:c"}},
        {"installable preselection skips unoffered rows",
         rows,
         {"brew:c"},
         true,
         false,
         {"brew:c"}},
        {"offered set names no row", rows, {"brew:x"}, true, true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaskChoice::preselectedRemediationIDs(c.rows, c.offered, c.preselectsInstallable,
                                                        c.developer),
                  c.expected)
            << c.name;
}

// Equality covers the alternative held and its whole payload, including the order of the rows, so
// the same two rows swapped make a different kind.
TEST(SpineRenderPolicy, SpecialStageKindEquality) {
    const auto a = row("brew:a", Tick::never);
    const auto b = row("brew:b", Tick::always);
    struct Case {
        const char* name;
        Kind left, right;
        bool equal;
    } cases[] = {
        {"same items", Kind::caskMultiselect("Apps", "install-apps", {a, b}, true),
         Kind::caskMultiselect("Apps", "install-apps", {a, b}, true), true},
        {"items in another order", Kind::caskMultiselect("Apps", "install-apps", {a, b}, true),
         Kind::caskMultiselect("Apps", "install-apps", {b, a}, true), false},
        {"preselection differs", Kind::caskMultiselect("Apps", "install-apps", {a}, true),
         Kind::caskMultiselect("Apps", "install-apps", {a}, false), false},
        {"payload differs", Kind::groupedInstall("Install", "grouped", "install-grouped"),
         Kind::groupedInstall("Install", "grouped", "install-other"), false},
        {"cases without payload", Kind::languagesMultiselect(), Kind::languagesMultiselect(), true},
        {"different cases", Kind::gitActions(), Kind::projectActions(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.left == c.right, c.equal) << c.name;

    const auto picker = Kind::userPackageInstall("Install", "package name", "hint", "user-pkg");
    // Asking for an alternative that isn't held gives a null pointer, as the last check shows. The
    // assertion therefore has to stop the test before the pointer is dereferenced.
    ASSERT_NE(picker.as<Kind::UserPackageInstall>(), nullptr);
    EXPECT_EQ(picker.as<Kind::UserPackageInstall>()->accessibilityID, "user-pkg");
    EXPECT_EQ(picker.as<Kind::CaskMultiselect>(), nullptr);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
