/*
 * Checks the Python edition from its probe results to its finished configuration. Sample installs
 * are packed into probe bundles, and from these come the evidence rows shown with the diagnosis,
 * the name of a competing Python manager and the warning that its Python still runs. The rows of
 * apps to open depend on a globally installed set of hooks, which the test concerned puts in place
 * and clears again. The last test looks at the assembled product: identity, strategies and the
 * render policy.
 */
#include "editions/claude/ClaudeRenderPolicy.h"
#include "editions/python/PythonProber.h"
#include "editions/python/PythonRenderPolicy.h"
#include "editions/python/PythonSetupVerifier.h"
#include "editions/python/PythonSpineCopy.h"
#include "editions/python/PythonSpineProvider.h"
#include "model/ProductConfig.h"
#include "model/SetupRemediation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Origin = PythonInstall::Origin;

const std::string kHome = "/Users/tester";
// Lies under kHome, so it is described as being in the home folder, and it doubles as the path the
// shell finds when uv is in charge.
const std::string kUvPython =
    kHome + "/.local/share/uv/python/cpython-3.13.1-macos-aarch64-none/bin/python3";
const PythonInstall kApple{Origin::apple(), "/usr/bin/python3", "3.9.6"};
const PythonInstall kHomebrew{Origin::homebrew(), "/opt/homebrew/bin/python3", "3.13.1"};
const PythonInstall kUv{Origin::uv(), kUvPython, "3.13.1"};
// Other managers share one kind of origin and carry their name as text, so a manager the code has
// no special knowledge of can be represented too.
const PythonInstall kPyenv{Origin::competing("pyenv"),
                           kHome + "/.pyenv/versions/3.11.9/bin/python3", "3.11.9"};
// No version, as for an install whose version could not be read.
const PythonInstall kConda{Origin::competing("conda"), kHome + "/miniconda3/bin/python3",
                           std::nullopt};

// Separates what is installed from what the shell finds: the list fills the inventory, the two
// paths say where python and python3 lead. An unset path means the name is not found. The verdict
// keeps python ahead of python3, and the evidence rows follow that order.
SetupProbeBundle pythons(std::vector<PythonInstall> installs, std::optional<std::string> python,
                         std::optional<std::string> python3, std::optional<bool> uvResolves) {
    SetupProbeBundle bundle;
    bundle.pythonInventory = PythonInventory{std::move(installs), kHome};
    bundle.pythonPathVerdict =
        PythonPathVerdict{{"python", std::move(python)}, {"python3", std::move(python3)}};
    bundle.pythonUvResolves = uvResolves;
    return bundle;
}

// Compared with an optional text further down, so a missing note counts as a mismatch instead of
// as an empty string.
const char* kNote = "Continue to install a current Python with uv, the Python manager. It will "
                    "work in every new terminal window.";

TEST(PythonDiagnosisEvidence, InstallAndResolutionRows) {
    EXPECT_EQ(
        pythonInstallRow(kApple, kHome),
        "Python 3.9.6 \u2014 Apple, in /usr/bin, used by macOS itself, not for your projects");
    EXPECT_EQ(pythonInstallRow(kUv, kHome), "Python 3.13.1 \u2014 uv, in your home folder");
    EXPECT_EQ(pythonInstallRow({Origin::competing("conda"), kHome, std::nullopt}, kHome),
              "Python \u2014 conda, in your home folder");
    // Being in the home folder needs a match up to a slash: /Users/testerx begins with the same
    // letters as /Users/tester, yet the row must show the folder itself.
    EXPECT_EQ(pythonInstallRow({Origin::pythonOrg(), "/Users/testerx/bin/python3", "3.12"}, kHome),
              "Python 3.12 \u2014 python.org, in /Users/testerx/bin")
        << "a neighbouring home folder is no home folder";

    // The path a command leads to is looked up among the known installs to get origin and version.
    // A path that matches none of them is still reported as found, but nothing is claimed about
    // whose it is.
    const PythonInventory inventory{{kApple, kUv}, kHome};
    EXPECT_EQ(pythonResolutionRow(inventory, {"python", std::nullopt}),
              "`python` \u2014 not found");
    EXPECT_EQ(pythonResolutionRow(inventory, {"python3", "/usr/bin/python3"}),
              "`python3` \u2014 Apple 3.9.6");
    EXPECT_EQ(pythonResolutionRow(inventory, {"python", "/somewhere/else/python"}),
              "`python` \u2014 found");
}

