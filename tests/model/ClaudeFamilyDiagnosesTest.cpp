/*
 * Checks how findings about a Mac become the text, classification and remedies shown for each
 * setup domain. Most tests fill a SystemProfile and a SetupProbeBundle, then ask
 * claudeDomainDiagnosis and claudeDomainRemediations by domain name and compare both with a table.
 * Domains owned by the shared catalogue must give the same answers as the catalogue, and
 * BrewSpineProvider must agree on the foundation domains. One fixture swaps the process-wide
 * product configuration to show that the foundation texts are read from it at call time.
 */
#include "model/ClaudeFamilyDiagnoses.h"
#include "model/BrewSpineProvider.h"
#include "model/ProductConfig.h"
#include "model/SharedStageCatalog.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Classification = SetupDiagnosisClassification;
using R = SetupRemediation;
using Remedies = std::vector<SetupRemediation>;
using Prefix = HomebrewEvidence::PrefixVariable;

const SharedDomainCopy& standardCopy() {
    return SharedDomainCopy::standard();
}

// ---- "claude-cli" --------------------------------------------------------------------------

TEST(ClaudeCLIDiagnosis, FromLocationsAndVersionRun) {
    // The number of distinct copies is judged first: the first row runs cleanly with exit 0 and is
    // still blocked, with no remedy. A path present in both lists counts as one copy, which is why
    // the row that lists the same path twice is ready. With one copy on the PATH the version run
    // decides, and with one only on disk the PATH is repaired instead of reinstalling.
    struct Case {
        const char* name;
        std::vector<std::string> onPath;
        std::vector<std::string> onDisk;
        // Empty when there is no version result to judge, as in the row where nothing is found.
        std::optional<std::int32_t> exitCode;
        // Exit 0 without output does not count as a clean run, so both values must be good for a
        // ready diagnosis.
        std::optional<std::string> output;
        std::string headline;
        std::string detail;
        Classification classification;
        // The PATH repair takes the directory that holds the executable, not the path of the
        // executable itself.
        Remedies remedies;
    } cases[] = {
        {"found twice",
         {"/opt/homebrew/bin/claude"},
         {"/Users/ana/.claude/local/claude"},
         0,
         "2.1.0 (Claude Code)",
         "Claude Code is installed more than once",
         "This Mac has more than one copy of Claude Code (/Users/ana/.claude/local/claude, "
         "/opt/homebrew/bin/claude), so the terminal may run an older one. This app won't remove "
         "any of them, in case you rely on one. The guide linked below explains how to keep the "
         "Homebrew copy and remove the others.",
         Classification::blocked,
         {}},
        {"not found",
         {},
         {},
         std::nullopt,
         std::nullopt,
         "Claude Code CLI isn't installed",
         "This app installs it with Homebrew and checks that it starts.",
         Classification::fixable,
         {R::installClaudeCLI()}},
        {"on the PATH, runs",
         {"/opt/homebrew/bin/claude"},
         {"/opt/homebrew/bin/claude"},
         0,
         "2.1.0 (Claude Code)",
         "Claude Code CLI is ready",
         "`claude` runs: 2.1.0 (Claude Code)",
         Classification::ready,
         {}},
        {"on the PATH, fails",
         {"/opt/homebrew/bin/claude"},
         {},
         1,
         "error",
         "Claude Code CLI needs attention",
         "`claude` is on your PATH but didn't run cleanly. We'll (re)install it via Homebrew.",
         Classification::fixable,
         {R::installClaudeCLI()}},
        {"on the PATH, exits 0 silently",
         {"/opt/homebrew/bin/claude"},
         {},
         0,
         std::nullopt,
         "Claude Code CLI needs attention",
         "`claude` is on your PATH but didn't run cleanly. We'll (re)install it via Homebrew.",
         Classification::fixable,
         {R::installClaudeCLI()}},
        {"only on disk",
         {},
         {"/Users/ana/.claude/local/claude"},
         127,
         std::nullopt,
         "Claude Code is installed, but your terminal can't find it",
         "`claude` exists at /Users/ana/.claude/local/claude but your shell can't find it. We'll "
         "add it to your PATH (after backing up `~/.zprofile`).",
         Classification::fixable,
         {R::repairPath("/Users/ana/.claude/local")}},
    };
    for (const auto& c : cases) {
        SetupProbeBundle bundle;
        bundle.pathVisiblePrimaryTools = c.onPath;
        bundle.installedPrimaryToolLocations = c.onDisk;
        bundle.versionExitCode = c.exitCode;
        bundle.versionOutput = c.output;
        // The whole diagnosis is compared, so the three trailing fields must keep their neutral
        // values in every row.
        const SetupDiagnosis expected{c.headline,   c.detail, c.classification,
                                      std::nullopt, false,    false};
        EXPECT_EQ(claudeCLIDiagnosis(bundle), expected) << c.name;
        // The lookup by domain name must give the same diagnosis as the direct function. The
        // profile is left empty, which shows that this domain is judged from the bundle alone.
        EXPECT_EQ(claudeDomainDiagnosis("claude-cli", {}, bundle), expected) << c.name;
        EXPECT_EQ(claudeDomainRemediations("claude-cli", {}, bundle, SetupSession::empty()),
                  c.remedies)
            << c.name;
    }
}

