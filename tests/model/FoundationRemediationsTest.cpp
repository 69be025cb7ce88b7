/*
 * Checks which remedies foundationRemediations offers for a domain, by comparing the remedies' IDs
 * in order. Each call is handed a stub diagnosis function with a fixed classification, so a test
 * can change the diagnosis, the probe evidence or the session separately and see which of them the
 * result follows. Homebrew is expected to follow the state read from the evidence, clt and warp
 * the classification, and project the session. The probe evidence is built in memory, so the Mac
 * running the tests has no part in the answers.
 */
#include "model/FoundationRemediations.h"

#include "fakes/WorkflowListing.h"
#include "model/FoundationDiagnoses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::ids;

using Classification = SetupDiagnosisClassification;
using Prefix = HomebrewEvidence::PrefixVariable;

constexpr const char* kArmBrew = "/opt/homebrew/bin/brew";
constexpr const char* kIntelBrew = "/usr/local/bin/brew";

// A diagnosis function that classifies every domain the same way, whatever the Mac shows: the
// rule must follow the edition's diagnosis, not diagnose the Mac itself.
DomainDiagnosisFunction alwaysClassified(Classification classification) {
    return [classification](const std::string& domainID, const SystemProfile&,
                            const SetupProbeBundle&) {
        SetupDiagnosis diagnosis;
        // The headline only echoes the domain; these tests compare remedy IDs, so the
        // classification is the part that matters.
        diagnosis.headline = domainID;
        diagnosis.classification = classification;
        return diagnosis;
    };
}

// Builds a bundle in which only the Homebrew evidence is filled in; the other probes keep their
// defaults. The version exit code is fixed at 0, so the cases differ only in the copies on disk,
// the PATH lookup, the prefix variable and whether Homebrew leads PATH.
SetupProbeBundle homebrewEvidence(std::vector<std::string> onDisk, bool resolvesOnPath,
                                  Prefix prefix, bool leadsPath) {
    HomebrewEvidence evidence;
    evidence.locationsOnDisk = std::move(onDisk);
    evidence.resolvesOnPath = resolvesOnPath;
    evidence.versionExitCode = 0;
    evidence.prefixVariable = std::move(prefix);
    evidence.homebrewLeadsPath = leadsPath;
    SetupProbeBundle bundle;
    bundle.homebrew = evidence;
    return bundle;
}

TEST(FoundationRemediations, HomebrewFollowsItsStateNotTheDiagnosis) {
    // The cases share an Apple silicon profile, which is why a lone copy under /usr/local is
    // expected to be intelPrefix and not ready.
    SystemProfile arm;
    arm.architecture = Architecture::appleSilicon;
    const Prefix armPrefix = Prefix::set("/opt/homebrew");
    struct Case {
        const char* name;
        // The remedies depend on this evidence through the state. With two copies, for instance,
        // the expected list is empty although the state isn't ready, so an empty list doesn't mean
        // that Homebrew is in order.
        SetupProbeBundle bundle;
        HomebrewState state;
        std::vector<std::string> remedies;
    } cases[] = {
        {"ready", homebrewEvidence({kArmBrew}, true, armPrefix, true), HomebrewState::ready, {}},
        {"two copies",
         homebrewEvidence({kArmBrew, kIntelBrew}, true, armPrefix, true),
         HomebrewState::twoCopies,
         {}},
        {"not on PATH",
         homebrewEvidence({kArmBrew}, false, Prefix::notRead(), false),
         HomebrewState::notOnPath,
         {"path-repair:homebrew"}},
        {"set-up line missing",
         homebrewEvidence({kArmBrew}, true, Prefix::unset(), false),
         HomebrewState::shellenvMissing,
         {"shellenv:homebrew"}},
        {"Intel copy on Apple silicon",
         homebrewEvidence({kIntelBrew}, true, Prefix::set("/usr/local"), true),
         HomebrewState::intelPrefix,
         {"homebrew"}},
        {"absent",
         homebrewEvidence({}, false, Prefix::notRead(), false),
         HomebrewState::absent,
         {"homebrew"}},
    };
    for (const auto& c : cases) {
        // Asserted first, because the remedies below mean nothing if the evidence produced a
        // different state. A mismatch ends the whole test, not just this case.
        ASSERT_EQ(homebrewState(arm, c.bundle), c.state) << c.name;
        // Whatever the edition's diagnosis says, the state alone decides.
        for (Classification classification :
             {Classification::ready, Classification::fixable, Classification::blocked}) {
            // The absent case, for example, must offer "homebrew" even when the stub says ready,
            // and the ready case must offer nothing even when the stub says fixable.
            EXPECT_EQ(ids(foundationRemediations("homebrew", alwaysClassified(classification), arm,
                                                 c.bundle, SetupSession::empty())),
                      c.remedies)
                << c.name;
        }
    }
}

TEST(FoundationRemediations, ToolsAndWarpAreOfferedOnlyWhenTheEditionFindsThemFixable) {
    struct Case {
        const char* domain;
        Classification classification;
        std::vector<std::string> remedies;
    } cases[] = {
        {"clt", Classification::fixable, {"clt"}},
        {"clt", Classification::ready, {}},
        {"clt", Classification::blocked, {}},
        {"clt", Classification::unknown, {}},
        {"warp", Classification::fixable, {"brew:warp"}},
        {"warp", Classification::ready, {}},
        {"warp", Classification::blocked, {}},
    };
    for (const auto& c : cases) {
        // The profile, bundle and session stay empty throughout, so the classification is the only
        // input that changes for a domain. A blocked domain gets an empty list just as a ready one
        // does.
        EXPECT_EQ(
            ids(foundationRemediations(c.domain, alwaysClassified(c.classification),
                                       SystemProfile{}, SetupProbeBundle{}, SetupSession::empty())),
            c.remedies)
            << c.domain << " " << rawValue(c.classification);
    }
}

TEST(FoundationRemediations, OtherDomainsTakeTheCataloguesRemediesForTheCallersSession) {
    // Held at fixable for the whole test, so the two project results can differ only through the
    // session.
    const auto diagnose = alwaysClassified(Classification::fixable);
    SetupSession developer;
    developer.buildsSoftware = true;
    EXPECT_EQ(ids(foundationRemediations("project", diagnose, SystemProfile{}, SetupProbeBundle{},
                                         developer)),
              (std::vector<std::string>{"example:simple", "example:coding", "example:complete"}));
    // Without buildsSoftware the same domain and diagnosis shrink from three examples to the
    // simple one.
    EXPECT_EQ(ids(foundationRemediations("project", diagnose, SystemProfile{}, SetupProbeBundle{},
                                         SetupSession::empty())),
              std::vector<std::string>{"example:simple"});
    // A typed package offers nothing of its own; an unknown domain gets the catalogue's nothing.
    EXPECT_TRUE(foundationRemediations("user-package", diagnose, SystemProfile{},
                                       SetupProbeBundle{}, developer)
                    .empty());
    EXPECT_TRUE(foundationRemediations("no-such-domain", diagnose, SystemProfile{},
                                       SetupProbeBundle{}, developer)
                    .empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
