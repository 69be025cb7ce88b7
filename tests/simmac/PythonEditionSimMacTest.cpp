// The Python edition with the live services inside simulated Macs: its prober on Macs with no
// Python, several Pythons and competing managers; its verifier proving uv, its Python, a
// project and a package from the simulated package index, in a probe folder whose path holds a
// single quote; and a run on a new Mac from the plan's remedies to a passing check.

#include "SimMac.h"
#include "SimulatedInternet.h"

#include "editions/python/PythonProber.h"
#include "editions/python/PythonRenderPolicy.h"
#include "editions/python/PythonSetupVerifier.h"
#include "editions/python/PythonSpineProvider.h"
#include "fakes/EditionInForce.h"
#include "fakes/StreamReading.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using Verdict = PythonVerifier::Verdict;
using Event = SetupRemediationRunner::Event;

// The Python edition with a caches folder name that needs quoting in a shell.
ProductConfig quotedCacheEdition() {
    // Starts from the real Python edition and changes just the folder name. The apostrophe would
    // end a single-quoted shell string early, so a command that quotes the path carelessly fails
    // in these tests.
    ProductConfig config = ProductConfig::python();
    config.cacheDirName = "Quorvane's Python";
    return config;
}

// Must name the same folder as quotedCacheEdition() sets. If the two drifted apart, the checks for
// an empty folder would look in the wrong place and pass for no reason.
fs::path probeParent() {
    return test::homeFolder() / "Library/Caches/Quorvane's Python";
}

SetupProbeBundle probePython() {
    const auto& services = AppServices::live();
    return PythonProber{}.probe(ShellRunner{services.processRunner}, services.fs);
}

// Returns the raw run, step by step, for tests that need a single step's verdict or output. The
// folder name comes from the configuration in force at the time of the call, so a test that wants
// the quoted folder must create its EditionInForce first and keep it in scope.
PythonVerifier::Run checkPython() {
    const auto& services = AppServices::live();
    return PythonVerifier::check(ShellRunner{services.processRunner}, *services.fs,
                                 ProductConfig::current().cacheDirName);
}

// Goes through the same verifier entry as a real check and returns the final result. checkPython()
// stops one stage earlier, and its run can be turned into a result with
// PythonSetupVerifier::result.
SetupVerificationResult verifyPython() {
    const auto& services = AppServices::live();
    return PythonSetupVerifier{}.verify(std::nullopt, ShellRunner{services.processRunner},
                                        services.fs);
}

// A missing folder and an empty one both give an empty list, so "nothing left behind" holds
// whether or not the parent folder was made. The names are sorted because directory_iterator
// promises no order.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Reduces a run to its verdicts in step order, so that one comparison checks the number of steps
// as well as each outcome.
std::vector<Verdict> verdicts(const PythonVerifier::Run& run) {
    std::vector<Verdict> all;
    for (const auto& step : run.steps)
        all.push_back(step.verdict);
    return all;
}

// ---- the verifier on a developer's Mac (Homebrew's uv with a Python it manages) ----------------

QRVN_SIMMAC_SCENARIO(PythonVerifierOnDeveloperMac, "developer-mac");