// A single profile flag decides both the diagnosis and whether a remedy is offered; the bundle
// stays empty throughout. An untouched profile means the app is not installed.
TEST(ClaudeDesktopDiagnosis, InstalledOrNot) {
    SystemProfile installed;
    installed.aiTooling.claudeCodeDesktop = true;
    EXPECT_EQ(claudeDesktopDiagnosis(installed),
              (SetupDiagnosis{"Claude Desktop is installed",
                              "Claude Desktop is installed, including a Code tab for Claude Code "
                              "in the app.",
                              Classification::ready, std::nullopt, false, false}));
    EXPECT_EQ(claudeDesktopDiagnosis({}),
              (SetupDiagnosis{"Claude Desktop isn't installed",
                              "We'll install the Claude desktop app via Homebrew (`claude` cask).",
                              Classification::fixable, std::nullopt, false, false}));
    EXPECT_TRUE(
        claudeDomainRemediations("claude-desktop", installed, {}, SetupSession::empty()).empty());
    EXPECT_EQ(claudeDomainRemediations("claude-desktop", {}, {}, SetupSession::empty()),
              Remedies{R::installClaudeDesktop()});
}

// ---- foundation domains --------------------------------------------------------------------

HomebrewEvidence evidence(std::vector<std::string> onDisk, bool works, Prefix prefix) {
    // Builds consistent findings: when Homebrew works it resolves, exits 0 and leads the PATH, and
    // otherwise all three say the opposite. A test that needs a mixed state changes the result
    // afterwards.
    HomebrewEvidence e;
    e.locationsOnDisk = std::move(onDisk);
    e.resolvesOnPath = works;
    // 127 is the status a shell gives for a command it cannot find.
    e.versionExitCode = works ? 0 : 127;
    e.prefixVariable = std::move(prefix);
    e.homebrewLeadsPath = works;
    return e;
}