TEST(PythonDiagnosisEvidence, SectionsAndNote) {
    {
        // The traces name the block in any failure, and the braces end each trace before the next
        // begins.
        SCOPED_TRACE("no Python at all");
        const auto evidence =
            pythonDiagnosisEvidence(pythons({}, std::nullopt, std::nullopt, false));
        ASSERT_TRUE(evidence);
        // The size is asserted because the sections are indexed right after; a missing one would
        // otherwise be read out of bounds.
        ASSERT_EQ(evidence->sections.size(), 2u);
        EXPECT_EQ(evidence->sections[0],
                  (DiagnosisEvidence::Section{"No Python is installed yet:",
                                              {"We did not find any Python on this Mac."}}));
        EXPECT_EQ(evidence->sections[1],
                  (DiagnosisEvidence::Section{
                      "What runs when you type Python commands in a terminal:",
                      {"`python` \u2014 not found", "`python3` \u2014 not found"}}));
        // Nothing is installed and uv resolves nothing, so the note offering an install has to
        // appear.
        EXPECT_EQ(evidence->note, kNote);
    }
    {
        SCOPED_TRACE("Apple's Python");
        const auto evidence =
            pythonDiagnosisEvidence(pythons({kApple}, std::nullopt, "/usr/bin/python3", false));
        ASSERT_TRUE(evidence);
        EXPECT_EQ(evidence->sections[0].heading, "Python already on this Mac:");
        EXPECT_EQ(evidence->sections[0].rows,
                  std::vector<std::string>{"Python 3.9.6 \u2014 Apple, in /usr/bin, used by "
                                           "macOS itself, not for your projects"});
    }
    // The note is left out when both names lead to uv's Python and uv also resolves one.
    EXPECT_FALSE(pythonDiagnosisEvidence(pythons({kUv}, kUvPython, kUvPython, true))->note)
        << "uv owns what the shell runs";
    // Same paths, but uv cannot resolve a Python: owning the commands is not enough to drop the
    // note.
    EXPECT_EQ(pythonDiagnosisEvidence(pythons({kUv}, kUvPython, kUvPython, false))->note, kNote);
    EXPECT_EQ(pythonDiagnosisEvidence(
                  pythons({kUv, kHomebrew}, "/opt/homebrew/bin/python3", kUvPython, true))
                  ->note,
              kNote)
        << "python is tried before python3";
}

// Two separate questions: the owner is a known competing manager that is installed, while the
// limitation depends on what the shell runs. With pyenv installed but Homebrew's Python running,
// there is an owner and no limitation. With an unknown manager running, there is a limitation and
// no owner to name. One of the two commands is enough: python is Apple's in the conda case, yet
// python3 leads to conda.
TEST(PythonRenderPolicy, OwnerAndLimitation) {
    // A shim path, not the path of the pyenv install in the inventory, so an exact path comparison
    // would not recognise it.
    const std::string pyenvShim = kHome + "/.pyenv/shims/python";
    struct Case {
        const char* name;
        SetupProbeBundle bundle;
        std::optional<std::string> owner;
        bool limited;
    } cases[] = {
        {"the shell runs pyenv", pythons({kApple, kPyenv}, pyenvShim, pyenvShim, true), "pyenv",
         true},
        {"conda and pyenv installed, python from Homebrew",
         pythons({kHomebrew, kPyenv, kConda}, "/opt/homebrew/bin/python3",
                 "/opt/homebrew/bin/python3", true),
         "pyenv", false},
        {"python3 leads to conda",
         pythons({kApple, kConda}, "/usr/bin/python3", kHome + "/miniconda3/bin/python3", true),
         "conda", true},
        {"an unknown manager runs",
         pythons({{Origin::competing("hatch"), kHome + "/.hatch/py", "3.12"}}, kHome + "/.hatch/py",
                 std::nullopt, true),
         std::nullopt, true},
        {"no Python probes", SetupProbeBundle{}, std::nullopt, false},
        {"nothing competing", pythons({kApple, kUv}, kUvPython, kUvPython, true), std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pythonCompetingOwner(c.bundle), c.owner);
        EXPECT_EQ(pythonOutcomeLimitation(c.bundle).has_value(), c.limited);
    }
    // Tied to the first row of the table, the pyenv case, because the owner's name is part of the
    // sentence. Keep that row first.
    EXPECT_EQ(pythonOutcomeLimitation(cases[0].bundle),
              "When you type python, the version from pyenv still runs. Your projects work with "
              "uv run and uv add. To change which Python runs by default, see pyenv's own "
              "instructions.");
    // Without Python probes there is nothing to show, so no evidence is returned, unlike a probed
    // Mac with an empty inventory, which gets two sections.
    EXPECT_FALSE(pythonDiagnosisEvidence(SetupProbeBundle{}));
}

