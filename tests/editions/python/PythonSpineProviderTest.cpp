/*
 * Pins down the Python edition's setup plan: which stages appear and in what order, how probe
 * results become a diagnosis, and which remedies and texts follow from it. Bundles are built by
 * hand, so no shell or disk is involved. A bundle goes to a diagnosis function and also to the
 * provider's remedies, and the two have to agree: a ready Python stage offers nothing, a fixable
 * one offers uv. The screen and row texts are then checked against hand-made diagnoses.
 */
#include "editions/python/PythonSpineProvider.h"
#include "editions/python/PythonSpineCopy.h"
#include "fakes/WorkflowListing.h"
#include "model/FoundationDiagnoses.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::ids;
using test::steps;

using Placement = DomainPlacement;
using Origin = PythonInstall::Origin;
using Class = SetupDiagnosisClassification;
using Step = std::pair<std::string, Placement>;

const std::string kHome = "/Users/tester";
const std::string kUvPython =
    kHome + "/.local/share/uv/python/cpython-3.13.1-macos-aarch64-none/bin/python3";

// Leaves the rest of the bundle unset, so a diagnosis built from it rests on the installs, the two
// resolved paths and uv's answer. An empty uvResolves means the question was never answered, which
// differs from false.
SetupProbeBundle pythons(std::vector<PythonInstall> installs, std::optional<std::string> python,
                         std::optional<std::string> python3, std::optional<bool> uvResolves) {
    SetupProbeBundle bundle;
    bundle.pythonInventory = PythonInventory{std::move(installs), kHome};
    bundle.pythonPathVerdict =
        PythonPathVerdict{{"python", std::move(python)}, {"python3", std::move(python3)}};
    bundle.pythonUvResolves = uvResolves;
    return bundle;
}

PythonInstall uvInstall(std::string path = kUvPython) {
    return {Origin::uv(), std::move(path), "3.13.1"};
}

// Builds the expected plan independently of the provider and compares identifiers, placements and
// order. The full plan has 8 primary steps, 2 offers and 11 optional ones, which makes 21.
TEST(PythonSpineProvider, StagePlan) {
    std::vector<Step> primary;
    for (const char* id : {"clt", "shell-config", "xcode-license", "homebrew", "homebrew-app",
                           "warp", "pellum", "python"})
        primary.emplace_back(id, Placement::primary);
    const std::vector<Step> offers{{"python-project", Placement::offer},
                                   {"jupyter-project", Placement::offer}};
    // The team step belongs between the web fetch step and the agent docs, so it is inserted in
    // the middle of the band and not appended. The band has 11 steps with it and 10 without.
    const auto optional = [](bool team) {
        std::vector<Step> band;
        for (const char* id : {"ai-claude", "codex", "project", "skills", "mcp-webfetch"})
            band.emplace_back(id, Placement::optional);
        if (team)
            band.emplace_back("mcp-workteams", Placement::optional);
        for (const char* id : {"agent-docs", "editor", "notes", "languages", "git"})
            band.emplace_back(id, Placement::optional);
        return band;
    };
    const auto plan = [&](bool pellum, bool team) {
        std::vector<Step> all = primary;
        // Removes the entry by value, so python directly follows warp. With no team step either,
        // the count is 7 + 2 + 10 = 19.
        if (!pellum)
            std::erase(all, Step{"pellum", Placement::primary});
        all.insert(all.end(), offers.begin(), offers.end());
        const auto band = optional(team);
        all.insert(all.end(), band.begin(), band.end());
        return all;
    };

    struct Case {
        const char* name;
        bool pellum;
        std::optional<std::string> workplace;
        std::size_t count;
        bool team;
    } cases[] = {
        {"full plan, team at work", true, "work-6-15", 21, true},
        {"solo leaves the team servers out", true, "solo", 20, false},
        {"no answer leaves them out", true, std::nullopt, 20, false},
        {"without the project editor python follows warp", false, "solo", 19, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PythonSpineProvider provider;
        provider.offersPellum = c.pellum;
        SetupSession session;
        // Only the workplace value that names a team adds the team step; "solo" and a missing
        // answer give the same plan.
        session.workplaceBucket = c.workplace;
        const auto planned = steps(provider.workflow(std::nullopt, {}, {}, session));
        EXPECT_EQ(planned.size(), c.count);
        EXPECT_EQ(planned, plan(c.pellum, c.team));
    }
    // With a string as the first argument there is no workflow at all, not an empty one.
    EXPECT_FALSE(PythonSpineProvider{}.workflow(std::string("x"), {}, {}, {}));
}

// Ready needs two things: uv answers in a login shell, and the shell's Python leads to uv. The
// path of python is looked at first and python3 stands in when python is missing. A path in
// .local/bin counts only if the inventory holds a uv install, because the link alone does not show
// who made it.
TEST(PythonSpineProvider, PythonStageDiagnosis) {
    const auto homebrewPython =
        PythonInstall{Origin::homebrew(), "/opt/homebrew/bin/python3", "3.13.1"};
    const auto applePython = PythonInstall{Origin::apple(), "/usr/bin/python3", "3.9.6"};
    struct Case {
        const char* name;
        SetupProbeBundle bundle;
        Class expected;
    } cases[] = {
        {"uv's Python on the path and uv answers",
         pythons({uvInstall()}, kUvPython, kUvPython, true), Class::ready},
        {"uv does not answer in a login shell", pythons({uvInstall()}, kUvPython, kUvPython, false),
         Class::fixable},
        {"uv's answer unknown counts as not answering",
         pythons({uvInstall()}, kUvPython, kUvPython, std::nullopt), Class::fixable},
        {"python leads to Homebrew, python3 to Apple",
         pythons({applePython, homebrewPython, uvInstall()}, "/opt/homebrew/bin/python3",
                 "/usr/bin/python3", true),
         Class::fixable},
        {"python3 leads into uv when python is missing",
         pythons({uvInstall()}, std::nullopt, kUvPython, true), Class::ready},
        {"uv's link in .local/bin",
         pythons({uvInstall()}, kHome + "/.local/bin/python3", std::nullopt, true), Class::ready},
        {"no uv install although python is in .local/bin",
         pythons({homebrewPython}, kHome + "/.local/bin/python", std::nullopt, true),
         Class::fixable},
        {"no probe results", SetupProbeBundle{}, Class::fixable},
    };
    // Ties three things to the classification, so that they cannot drift apart: the headline, the
    // verdict itself and the remedy list, which is empty exactly when the stage is ready.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto diagnosis = pythonStageDiagnosis(c.bundle);
        EXPECT_EQ(diagnosis.classification, c.expected);
        EXPECT_EQ(diagnosis.headline, c.expected == Class::ready ? "Python is set up with uv"
                                                                 : "Install Python with uv");
        EXPECT_EQ(ids(PythonSpineProvider{}.remediations("python", {}, c.bundle, {})),
                  c.expected == Class::ready ? std::vector<std::string>{}
                                             : std::vector<std::string>{"brew:uv"});
    }
}