// A missing Homebrew is offered for installation on either kind of account; a standard account
// only changes the text and raises the warning. A working copy under the Intel prefix leads to the
// same install remedy, because the profile is Apple silicon. A second copy beside the expected one
// changes the headline but leaves the domain ready, without a remedy.
TEST(ClaudeDomainRemediations, HomebrewRemedyFollowsItsState) {
    const std::string arm = "/opt/homebrew/bin/brew";
    const std::string intel = "/usr/local/bin/brew";
    struct Case {
        const char* name;
        // Empty means that no evidence was gathered, which is read as Homebrew being absent.
        std::optional<HomebrewEvidence> evidence;
        bool administrator;
        std::string headline;
        Classification classification;
        bool nonAdminWarning;
        Remedies remedies;
    } cases[] = {
        {"absent",
         std::nullopt,
         true,
         standardCopy().homebrewFixable.headline,
         Classification::fixable,
         false,
         {R::installHomebrew()}},
        {"absent, standard account",
         std::nullopt,
         false,
         standardCopy().homebrewNotAdmin.headline,
         Classification::fixable,
         true,
         {R::installHomebrew()}},
        {"Intel prefix",
         evidence({intel}, true, Prefix::set("/usr/local")),
         true,
         "Homebrew is set up for an Intel Mac",
         Classification::fixable,
         false,
         {R::installHomebrew()}},
        {"not on the PATH",
         evidence({arm}, false, Prefix::notRead()),
         true,
         "Homebrew is installed, but your terminal can't find it",
         Classification::fixable,
         false,
         {R::repairHomebrewPath()}},
        {"set-up line missing",
         [&] {
             // The lambda is called on the spot to give a state the helper cannot build: brew
             // resolves and runs, but the prefix variable is unset and Homebrew does not lead the
             // PATH. Both signs are set together, so this row does not tell which of them is
             // decisive.
             auto e = evidence({arm}, true, Prefix::unset());
             e.homebrewLeadsPath = false;
             return e;
         }(),
         true,
         "Finish Homebrew setup",
         Classification::fixable,
         false,
         {R::finishHomebrewSetup()}},
        {"ready",
         evidence({arm}, true, Prefix::set("/opt/homebrew")),
         true,
         standardCopy().homebrewReady.headline,
         Classification::ready,
         false,
         {}},
        {"two working copies",
         evidence({arm, intel}, true, Prefix::set("/opt/homebrew")),
         true,
         "Homebrew is installed",
         Classification::ready,
         false,
         {}},
    };
    for (const auto& c : cases) {
        SystemProfile profile;
        // Fixed for all rows, since the verdict on the Intel prefix depends on the architecture.
        profile.architecture = Architecture::appleSilicon;
        profile.isAdministrator = c.administrator;
        SetupProbeBundle bundle;
        bundle.homebrew = c.evidence;
        const auto diagnosis = claudeDomainDiagnosis("homebrew", profile, bundle);
        // The lookup returns an optional, so the test must stop here before the lines below
        // dereference it.
        ASSERT_TRUE(diagnosis) << c.name;
        EXPECT_EQ(diagnosis->headline, c.headline) << c.name;
        EXPECT_EQ(diagnosis->classification, c.classification) << c.name;
        EXPECT_EQ(diagnosis->isNonAdminWarning, c.nonAdminWarning) << c.name;
        // BrewSpineProvider returns a plain diagnosis where the lookup returns an optional; for
        // this domain the two must be equal in every field, beyond those checked above.
        EXPECT_EQ(BrewSpineProvider::diagnosis("homebrew", profile, bundle), *diagnosis) << c.name;
        EXPECT_EQ(claudeDomainRemediations("homebrew", profile, bundle, SetupSession::empty()),
                  c.remedies)
            << c.name;
    }
}

TEST(ClaudeDomainRemediations, CommandLineToolsAndWarp) {
    SystemProfile bare;
    bare.isAdministrator = true;
    SystemProfile tools = bare;
    tools.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    // Starts from the profile with tools present, so the damage flag has to outweigh a path that
    // exists. The result is the same install remedy as for missing tools.
    SystemProfile damaged = tools;
    damaged.commandLineToolsDamaged = true;
    SystemProfile warp;
    warp.terminals.warp = true;
    struct Case {
        const char* name;
        const char* domain;
        SystemProfile profile;
        Classification classification;
        Remedies remedies;
    } cases[] = {
        {"tools missing", "clt", bare, Classification::fixable, {R::installCommandLineTools()}},
        {"tools present", "clt", tools, Classification::ready, {}},
        {"tools damaged", "clt", damaged, Classification::fixable, {R::installCommandLineTools()}},
        {"Warp missing", "warp", bare, Classification::fixable, {R::installWarp()}},
        {"Warp present", "warp", warp, Classification::ready, {}},
    };
    // Both domains are judged from the profile alone, so the bundle is left empty.
    for (const auto& c : cases) {
        const auto diagnosis = claudeDomainDiagnosis(c.domain, c.profile, {});
        ASSERT_TRUE(diagnosis) << c.name;
        EXPECT_EQ(diagnosis->classification, c.classification) << c.name;
        EXPECT_EQ(BrewSpineProvider::diagnosis(c.domain, c.profile, {}), *diagnosis) << c.name;
        EXPECT_EQ(claudeDomainRemediations(c.domain, c.profile, {}, SetupSession::empty()),
                  c.remedies)
            << c.name;
    }
}

// ---- shared and unknown domains ------------------------------------------------------------

