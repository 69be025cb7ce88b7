/*
 * Checks three static parts of the setup flow model: whether the Command Line Tools' git is
 * missing, whether a run depends on those tools, and when two steps count as equal. The first two
 * read a system profile and a file system held in memory, so no real tools are touched. The second
 * question uses the same profile states as the first and adds the run's list of stage domains. The
 * step tests compare values made by factory functions and need no model instance.
 */
#include "flow/SetupFlowModel.h"

#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::InMemoryFileSystem;
using Step = SetupFlowModel::Step;
using Warning = SetupFlowModel::ReadinessWarning;

constexpr const char* kToolsGit = "/Library/Developer/CommandLineTools/usr/bin/git";

// The two flags are independent: damaged tools still have their path, and absent tools leave it at
// its default.
SystemProfile profileWithTools(bool present, bool damaged) {
    SystemProfile profile;
    if (present)
        profile.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    profile.commandLineToolsDamaged = damaged;
    return profile;
}

// Damage decides first: damaged tools give true even when the git file is there. Healthy tools
// give false although the file system is empty, so the file counts just when the tools are absent.
// Without a profile nothing is known and the answer is false.
TEST(SetupFlowModelChecks, CommandLineToolsGitMissingByTheToolsHealth) {
    struct Case {
        const char* name;
        std::optional<SystemProfile> profile;
        bool gitFileExists;
        bool expected;
    } cases[] = {
        {"no profile", std::nullopt, false, false},
        {"absent tools, no git file", profileWithTools(false, false), false, true},
        {"absent tools, git file left behind", profileWithTools(false, false), true, false},
        {"healthy tools", profileWithTools(true, false), false, false},
        {"damaged tools", profileWithTools(true, true), false, true},
        {"damaged tools with their git file", profileWithTools(true, true), true, true},
    };
    for (const auto& c : cases) {
        // A new file system for every row keeps a git file added by one row from changing the
        // next.
        InMemoryFileSystem fs;
        if (c.gitFileExists)
            fs.addExecutable(kToolsGit);
        EXPECT_EQ(SetupFlowModel::commandLineToolsGitMissing(c.profile, fs), c.expected) << c.name;
    }
}

// Two things must hold together: "clt" is in the list of primary stages, and the profile shows the
// tools' git missing. The file system stays empty, so an absent list, an empty list or an absent
// profile is what turns the answer to false.
TEST(SetupFlowModelChecks, RunNeedsTheToolsOnlyWithTheirStageAmongThePrimaryStages) {
    InMemoryFileSystem fs;
    const std::optional<SystemProfile> damaged = profileWithTools(true, true);
    const std::optional<SystemProfile> healthy = profileWithTools(true, false);
    using Domains = std::optional<std::vector<std::string>>;
    const Domains withTools = std::vector<std::string>{"clt", "homebrew"};
    const Domains withoutTools = std::vector<std::string>{"homebrew", "shell-config"};

    EXPECT_TRUE(SetupFlowModel::runNeedsCommandLineTools(withTools, damaged, fs));
    EXPECT_FALSE(SetupFlowModel::runNeedsCommandLineTools(withTools, healthy, fs));
    EXPECT_FALSE(SetupFlowModel::runNeedsCommandLineTools(withTools, std::nullopt, fs));
    EXPECT_FALSE(SetupFlowModel::runNeedsCommandLineTools(withoutTools, damaged, fs));
    EXPECT_FALSE(SetupFlowModel::runNeedsCommandLineTools(std::nullopt, damaged, fs));
    EXPECT_FALSE(SetupFlowModel::runNeedsCommandLineTools(std::vector<std::string>{}, damaged, fs));
}

TEST(SetupFlowModelSteps, EqualWhenTheSameCaseWithEqualPayloads) {
    NetworkReadinessResult slow;
    slow.verdict = NetworkVerdict::slow;
    slow.downMbps = 2.5;
    // Same verdict, different speed: 2.5 against 1.0 must make the steps unequal, so the verdict
    // alone doesn't settle equality.
    NetworkReadinessResult slower = slow;
    slower.downMbps = 1.0;
    DiskReadinessResult low;
    low.verdict = DiskVerdict::low;
    low.availableBytes = 5'000'000'000;

    EXPECT_EQ(Step::loading(), Step::loading());
    EXPECT_EQ(Step::stage("homebrew"), Step::stage("homebrew"));
    EXPECT_NE(Step::stage("homebrew"), Step::stage("clt"));
    EXPECT_EQ(Step::experienceQuestion(1), Step::experienceQuestion(1));
    EXPECT_NE(Step::experienceQuestion(0), Step::experienceQuestion(1));
    EXPECT_EQ(Step::postDiagnosisDecline("pyenv"), Step::postDiagnosisDecline("pyenv"));
    EXPECT_NE(Step::postDiagnosisDecline("pyenv"), Step::postDiagnosisDecline("conda"));
    EXPECT_EQ(Step::readinessWarning(Warning::network(slow)),
              Step::readinessWarning(Warning::network(slow)));
    EXPECT_NE(Step::readinessWarning(Warning::network(slow)),
              Step::readinessWarning(Warning::network(slower)));
    EXPECT_EQ(Step::readinessWarning(Warning::disk(low)),
              Step::readinessWarning(Warning::disk(low)));
    EXPECT_NE(Step::readinessWarning(Warning::outdatedMacOS(13)),
              Step::readinessWarning(Warning::outdatedMacOS(14)));
    // Both payloads are default values, so the kind of warning alone must keep them apart.
    EXPECT_NE(Step::readinessWarning(Warning::disk(DiskReadinessResult{})),
              Step::readinessWarning(Warning::network(NetworkReadinessResult{})));
    // Cases without payload are equal to themselves only.
    const Step plain[] = {
        Step::loading(),          Step::brewHousekeeping(), Step::diagnosisSummary(),
        Step::loginShellNotice(), Step::interstitial(),     Step::verifying(),
        Step::keepGoingGate(),    Step::outcome(),          Step::satisfaction()};
    // Nine steps give 81 ordered pairs: the nine with i equal to j must be equal and the other 72
    // unequal.
    for (std::size_t i = 0; i < std::size(plain); ++i)
        for (std::size_t j = 0; j < std::size(plain); ++j)
            EXPECT_EQ(plain[i] == plain[j], i == j) << i << " " << j;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