// A uv install's folder matches a resolved path as plain text: "/x/bin" is a prefix of
// "/x/bin2/python", so a Python in a neighbouring folder counts as uv's.
TEST(PythonSpineProvider, InstallFolderMatchesAsPlainTextPrefix) {
    const auto inventory = PythonInventory{{uvInstall("/x/bin/python3")}, kHome};
    const auto verdict = [](std::string path) {
        return PythonPathVerdict{{"python", std::move(path)}, {"python3", std::nullopt}};
    };
    // The folder compared is that of the install's python3, "/x/bin", so python matches as well
    // although the inventory lists only python3.
    EXPECT_TRUE(pythonShellResolvesToUv(inventory, verdict("/x/bin/python3")));
    EXPECT_TRUE(pythonShellResolvesToUv(inventory, verdict("/x/bin/python")));
    EXPECT_TRUE(pythonShellResolvesToUv(inventory, verdict("/x/bin2/python")));
    EXPECT_FALSE(pythonShellResolvesToUv(inventory, verdict("/x/lib/python")));
    // This path lies outside the install's folder and is accepted for its ".local/share/uv/" part.
    EXPECT_TRUE(pythonShellResolvesToUv(inventory, verdict("/elsewhere/.local/share/uv/py")));
}

// An unset project flag reads as not existing, so the stage is fixable. The two project stages
// differ once they are done: the Python example stays on offer, while the Jupyter example is
// offered only when the project is absent or still needs its install.
TEST(PythonSpineProvider, ProjectStages) {
    SetupProbeBundle bundle;
    EXPECT_EQ(pythonProjectDiagnosis(bundle).classification, Class::fixable);
    bundle.pythonProjectExists = true;
    EXPECT_EQ(pythonProjectDiagnosis(bundle).classification, Class::ready);
    EXPECT_EQ(ids(PythonSpineProvider{}.remediations("python-project", {}, bundle, {})),
              std::vector<std::string>{"example:python"})
        << "offered even when the project exists";

    using State = JupyterProject::State;
    struct Case {
        State state;
        std::vector<std::string> remedies;
    } cases[] = {
        {State::absent, {"example:jupyter"}},
        {State::needsInstall, {"example:jupyter"}},
        {State::ready, {}},
        {State::otherFolder, {}},
    };
    for (const auto& c : cases) {
        SetupProbeBundle jupyter;
        jupyter.jupyterProject = c.state;
        EXPECT_EQ(ids(PythonSpineProvider{}.remediations("jupyter-project", {}, jupyter, {})),
                  c.remedies)
            << static_cast<int>(c.state);
    }
}