TEST(ClaudeDomainDiagnosis, SharedDomainsAreTheCataloguesAndOthersAreUnknown) {
    // The profile and bundle are filled with findings such as two CLI locations, a pending licence
    // and a missing project, so that the comparison covers more than the answers for an untouched
    // Mac.
    SystemProfile profile;
    profile.aiTooling.claudeCliLocations = {"/a/claude", "/b/claude"};
    profile.xcodeLicenseNeedsAcceptance = true;
    SetupProbeBundle bundle;
    bundle.projectExists = false;
    bundle.agentDocNeeded = true;
    const SharedStageCatalog catalog;
    SetupSession developer;
    developer.buildsSoftware = true;
    for (const char* domain : {"ai-claude", "codex", "editor", "notes", "shell-config", "languages",
                               "agent-docs", "project", "skills", "mcp-webfetch", "mcp-workteams",
                               "git", "xcode-license", "homebrew-app", "pellum"}) {
        // Expected values come from the catalogue itself, not from literals, so a change of its
        // texts needs no change here. What the test holds is that these domains pass through
        // unaltered.
        EXPECT_EQ(claudeDomainDiagnosis(domain, profile, bundle),
                  catalog.diagnosis(domain, profile, bundle))
            << domain;
        EXPECT_EQ(claudeDomainRemediations(domain, profile, bundle, developer),
                  catalog.remediations(domain, profile, bundle, developer))
            << domain;
    }
    // The given session reaches the shared remedies.
    EXPECT_EQ(claudeDomainRemediations("project", {}, {}, developer).size(), 3u);

    // Unknown domains give an empty optional and no remedies, not an error. "Homebrew" with a
    // capital letter is among them, so names are matched exactly.
    for (const char* domain : {"python", "java", "user-package", "Homebrew", ""}) {
        EXPECT_FALSE(claudeDomainDiagnosis(domain, profile, bundle)) << domain;
        EXPECT_TRUE(claudeDomainRemediations(domain, profile, bundle, developer).empty()) << domain;
    }
}

// ---- the copy in force ---------------------------------------------------------------------

class DiagnosesInForce : public ::testing::Test {
protected:
    // The configuration is shared by the whole process, so it is saved first and the changes are
    // made on a copy. Only three texts differ from the saved one, each marked so that it cannot be
    // mistaken for the standard copy.
    void SetUp() override {
        saved_ = ProductConfig::current();
        ProductConfig config = saved_;
        config.sharedDomainCopy.cltReady = {"Tools ready (edition)", "edition detail"};
        config.sharedDomainCopy.warpFixable = {"Get Warp (edition)", "edition warp"};
        config.sharedDomainCopy.homebrewFixable = {"Get Homebrew (edition)", "edition brew"};
        ProductConfig::install(config);
    }
    // GoogleTest calls this even after a failed assertion in the test body, so later tests see the
    // saved configuration again.
    void TearDown() override { ProductConfig::install(saved_); }

private:
    ProductConfig saved_;
};

// The profile is chosen to reach exactly the three replaced texts. The tools path makes "clt"
// ready, the terminal and Homebrew are absent, and the administrator flag selects the ordinary
// Homebrew text instead of the one for standard accounts.
TEST_F(DiagnosesInForce, FoundationTextsComeFromTheConfigurationInForce) {
    SystemProfile profile;
    profile.isAdministrator = true;
    profile.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    struct Case {
        const char* domain;
        std::string headline;
    } cases[] = {
        {"clt", "Tools ready (edition)"},
        {"warp", "Get Warp (edition)"},
        {"homebrew", "Get Homebrew (edition)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(claudeDomainDiagnosis(c.domain, profile, {})->headline, c.headline);
        EXPECT_EQ(BrewSpineProvider::diagnosis(c.domain, profile, {}).headline, c.headline);
    }
}

// ---- BrewSpineProvider ---------------------------------------------------------------------

TEST(BrewSpineProvider, DiagnosisOfOtherDomains) {
    // Unlike claudeDomainDiagnosis, this provider always returns a diagnosis. A domain it does not
    // know gets its own name as headline and the unknown classification. That includes
    // "claude-cli", which the other lookup does know, so the two cannot be exchanged freely.
    SystemProfile profile;
    profile.aiTooling.claudeCodeDesktop = true;
    const SharedStageCatalog catalog;
    struct Case {
        const char* domain;
        // The catalogue's optional is dereferenced while the table is built, so a row added this
        // way must name a domain the catalogue has.
        SetupDiagnosis expected;
    } cases[] = {
        {"user-package",
         {"Install software packages", "", Classification::fixable, std::nullopt, false, false}},
        {"python", {"python", "", Classification::unknown, std::nullopt, false, false}},
        {"claude-cli", {"claude-cli", "", Classification::unknown, std::nullopt, false, false}},
        {"ai-claude", *catalog.diagnosis("ai-claude", profile, {})},
        {"git", *catalog.diagnosis("git", profile, {})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrewSpineProvider::diagnosis(c.domain, profile, {}), c.expected) << c.domain;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