TEST(PythonVerifierOnDeveloperMac, AllFourStepsPassAndTheProbeFolderGoes) {
    test::SimulatedInternet internet;
    const test::EditionInForce edition(quotedCacheEdition());
    // Plants a leftover from an earlier probe under the plain name "verify-probe". The verifier
    // must neither reuse nor delete it, and must work in a folder of its own.
    fs::create_directories(probeParent() / "verify-probe");
    test::writeTextFile(probeParent() / "verify-probe/pyproject.toml", "[project]\n");

    const auto result = verifyPython();
    EXPECT_TRUE(result.passed) << result.rawOutput;
    EXPECT_EQ(result.engineOutcome, "likely_resolved");
    // Stops here if the count is wrong, since the next check reads index 1, which is the Python
    // step.
    ASSERT_EQ(result.verifiedItems.size(), 4u) << result.rawOutput;
    EXPECT_EQ(result.verifiedItems[1], "Python 3.12.8 is installed and managed by uv");
    EXPECT_EQ(result.details.at("python_version"), "3.12.8");
    EXPECT_EQ(result.details.at("probe_removed"), "true");
    EXPECT_EQ(entries(probeParent()), std::vector<std::string>{"verify-probe"})
        << "the fresh folder is gone, the leftover untouched";

    const auto log = test::readTextFile("/var/simmac/uv.log");
    // The closing hyphen matters: it matches a fresh "verify-probe-" folder with a suffix but not
    // the planted "verify-probe", so it shows where uv really worked.
    EXPECT_NE(log.find(probeParent().string() + "/verify-probe-"), std::string::npos) << log;
    // The tab before and the newline after tie the match to the full argument list, so an add with
    // further arguments wouldn't count.
    EXPECT_NE(log.find("\tadd cowsay==6.1\n"), std::string::npos) << log;
    // Shows that the package step really asked the index for cowsay and got a 200, so the pass
    // can't come from a copy uv already had without asking.
    const auto requests = internet.requests();
    EXPECT_NE(
        std::find(requests.begin(), requests.end(), "GET https://pypi.org/simple/cowsay/ 200"),
        requests.end())
        << testing::PrintToString(requests);
}

// No SimulatedInternet is created here, and that is what makes the fetch fail. The first three
// steps still have to pass without it.
TEST(PythonVerifierOnDeveloperMac, AnUnreachableIndexLeavesThePackageStepUndetermined) {
    const test::EditionInForce edition(quotedCacheEdition());
    const auto run = checkPython();
    EXPECT_EQ(verdicts(run), (std::vector<Verdict>{Verdict::passed, Verdict::passed,
                                                   Verdict::passed, Verdict::cannotDetermine}));
    EXPECT_NE(run.steps.back().output.find("Failed to fetch"), std::string::npos)
        << run.steps.back().output;
    // An undetermined step doesn't count as a failure: the result still passes, but it names the
    // step under undetermined_checks so that the gap stays visible.
    const auto result = PythonSetupVerifier::result(run, "dana");
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.details.at("undetermined_checks"), "package_installs");
    EXPECT_TRUE(entries(probeParent()).empty());
}