TEST(PythonRenderPolicy, AppsToOpenStartWithJupyter) {
    ClaudeOutcomeEditorRows::install({
        [](const std::optional<SystemProfile>& profile) {
            // The label changes with the profile, which lets the checks below see whether the
            // profile, or its absence, reaches the hook.
            return std::vector<SpineRenderPolicy::OpenableApp>{
                {profile ? "Open Zed" : "Open nothing", "Zed.app", false, std::nullopt}};
        },
        [](const std::optional<SystemProfile>&) {
            return std::vector<SpineRenderPolicy::OpenableApp>{
                {"Open Pellum", "Pellum.app", true, std::nullopt}};
        },
    });
    // Reduces the rows to their labels; the comparison then covers order and wording but not the
    // other fields.
    const auto labels = [](const std::vector<SpineRenderPolicy::OpenableApp>& apps) {
        std::vector<std::string> result;
        for (const auto& app : apps)
            result.push_back(app.label);
        return result;
    };
    SystemProfile profile;
    profile.aiTooling.claudeCodeDesktop = true;
    profile.aiTooling.chatgptDesktop = true;
    profile.aiTooling.warpApp = true;
    // The first hook's row belongs between ChatGPT and Warp, the second hook's after Warp. The
    // exact list fails if either moves.
    EXPECT_EQ(labels(pythonOutcomeOpenableApps(profile, std::nullopt)),
              (std::vector<std::string>{"Open Jupyter", "Open Claude Desktop", "Open ChatGPT",
                                        "Open Zed", "Open Warp", "Open Pellum"}));
    // With no profile the rows for detected apps disappear, while Jupyter stays and both hooks are
    // still asked.
    EXPECT_EQ(labels(pythonOutcomeOpenableApps(std::nullopt, std::nullopt)),
              (std::vector<std::string>{"Open Jupyter", "Open nothing", "Open Pellum"}));
    // Clears the shared hooks for the tests that follow. The checks above use EXPECT so that a
    // mismatch does not return early and skip this line.
    ClaudeOutcomeEditorRows::install({});
}

TEST(PythonProductConfig, Edition) {
    const ProductConfig config = ProductConfig::python();
    EXPECT_EQ(config.appID, "qrvn-python");
    EXPECT_EQ(config.cacheDirName, "QuorvanePython");
    // Checking the endings leaves out the maker's domain and the site addresses, which can change
    // without touching this test.
    EXPECT_TRUE(config.userDefaultsPrefix.ends_with(".qrvn.python"));
    EXPECT_TRUE(config.urls.warpAffiliate.ends_with("utm_content=qrvn_python"));
    EXPECT_TRUE(config.urls.troubleshooting.ends_with("/python"));
    EXPECT_EQ(config.consent.whatBullets.size(), 3u);
    EXPECT_EQ(config.consent.privacyBullets.size(), 4u);
    EXPECT_EQ(config.copy.welcomeHeadline, "Set up Python on your Mac");
    // Asserted because the two questions are indexed next, and their order is part of the check.
    ASSERT_EQ(config.preDiagnosisQuestions.size(), 2u);
    EXPECT_EQ(config.preDiagnosisQuestions[0].key, "experience");
    EXPECT_EQ(config.preDiagnosisQuestions[1].key, "workplace");

    const auto* provider = dynamic_cast<const PythonSpineProvider*>(config.spineProvider.get());
    ASSERT_TRUE(provider);
    EXPECT_TRUE(provider->offersPellum);
    EXPECT_TRUE(dynamic_cast<const PythonSetupVerifier*>(config.verifier.get()));
    EXPECT_TRUE(dynamic_cast<const PythonProber*>(config.prober.get()));
    EXPECT_TRUE(dynamic_cast<const PythonSpineCopy*>(config.spineCopy.get()));

    // A reference into config, so it is valid as long as config is in scope.
    const SpineRenderPolicy& policy = config.spinePolicy;
    // The sizes catch an entry added or lost anywhere in these collections, while the lookups by
    // key check selected values. Adding a stage or article to the edition means updating the
    // count.
    EXPECT_EQ(policy.stageArticlePaths.size(), 20u);
    EXPECT_EQ(policy.stageArticlePaths.at("python"), "python/uv");
    EXPECT_EQ(policy.specialStages.size(), 11u);
    EXPECT_EQ(policy.homebrewIndependentDomains.size(), 9u);
    // Python itself is not in the independent set, in contrast to the java-package stage of the
    // Java editions.
    EXPECT_FALSE(policy.homebrewIndependentDomains.contains("python"));
    EXPECT_TRUE(policy.advanceOnPartialFailureDomains.contains("python-project"));
    EXPECT_EQ(policy.fallbackArticlePath, "quorvane/coming-soon");
    EXPECT_EQ(policy.diskReadiness->worstCaseInstallBytes, 5'192'548'352);
    EXPECT_EQ(policy.remediationCaptions.at(SetupRemediation::installWarp().id()),
              "Installs with Homebrew. Feldrake recommends Warp.");
    EXPECT_TRUE(policy.skipsAIScreensWithoutAssistant);
    EXPECT_FALSE(policy.alwaysEntersOfferBand);
    // Shows just that the five hooks are filled in; what the first, third and fourth return is
    // checked in the tests above.
    EXPECT_TRUE(policy.diagnosisEvidence && policy.postDiagnosisDecline &&
                policy.outcomeLimitation && policy.outcomeOpenableApps && policy.onOutcomeReported);
    // The stage is asked for one particular kind and gives a null pointer if it holds another,
    // hence the ASSERT before its items are read.
    const auto* codex =
        policy.specialStages.at("codex").as<SpineRenderPolicy::SpecialStageKind::CaskMultiselect>();
    ASSERT_TRUE(codex);
    ASSERT_EQ(codex->items.size(), 2u);
    // The command-line tool has to be the second of the two items, so swapping them fails.
    EXPECT_EQ(codex->items[1].accessibilityID, "install-codex-cli");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