// The bare profile has nothing installed and belongs to an administrator, so each foundation stage
// asked for offers its one remedy. Setting the terminal flag in a copy removes the remedy for that
// stage.
TEST(PythonSpineProvider, FoundationRemedies) {
    SystemProfile bare;
    bare.isAdministrator = true;
    PythonSpineProvider provider;
    EXPECT_EQ(ids(provider.remediations("clt", bare, {}, {})), std::vector<std::string>{"clt"});
    EXPECT_EQ(ids(provider.remediations("homebrew", bare, {}, {})),
              std::vector<std::string>{"homebrew"});
    EXPECT_EQ(ids(provider.remediations("warp", bare, {}, {})),
              std::vector<std::string>{"brew:warp"});
    SystemProfile withWarp = bare;
    withWarp.terminals.warp = true;
    EXPECT_TRUE(provider.remediations("warp", withWarp, {}, {}).empty());

    const auto unknown = PythonSpineProvider::diagnosis("made-up", bare, {});
    // An identifier the provider does not know gives a diagnosis with the identifier as its
    // headline and the class unknown, so callers always get something to show.
    EXPECT_EQ(unknown, (SetupDiagnosis{"made-up", "", Class::unknown, std::nullopt, false, false}));
}

TEST(PythonSpineCopy, ScreensAndRows) {
    const PythonSpineCopy copy;
    SetupDiagnosis ready{"Python is set up with uv", "", Class::ready, std::nullopt, false, false};
    EXPECT_EQ(copy.screenCopy("python", ready)->headline, "Install Python with uv")
        << "the python screen reads the same whatever the diagnosis";
    EXPECT_EQ(copy.screenCopy("python", std::nullopt)->windowTitle, "Python");

    // The headline constant is what marks this case: Homebrew is present but the terminal cannot
    // find it. The screen then shows the diagnosis detail as its body, so changing the headline
    // elsewhere without the constant would lose this text.
    SetupDiagnosis notOnPath{std::string(kHomebrewNotOnPathHeadline),
                             "detail",
                             Class::fixable,
                             std::nullopt,
                             false,
                             false};
    EXPECT_EQ(copy.screenCopy("homebrew", notOnPath)->body, "detail");
    EXPECT_EQ(copy.screenCopy("homebrew", ready)->headline, "Install Homebrew");
    SetupDiagnosis jupyter{"Jupyter is set up", "ready detail", Class::ready,
                           std::nullopt,        false,          false};
    // Unlike the python screen, this one follows the diagnosis: a ready one supplies its own
    // headline, and without one the screen asks whether to install.
    EXPECT_EQ(copy.screenCopy("jupyter-project", jupyter)->headline, "Jupyter is set up");
    EXPECT_EQ(copy.screenCopy("jupyter-project", std::nullopt)->headline, "Install Jupyter?");
    // Git has a summary row but no screen of its own here, so callers must handle an empty result.
    EXPECT_FALSE(copy.screenCopy("git", std::nullopt));

    // The ending of a row follows the classification, with two exceptions for fixable: shell
    // settings read "not set up yet", and Homebrew off the path is recognised by its headline. A
    // domain without a label of its own, such as languages, appears under its raw identifier.
    struct Row {
        const char* domain;
        SetupDiagnosis diagnosis;
        const char* title;
    } rows[] = {
        {"python", ready, "Python: installed"},
        {"git", {"", "", Class::fixable, {}, false, false}, "Git and GitHub: not installed yet"},
        {"shell-config",
         {"", "", Class::fixable, {}, false, false},
         "Terminal (shell) settings: not set up yet"},
        {"languages", {"", "", Class::blocked, {}, false, false}, "languages: needs attention"},
        {"homebrew", notOnPath, "Homebrew: installed, but the terminal can't find it"},
        {"homebrew",
         {"Homebrew isn't installed", "", Class::fixable, {}, false, false},
         "Homebrew: not installed yet"},
        {"clt", {"", "", Class::unknown, {}, false, false}, "Command Line Tools: couldn't check"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(copy.summaryRowTitle(row.domain, row.diagnosis), row.title);
    EXPECT_EQ(copy.verifyingTitle(), "Checking that Python works\u2026");
    EXPECT_EQ(copy.readyArticlePath(), "python");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