TEST(PythonVerifierOnDeveloperMac, AFailingAddOrImportFailsThePackageStep) {
    // Keeps the index reachable for both cases, so the failures come from uv's controls and not
    // from the network, which would give cannotDetermine as in the test above.
    test::SimulatedInternet internet;
    const test::EditionInForce edition(quotedCacheEdition());
    struct Case {
        const char* control;
        const char* said;
    } cases[] = {
        {"fail add\n", "No solution found when resolving dependencies"},
        {"fail import\n", "ModuleNotFoundError: No module named 'cowsay'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        // Overwrites the control file on each pass, so the first case's failing add is no longer
        // in force when the second tests the import.
        test::writeTextFile("/var/simmac/uv-controls", c.control);
        const auto run = checkPython();
        ASSERT_EQ(run.steps.size(), 4u);
        EXPECT_EQ(run.steps[3].verdict, Verdict::failed);
        EXPECT_NE(run.steps[3].output.find(c.said), std::string::npos) << run.steps[3].output;
        const auto result = PythonSetupVerifier::result(run, "dana");
        EXPECT_EQ(result.failedChecks, std::vector<std::string>{"package_installs"});
        EXPECT_EQ(result.engineOutcome, "blocked");
        // The probe folder must go after a failure too, and checking inside the loop proves it for
        // each case.
        EXPECT_TRUE(entries(probeParent()).empty());
    }
}

// ---- uv before --managed-python
// -------------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(PythonVerifierWithOldUv, "old-uv");
// A failed Python step must not end the run. This uv rejects --managed-python, so step two fails,
// yet the project and package steps still run and pass. The overall outcome is blocked all the
// same, because one failed step is enough.
TEST(PythonVerifierWithOldUv, PythonStepFailsButTheProjectStepsRun) {
    test::SimulatedInternet internet;
    const auto run = checkPython();
    EXPECT_EQ(verdicts(run), (std::vector<Verdict>{Verdict::passed, Verdict::failed,
                                                   Verdict::passed, Verdict::passed}));
    EXPECT_NE(run.steps[1].output.find("unexpected argument '--managed-python'"), std::string::npos)
        << run.steps[1].output;
    // The exit code is uv's own for an argument it doesn't know, so the step keeps the real code
    // and doesn't reduce it to a plain failure.
    EXPECT_EQ(run.steps[1].exitCode, 2);
    EXPECT_EQ(PythonSetupVerifier::result(run, "tester").engineOutcome, "blocked");
}

// ---- the prober and the diagnosis's evidence
// --------------------------------------------------------

QRVN_SIMMAC_SCENARIO(PythonProberOnDeveloperMac, "developer-mac");
TEST(PythonProberOnDeveloperMac, FindsEveryPythonAndUv) {
    const auto bundle = probePython();
    EXPECT_EQ(bundle.pythonUvResolves, true);
    ASSERT_TRUE(bundle.pythonInventory);
    std::vector<std::string> rows;
    // Turns each install into the row the user would read. The home directory is passed so that a
    // path below it can be worded as "in your home folder", while one outside it, such as
    // python.org's, is given in full.
    for (const auto& install : bundle.pythonInventory->installs)
        rows.push_back(pythonInstallRow(install, bundle.pythonInventory->homeDirectory));
    const auto has = [&](const std::string& row) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    };
    EXPECT_TRUE(has("Python 3.12.8 \u2014 uv, in your home folder"))
        << testing::PrintToString(rows);
    EXPECT_TRUE(has("Python 3.11.9 \u2014 pyenv, in your home folder"));
    EXPECT_TRUE(has("Python 3.12 \u2014 python.org, in /Library/Frameworks/Python.framework/"
                    "Versions/3.12/bin"));
    // A competing manager is reported because it is installed, but a limitation is worded just
    // when its Python is the one that runs. Here the shell runs another, so there is an owner and
    // no limitation.
    EXPECT_EQ(pythonCompetingOwner(bundle), "pyenv") << "installed, though the shell runs another";
    EXPECT_FALSE(pythonOutcomeLimitation(bundle));
    EXPECT_TRUE(bundle.aiAssistantInstalled);
}

QRVN_SIMMAC_SCENARIO(PythonProberOnNewMac, "new-mac");
// The starting point for the run on a new Mac at the end: no uv, evidence with a note, and a
// diagnosis of fixable. After the remedies the note must be gone and the diagnosis must be ready.
TEST(PythonProberOnNewMac, FindsNoPythonAndNoUv) {
    const auto bundle = probePython();
    EXPECT_EQ(bundle.pythonUvResolves, false);
    ASSERT_TRUE(bundle.pythonPathVerdict);
    const auto evidence = pythonDiagnosisEvidence(bundle);
    ASSERT_TRUE(evidence);
    EXPECT_TRUE(evidence->note);
    EXPECT_EQ(pythonStageDiagnosis(bundle).classification, SetupDiagnosisClassification::fixable);
    EXPECT_FALSE(pythonCompetingOwner(bundle));
}

