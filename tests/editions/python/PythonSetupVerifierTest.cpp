/*
 * Exercises the four-step check of a Python setup: uv answers, Python runs under uv, a project can
 * be created, and a package installs and imports. Most tests script the login shell's answers by
 * command text, run the check against a fake disk, and turn the run into a result with pass state,
 * failed steps, outcome and details. The project steps share one temporary probe folder, which has
 * to exist while their commands run and be removed afterwards. Further tests cover the text
 * helpers behind the result, removal on the real disk, and the scrubbing of raw output on its way
 * to telemetry.
 */
#include "editions/python/PythonSetupVerifier.h"
#include "fakes/FakeProcessRunner.h"
#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/TemporaryHome.h"
#include "services/LiveFileSystem.h"
#include "services/PrivacyScrubber.h"
#include "support/PlatformError.h"
#include "telemetry/TelemetryEvents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FakeProcessRunner;
using test::InMemoryFileSystem;
using Verdict = PythonVerifier::Verdict;
using StepID = PythonVerifier::StepID;

const std::string kShell = "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; ";
const std::string kUvVersion = "uv --version 2>&1";
// This text is a lookup key and must equal the verifier's command character for character. A
// changed flag in the verifier makes the lookup miss, and the scripted shell then throws as if it
// could not start.
const std::string kUvPython =
    "uv run --no-project --managed-python --no-python-downloads python -c "
    "'import sys; print(sys.version.split()[0]); print(sys.executable)' 2>&1";
const std::string kInit = "uv init --no-workspace --vcs none 2>&1";
const std::string kAdd = "uv add cowsay==6.1 2>&1";
const std::string kImport = "uv run python -c 'import cowsay' 2>&1";
const std::string kManaged =
    "/Users/tester/.local/share/uv/python/cpython-3.13.1-macos-aarch64-none/bin/python3";
const std::string kCaches = "/Users/tester/Library/Caches/QuorvanePython";

// Puts the marker line ahead of the text, as the echo in front of every scripted command would.
// The expected outputs in these tests hold only what follows the marker.
ProcessResult answer(int32_t status, const std::string& text) {
    return {status, "__QRVN_CMD_OUTPUT__\n" + text + "\n", ""};
}

// A Mac whose login shell answers the verifier's commands from a table keyed by the command
// (for the project commands, the part after "cd <folder> && "); it records the folders the
// project commands ran in.
struct ScriptedMac {
    std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<InMemoryFileSystem> fs = std::make_shared<InMemoryFileSystem>();
    std::map<std::string, ProcessResult> answers;
    std::vector<std::string> projectCommands; // in order, with their folder part
    // Holds one entry per project command, in the same order as the commands recorded above.
    std::vector<bool> folderExistedDuringRun;

    explicit ScriptedMac(std::map<std::string, ProcessResult> table) : answers(std::move(table)) {
        // The callback holds a pointer to this object, so the runner must not be used after the
        // object is gone. A copy of the object would share the runner and still record into the
        // original.
        runner->fallback([this](const FakeProcessRunner::Call& call) {
            // Argument 0 is the shell's option and argument 1 the whole command line. Dropping the
            // marker prefix leaves the bare command, such as "uv --version 2>&1", which is what
            // the table is keyed by.
            std::string command = call.arguments.at(1).substr(kOutputMarkerPrefix.size());
            // The first " && " is taken as the end of the folder part, so a folder path containing
            // that text would be split in the wrong place.
            const auto cd = command.find(" && ");
            if (command.rfind("cd ", 0) == 0 && cd != std::string::npos) {
                projectCommands.push_back(command);
                // Looks for any entry in the caches folder, so this proves the probe folder's
                // existence only when no leftovers were placed there beforehand.
                folderExistedDuringRun.push_back(!fs->contentsOfDirectory(kCaches).empty());
                // Skips the four characters of " && ", so "cd '/a' && uv init" is looked up as "uv
                // init".
                command = command.substr(cd + 4);
            }
            const auto found = answers.find(command);
            // A command missing from the table fails like a shell that cannot start, so a test
            // must list each command it expects to succeed.
            if (found == answers.end())
                throw PlatformError(ENOENT, "cannot start");
            return found->second;
        });
    }

    SetupVerificationResult verify(const std::string& userName = "tester") {
        return PythonSetupVerifier::result(
            PythonVerifier::check(ShellRunner{runner}, *fs, "QuorvanePython"), userName);
    }
};

// Baseline in which every step passes. Tests take a copy and replace single answers, so a
// different result comes from the replaced answer alone.
std::map<std::string, ProcessResult> healthyMac() {
    return {
        {kUvVersion, answer(0, "uv 0.6.14 (Homebrew 2025-04-09)")},
        {kUvPython, answer(0, "3.13.1\n" + kManaged)},
        {kInit, answer(0, "Initialized project `verify-probe`")},
        {kAdd, answer(0, "Resolved 2 packages in 5ms\n + cowsay==6.1")},
        {kImport, answer(0, "")},
    };
}

// When uv does not answer, the later steps are marked failed without running anything, which is
// why the runner sees a single call. The exit code and error text come from that first step, and
// probe_removed is "false" because there was no folder to remove.
TEST(PythonSetupVerifier, UvMissingFailsEveryStepWithoutAFolder) {
    ScriptedMac mac({{kUvVersion, answer(127, "zsh:1: command not found: uv")}});
    const auto result = mac.verify();

    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.failedChecks,
              (std::vector<std::string>{"uv_resolves", "python_runs", "project_created",
                                        "package_installs"}));
    EXPECT_EQ(result.exitCode, 127);
    EXPECT_EQ(result.engineOutcome, "blocked");
    EXPECT_EQ(result.details, (std::map<std::string, std::string>{{"probe_removed", "false"}}));
    EXPECT_EQ(result.errorText, "zsh:1: command not found: uv");
    EXPECT_EQ(result.rawOutput, "zsh:1: command not found: uv");
    EXPECT_TRUE(result.verifiedItems.empty());
    EXPECT_FALSE(mac.fs->fileExists(kCaches)) << "no probe folder is made without uv";
    EXPECT_EQ(mac.runner->calls().size(), 1u);
}

TEST(PythonSetupVerifier, AHealthyMacPassesAllFourStepsAndRemovesTheProbe) {
    ScriptedMac mac(healthyMac());
    const auto result = mac.verify();

    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.engineOutcome, "likely_resolved");
    EXPECT_EQ(result.verifiedItems,
              (std::vector<std::string>{
                  "uv is available in a new terminal window (uv 0.6.14 (Homebrew 2025-04-09))",
                  "Python 3.13.1 is installed and managed by uv", "A project can be created",
                  "A package installs and imports"}));
    EXPECT_EQ(result.details, (std::map<std::string, std::string>{{"python_version", "3.13.1"},
                                                                  {"probe_removed", "true"}}));
    // The exit code and the error text describe the first failed step, so both stay empty on a
    // pass, even though the commands themselves returned 0.
    EXPECT_FALSE(result.exitCode);
    EXPECT_FALSE(result.errorText);
    EXPECT_TRUE(result.failedChecks.empty());

    // The three project commands ran in one fresh folder that existed while they ran and is
    // gone afterwards.
    ASSERT_EQ(mac.projectCommands.size(), 3u);
    // Takes everything before " && ", that is the cd with its quoted folder. Comparing the other
    // commands with this text shows that they share one folder, whose name goes on after
    // "verify-probe-".
    const std::string folderPart =
        mac.projectCommands[0].substr(0, mac.projectCommands[0].find(" && "));
    EXPECT_TRUE(folderPart.starts_with("cd '" + kCaches + "/verify-probe-")) << folderPart;
    for (const auto& command : mac.projectCommands)
        EXPECT_TRUE(command.starts_with(folderPart + " && ")) << command;
    EXPECT_EQ(mac.folderExistedDuringRun, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(mac.fs->contentsOfDirectory(kCaches).empty());
}