QRVN_SIMMAC_SCENARIO(PythonProberWithPyenv, "pyenv");
// The counterpart of the developer's Mac: here pyenv's Python is the one that runs, so the
// limitation must be present and must name pyenv.
TEST(PythonProberWithPyenv, PyenvOwnsPython) {
    const auto bundle = probePython();
    ASSERT_TRUE(bundle.pythonPathVerdict);
    EXPECT_EQ(pythonCompetingOwner(bundle), "pyenv")
        << bundle.pythonPathVerdict->python3.resolvedPath.value_or("-");
    const auto limitation = pythonOutcomeLimitation(bundle);
    // Checked with ASSERT because the two searches below dereference it.
    ASSERT_TRUE(limitation);
    EXPECT_NE(limitation->find("the version from pyenv still runs"), std::string::npos);
    EXPECT_NE(limitation->find("see pyenv's own instructions"), std::string::npos);
}

QRVN_SIMMAC_SCENARIO(PythonProberWithCondaAndPyenv, "conda-pyenv");
// Two managers are installed but Homebrew's Python comes first on the path. competingOwners()
// lists both, pythonCompetingOwner() gives pyenv, the first of them, and no limitation follows
// since neither one runs.
TEST(PythonProberWithCondaAndPyenv, HomebrewsPythonRunsSoNoLimitation) {
    const auto bundle = probePython();
    ASSERT_TRUE(bundle.pythonPathVerdict);
    EXPECT_EQ(bundle.pythonPathVerdict->python.resolvedPath, "/opt/homebrew/bin/python");
    ASSERT_TRUE(bundle.pythonInventory);
    EXPECT_EQ(bundle.pythonInventory->competingOwners(),
              (std::vector<std::string>{"pyenv", "conda"}));
    EXPECT_EQ(pythonCompetingOwner(bundle), "pyenv");
    EXPECT_FALSE(pythonOutcomeLimitation(bundle));
}

// ---- a Python-edition run on a new Mac
// ----------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(PythonRunOnNewMac, "new-mac");
TEST(PythonRunOnNewMac, ThePlansRemediesInstallUvAndTheCheckPasses) {
    test::SimulatedInternet internet;
    const test::EditionInForce edition(quotedCacheEdition());
    const auto& services = AppServices::live();
    // One runner serves all three stages, so a brewPath set in one pass stays set for the next.
    SetupRemediationRunner runner;
    runner.process = services.processRunner;
    runner.fs = services.fs;
    const PythonSpineProvider provider;

    // The primary stages that need a fix, in plan order, each with the remedies the plan
    // offers after the stages before it ran (as the workflow re-probes).
    for (const std::string domain : {"clt", "homebrew", "python"}) {
        SCOPED_TRACE(domain);
        // Probes again on each pass, because the remedies offered depend on what the stages before
        // have already changed. A single probe before the loop would describe the Mac as it was
        // when new.
        const auto bundle = probePython();
        const auto remedies =
            provider.remediations(domain, test::liveSystemProfile(), bundle, SetupSession::empty());
        // Exactly one remedy is expected per stage. More would mean that this test runs just a
        // part of the plan, and none would leave front() with nothing to return.
        ASSERT_EQ(remedies.size(), 1u);
        // As the application does, the runner's brew is the one on disk once there is one.
        if (fs::exists("/opt/homebrew/bin/brew"))
            runner.brewPath = "/opt/homebrew/bin/brew";
        auto stream = runner.run(remedies.front(), "");
        const auto events = test::readAll(stream, std::chrono::seconds(120));
        // Must come before back(), which is undefined on an empty vector.
        ASSERT_FALSE(events.empty());
        ASSERT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    }

    // A last probe after all three remedies, since the one inside the loop was taken before uv was
    // installed.
    const auto bundle = probePython();
    EXPECT_EQ(pythonStageDiagnosis(bundle).classification, SetupDiagnosisClassification::ready);
    EXPECT_FALSE(pythonDiagnosisEvidence(bundle)->note);

    // The diagnosis shows that uv is found, and this shows that it works: the full check has to
    // pass on what the remedies alone have set up.
    const auto result = verifyPython();
    EXPECT_TRUE(result.passed) << result.rawOutput;
    EXPECT_EQ(result.engineOutcome, "likely_resolved");
    EXPECT_TRUE(entries(probeParent()).empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