// An unreachable package index leaves the package step undetermined, and that does not fail the
// check; an error from resolving or importing does. The step keeps the output of the command that
// decided it: the add's output when the add fails, the import's when the add worked.
TEST(PythonSetupVerifier, PackageStepOutcomes) {
    struct Case {
        const char* name;
        ProcessResult add;
        std::optional<ProcessResult> import;
        Verdict expected;
        bool passed;
        std::string output;
    } cases[] = {
        {"index unreachable, in any letter case",
         answer(2, "error: FAILED TO FETCH: `https://pypi.org/simple/cowsay/`"), std::nullopt,
         Verdict::cannotDetermine, true,
         "error: FAILED TO FETCH: `https://pypi.org/simple/cowsay/`"},
        {"a resolver error is a failure",
         answer(1, "error: No solution found when resolving dependencies"), std::nullopt,
         Verdict::failed, false, "error: No solution found when resolving dependencies"},
        {"added but the import fails: the import's output", answer(0, "+ cowsay==6.1"),
         answer(1, "ModuleNotFoundError: No module named 'cowsay'"), Verdict::failed, false,
         "ModuleNotFoundError: No module named 'cowsay'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = healthyMac();
        table[kAdd] = c.add;
        // A case without an import answer keeps the healthy one from the table, so its verdict has
        // to come from the add.
        if (c.import)
            table[kImport] = *c.import;
        ScriptedMac mac(table);
        const auto run = PythonVerifier::check(ShellRunner{mac.runner}, *mac.fs, "QuorvanePython");
        ASSERT_EQ(run.steps.size(), 4u);
        // Steps keep a fixed order, with the package step last at index 3.
        const auto& step = run.steps[3];
        EXPECT_EQ(step.id, StepID::packageInstalls);
        EXPECT_EQ(step.verdict, c.expected);
        EXPECT_EQ(step.output, c.output);
        EXPECT_TRUE(run.probeRemoved);

        const auto result = PythonSetupVerifier::result(run, "tester");
        EXPECT_EQ(result.passed, c.passed);
        // An undetermined step is named in the details instead of among the failed checks. The
        // outcome stays "likely_resolved" because uv and Python themselves passed.
        if (c.expected == Verdict::cannotDetermine) {
            EXPECT_EQ(result.engineOutcome, "likely_resolved");
            EXPECT_EQ(result.details.at("undetermined_checks"), "package_installs");
            EXPECT_TRUE(result.failedChecks.empty());
        } else {
            EXPECT_EQ(result.engineOutcome, "blocked");
            EXPECT_EQ(result.failedChecks, std::vector<std::string>{"package_installs"});
            EXPECT_EQ(result.errorText, c.output);
            EXPECT_FALSE(result.details.contains("undetermined_checks"));
        }
    }
}

// The interpreter runs and exits with 0, but its path does not lie in a uv/python folder, so the
// step fails on the path alone. The result can therefore be blocked with exit code 0, and
// python_version is left out because that step did not pass.
TEST(PythonSetupVerifier, APythonOutsideUvsFolderFailsButTheProjectStepsStillRun) {
    auto table = healthyMac();
    table[kUvPython] = answer(0, "3.12.1\n/Users/tester/custom-pythons/cpython-3.12.1/bin/python3");
    ScriptedMac mac(table);
    const auto result = mac.verify();
    EXPECT_EQ(result.failedChecks, std::vector<std::string>{"python_runs"});
    EXPECT_EQ(result.exitCode, 0) << "the failed step's own status";
    EXPECT_EQ(result.engineOutcome, "blocked");
    EXPECT_FALSE(result.details.contains("python_version"));
    EXPECT_EQ(mac.projectCommands.size(), 3u);
}

// The package step needs a project, so after a failed init it is marked failed without running add
// or import: one project command instead of three. The probe folder was already made by then and
// is still removed.
TEST(PythonSetupVerifier, AFailedInitSkipsThePackageStep) {
    auto table = healthyMac();
    table[kInit] =
        answer(2, "error: Project is already initialized in `/x` (`pyproject.toml` file exists)");
    ScriptedMac mac(table);
    const auto result = mac.verify();
    EXPECT_EQ(result.failedChecks,
              (std::vector<std::string>{"project_created", "package_installs"}));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(mac.projectCommands.size(), 1u);
    EXPECT_EQ(result.details.at("probe_removed"), "true");
}

// Leftovers from earlier runs use names close to the probe's own. The new folder must not reuse
// either of them, and the cleanup must remove only the folder this run made, so exactly the two
// old entries remain.
TEST(PythonSetupVerifier, ALeftoverProbeFolderChangesNothing) {
    ScriptedMac mac(healthyMac());
    mac.fs->addFile(kCaches + "/verify-probe/pyproject.toml", "[project]\n");
    mac.fs->addFile(kCaches + "/verify-probe-1/pyproject.toml", "[project]\n");
    const auto result = mac.verify();
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(mac.fs->contentsOfDirectory(kCaches),
              (std::vector<std::string>{"verify-probe", "verify-probe-1"}));
}

// On the real disk: what the probe project holds goes with it, and a link in it is removed
// without its target (a folder outside, with a file in it) being touched.
TEST(PythonSetupVerifier, ProbeRemovalDoesNotFollowLinks) {
    const test::TemporaryHome home;
    const auto outside = home.write("Documents/keep/notes.txt", "mine");
    auto live = std::make_shared<LiveFileSystem>();
    auto runner = std::make_shared<FakeProcessRunner>();
    std::filesystem::path folder;
    // Captures local variables by reference, so the check has to run while they are in scope. The
    // init command is the moment to plant the links, since the probe folder exists by then and has
    // not yet been removed.
    runner->fallback([&](const FakeProcessRunner::Call& call) {
        const std::string command = call.arguments.at(1).substr(kOutputMarkerPrefix.size());
        if (command == kUvVersion)
            return answer(0, "uv 0.6.14");
        if (command == kUvPython)
            return answer(0, "3.13.1\n" + kManaged);
        if (command.ends_with(kInit)) {
            // The shell's quoting, undone for this plain path.
            folder = command.substr(4, command.find("' && ") - 4);
            std::filesystem::create_directory_symlink(outside.parent_path(), folder / "linked");
            std::filesystem::create_symlink(outside, folder / "file-link");
            std::ofstream(folder / "pyproject.toml") << "[project]\n";
        }
        // Init, add and import all succeed with no output, so the check runs through to the
        // removal.
        return answer(0, "");
    });
    const auto run = PythonVerifier::check(ShellRunner{runner}, *live, "QuorvanePython");
    EXPECT_TRUE(run.probeRemoved) << run.removalError.value_or("");
    ASSERT_FALSE(folder.empty());
    // symlink_status looks at the entry itself and does not follow it, so even a dangling link
    // left in the folder's place would count as still existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder)));
    EXPECT_EQ(home.contents("Documents/keep/notes.txt"), "mine");
}

TEST(PythonSetupVerifier, FolderFailuresAreReportedAsText) {
    {
        SCOPED_TRACE("the probe folder cannot be made");
        ScriptedMac mac(healthyMac());
        // A plain file sits where the caches folder belongs, so no probe folder can be created
        // below it. The project step then fails with the file system's error text and no exit
        // code, because no command was run, and the package step fails with empty output.
        mac.fs->addFile("/Users/tester/Library/Caches/QuorvanePython", "a file in the way");
        const auto run = PythonVerifier::check(ShellRunner{mac.runner}, *mac.fs, "QuorvanePython");
        ASSERT_EQ(run.steps.size(), 4u);
        EXPECT_EQ(run.steps[2].verdict, Verdict::failed);
        EXPECT_FALSE(run.steps[2].output.empty()) << "the error's description";
        EXPECT_FALSE(run.steps[2].exitCode);
        EXPECT_EQ(run.steps[3],
                  (PythonVerifier::Step{StepID::packageInstalls, Verdict::failed,
                                        "A package installs and imports", "", std::nullopt}));
        EXPECT_FALSE(run.probeRemoved);
        EXPECT_TRUE(mac.projectCommands.empty());
    }
    {
        SCOPED_TRACE("the probe folder cannot be removed");
        ScriptedMac mac(healthyMac());
        // Wraps the same fake disk and throws only for removals, so creating the folder and
        // running the commands work as usual.
        test::FaultInjectingFileSystem fs(mac.fs,
                                          [](std::string_view operation, const std::string& path) {
                                              if (operation == "removeItem")
                                                  throw PlatformError(EBUSY, "Resource busy", path);
                                          });
        const auto result = PythonSetupVerifier::result(
            PythonVerifier::check(ShellRunner{mac.runner}, fs, "QuorvanePython"), "tester");
        // A failed cleanup does not turn a working setup into a failed check. It shows only in the
        // details, where the error appears as its description without the path.
        EXPECT_TRUE(result.passed);
        EXPECT_EQ(result.details.at("probe_removed"), "false");
        EXPECT_EQ(result.details.at("probe_removal_error"), "Resource busy");
    }
}

TEST(PythonSetupVerifier, AFolderPathWithAQuoteIsQuotedForTheShell) {
    // Inside single quotes the shell has no escape character, so each quote in the path becomes
    // '\'': close the string, add an escaped quote, open it again. Thus o'brien turns into
    // o'\''brien.
    EXPECT_EQ(PythonVerifier::shellQuoted("/Users/o'brien/Caches/It's"),
              "'/Users/o'\\''brien/Caches/It'\\''s'");
    // Single quotes keep $(...), backticks and double quotes as plain text, so a folder name
    // cannot make the shell run a command.
    EXPECT_EQ(PythonVerifier::shellQuoted("$(touch x) `y` \"z\""), "'$(touch x) `y` \"z\"'");
}

TEST(PythonVerifierText, LinesSplitAtEveryLineBreak) {
    const std::string text = "a\nb\vc\fd\re\u0085f\u2028g\u2029h\r\n\n\ni";
    EXPECT_EQ(PythonVerifier::lines(text),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
    // A leading line break does not give an empty first line, because blank lines are dropped
    // before the first one is taken.
    EXPECT_EQ(PythonVerifier::firstLine("\u2028uv 0.6.14\u2029more"), "uv 0.6.14");
    EXPECT_EQ(PythonVerifier::firstLine(""), "");
}

TEST(PythonVerifierText, OutputExcerpt) {
    std::string fifty;
    for (int i = 1; i <= 50; ++i)
        fifty += "line " + std::to_string(i) + "\n\n";
    EXPECT_EQ(PythonVerifier::outputExcerpt(fifty, "tester"),
              "line 43\nline 44\nline 45\nline 46\nline 47\nline 48\nline 49\nline 50");

    const std::string wide(100, 'x');
    std::string eightWide;
    for (int i = 0; i < 8; ++i)
        eightWide += wide + "\n";
    const auto cut = PythonVerifier::outputExcerpt(eightWide, "tester");
    ASSERT_TRUE(cut);
    // Eight lines of 100 characters exceed the length limit. The excerpt keeps the first 600
    // characters, which is five full lines of 101 with their breaks (505) plus 95 of the sixth,
    // and the ellipsis comes on top of the 600.
    EXPECT_EQ(*cut, eightWide.substr(0, 600) + "\u2026");

    // Empty output gives no excerpt at all, not an empty string.
    EXPECT_EQ(PythonVerifier::outputExcerpt("", "tester"), std::nullopt);
    // The home folder's user part becomes "~", while the bare name elsewhere becomes "<user>".
    EXPECT_EQ(PythonVerifier::outputExcerpt("error in /Users/tester/proj for tester", "tester"),
              "error in /Users/~/proj for <user>");
}

// A match turns a failed add into "cannot determine", so the signs must cover only trouble
// reaching the index. Letter case does not matter, as "Connection Refused" shows. "Not found in
// the package registry" is an answer from a reachable index and must stay a real failure.
TEST(PythonVerifierText, NetworkFailureSigns) {
    struct Case {
        const char* output;
        bool network;
    } cases[] = {
        {"error: Failed to fetch: `https://pypi.org/simple/cowsay/`", true},
        {"Caused by: dns error: failed to lookup address information", true},
        {"error: Request failed after 3 retries\n  Caused by: operation timed out", true},
        {"invalid peer certificate: UnknownIssuer", true},
        {"TLS handshake eof", true},
        {"Connection Refused (os error 61)", true},
        {"Because cowsay==6.1 was not found in the package registry", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PythonVerifier::looksLikeNetworkFailure(c.output), c.network) << c.output;
}

// One failed step makes the outcome "blocked". Without a failure it is "likely_resolved" only if
// the Python step passed; when that step is undetermined, or absent as in the list holding uv
// alone, the outcome is "unknown". The step lists keep the order of the run.
TEST(PythonVerifierText, EngineOutcomeAndStepLists) {
    const auto step = [](StepID id, Verdict verdict) {
        return PythonVerifier::Step{id, verdict, "", "", std::nullopt};
    };
    using Steps = std::vector<PythonVerifier::Step>;
    const Steps allPassed{step(StepID::uvResolves, Verdict::passed),
                          step(StepID::pythonRuns, Verdict::passed)};
    const Steps undeterminedPython{step(StepID::pythonRuns, Verdict::cannotDetermine),
                                   step(StepID::packageInstalls, Verdict::cannotDetermine)};
    const Steps oneFailed{step(StepID::pythonRuns, Verdict::passed),
                          step(StepID::projectCreated, Verdict::failed),
                          step(StepID::packageInstalls, Verdict::failed)};
    EXPECT_EQ(PythonVerifier::engineOutcome(allPassed), "likely_resolved");
    EXPECT_EQ(PythonVerifier::engineOutcome(undeterminedPython), "unknown");
    EXPECT_EQ(PythonVerifier::engineOutcome({step(StepID::uvResolves, Verdict::passed)}),
              "unknown");
    EXPECT_EQ(PythonVerifier::engineOutcome(oneFailed), "blocked");
    EXPECT_EQ(PythonVerifier::failedStepIDs(oneFailed),
              (std::vector<std::string>{"project_created", "package_installs"}));
    EXPECT_EQ(PythonVerifier::undeterminedStepIDs(undeterminedPython),
              (std::vector<std::string>{"python_runs", "package_installs"}));
    // Two steps failed in this run; the earlier one is returned, and its output and status are
    // what a result reports.
    EXPECT_EQ(PythonVerifier::firstFailedStep(oneFailed)->id, StepID::projectCreated);
    EXPECT_FALSE(PythonVerifier::firstFailedStep(allPassed));

    // The raw values go into results as text, so each must convert back to the same step. They are
    // spelled with underscores, and a hyphenated form is rejected.
    for (const auto id : PythonVerifier::allStepIDs)
        EXPECT_EQ(fromRawValue<StepID>(rawValue(id)), id);
    EXPECT_FALSE(fromRawValue<StepID>("uv-resolves"));
}

// The joined output of a passed check reaches "verify_passed" only scrubbed: an undetermined
// package step keeps `uv add`'s output, which may name the user and an index with credentials.
TEST(PythonSetupVerifier, RawOutputIsScrubbedOnItsWayToTelemetry) {
    // The telemetry call below is given no user name, so the output is built with the name of the
    // account running the test. A name of one or two characters is replaced by "tester".
    const std::string user = runningUserName().size() > 2 ? runningUserName() : "tester";
    auto table = healthyMac();
    table[kUvPython] = answer(0, "3.13.1\n/x/uv/python/3/bin/python3");
    table[kInit] = answer(0, "");
    table[kAdd] =
        answer(2, "error: Failed to fetch: `https://" + user +
                      ":s3cr3t-pass@index.example.com/simple/cowsay/` for /Users/" + user + "/x");
    ScriptedMac mac(table);
    const auto result = mac.verify(user);
    ASSERT_TRUE(result.passed);
    // The result still carries the password: scrubbing happens when the event is built, not in the
    // verifier. Code that sends raw output elsewhere has to scrub it too.
    EXPECT_NE(result.rawOutput.find("s3cr3t-pass"), std::string::npos);

    const auto event = TelemetryEvents::verifyPassed(result.rawOutput, *result.engineOutcome);
    // Points into the event, so the event must stay alive as long as the excerpt is read.
    const auto* excerpt =
        std::get_if<JSONValue::String>(&event.second.at("cli_version_excerpt").value);
    ASSERT_TRUE(excerpt);
    const std::string& sent = excerpt->value;
    EXPECT_EQ(sent.find("s3cr3t-pass"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("/Users/" + user), std::string::npos) << sent;
    // The two checks above would also pass on an empty excerpt. This one proves that the add's
    // output did arrive, with only the user part of the path replaced.
    EXPECT_NE(sent.find("/simple/cowsay/` for /Users/~/x"), std::string::npos)
        << "the add's output reached the event: " << sent;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
