/*
 * Checks how uv, and the Python it picks, are questioned through a login shell and how the answers
 * become one record. The first test covers the shared step of running a command behind a marker
 * and keeping the trimmed text after it. The second covers the whole sequence, uv --version first
 * and the Python command only once that has answered, and compares the full record as well as the
 * commands started. The shell is a fake that knows only the scripted command lines.
 */
#include "probing/PythonVerifier.h"
#include "fakes/FakeProcessRunner.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qrvn {

// Absent values print as "-" while the outputs stand in quotes, so a missing answer can be told
// from an empty one in a failure message.
void PrintTo(const PythonVerifier::BaseTier& tier, std::ostream* os) {
    *os << "{uvVersionOutput " << tier.uvVersionOutput.value_or("-") << ", pythonVersion "
        << tier.pythonVersion.value_or("-") << ", executablePath "
        << tier.executablePath.value_or("-") << ", pythonOutput '" << tier.pythonOutput
        << "', uvExitCode " << tier.uvExitCode << ", uvOutput '" << tier.uvOutput
        << "', pythonExitCode "
        << (tier.pythonExitCode ? std::to_string(*tier.pythonExitCode) : "-") << "}";
}

namespace QRVN_UNITY_ID {

using test::FakeProcessRunner;

const std::string kShell = "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; ";
const std::string kUvVersion = kShell + "uv --version 2>&1";
// The program prints the bare version on one line and the interpreter's path on the next, the
// order the record is read in. With 2>&1 error text arrives in the same output, and
// --no-python-downloads keeps uv from fetching a Python just to answer.
const std::string kUvPython =
    kShell + "uv run --no-project --managed-python --no-python-downloads python -c "
             "'import sys; print(sys.version.split()[0]); print(sys.executable)' 2>&1";
// Lies in uv's own Python folder, which the version depends on: an answer from /opt/homebrew
// leaves pythonVersion empty.
const std::string kUvPythonPath =
    "/Users/tester/.local/share/uv/python/cpython-3.12.4-macos-aarch64-none/bin/python3";

// Blanks are trimmed at both ends only, so "a" and "b" keep the line break between them. Without a
// marker the whole output is used, and with nothing after it the text is empty. Error output is
// left out, and a shell that cannot start reports -1.
TEST(RunMarkedLoginShellCommand, TrimsTheTextAfterTheMarker) {
    struct Case {
        const char* name;
        std::optional<ProcessResult> shell; // absent: the shell cannot start
        PythonVerifier::ShellOutput expected;
    } cases[] = {
        {"start-up output dropped",
         ProcessResult{0, "hello\n__QRVN_CMD_OUTPUT__\n  0.5.1 \n\n", ""},
         {"0.5.1", 0}},
        {"several lines kept", ProcessResult{2, "__QRVN_CMD_OUTPUT__\na\nb\n", "err"}, {"a\nb", 2}},
        {"marker last", ProcessResult{0, "hello\n__QRVN_CMD_OUTPUT__", ""}, {"", 0}},
        {"no marker", ProcessResult{0, "\n whole output \n", ""}, {"whole output", 0}},
        {"shell cannot start", std::nullopt, {"", -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto runner = std::make_shared<FakeProcessRunner>();
        // Leaving the fake unscripted is what makes the shell fail to start.
        if (c.shell)
            runner->on(kShell + "echo hi", *c.shell);
        EXPECT_EQ(runMarkedLoginShellCommand(ShellRunner{runner}, "echo hi"), c.expected);
    }
}

// uv counts as present only with status 0 and some text. pythonVersion needs status 0, two
// non-empty lines and a path in uv's folder; executablePath needs just the two lines, so it
// survives a failed command or a foreign Python. The raw output is kept in either case, empty
// lines included.
TEST(PythonVerifierBaseTier, ReadsUvAndItsPython) {
    using BaseTier = PythonVerifier::BaseTier;
    const std::string notFound = "zsh:1: command not found: uv";
    struct Case {
        const char* name;
        std::optional<ProcessResult> uv, python;
        // Filled by position: uv version, Python version, path, Python output, uv status, uv
        // output, Python status. The last stays absent if the Python command never ran, which
        // differs from a status of 0.
        BaseTier expected;
    } cases[] = {
        {"uv missing",
         ProcessResult{127, "__QRVN_CMD_OUTPUT__\n" + notFound + "\n", ""},
         std::nullopt,
         {std::nullopt, std::nullopt, std::nullopt, "", 127, notFound, std::nullopt}},
        {"shell cannot start",
         std::nullopt,
         std::nullopt,
         {std::nullopt, std::nullopt, std::nullopt, "", -1, "", std::nullopt}},
        {"uv answers with nothing",
         ProcessResult{0, "__QRVN_CMD_OUTPUT__\n\n", ""},
         std::nullopt,
         {std::nullopt, std::nullopt, std::nullopt, "", 0, "", std::nullopt}},
        {"uv and its own Python",
         ProcessResult{0, "__QRVN_CMD_OUTPUT__\nuv 0.5.1 (Homebrew 2024-10-08)\n", ""},
         ProcessResult{0, "__QRVN_CMD_OUTPUT__\n3.12.4\n" + kUvPythonPath + "\n", ""},
         {"uv 0.5.1 (Homebrew 2024-10-08)", "3.12.4", kUvPythonPath, "3.12.4\n" + kUvPythonPath, 0,
          "uv 0.5.1 (Homebrew 2024-10-08)", 0}},
        {"a Python outside uv's folder",
         ProcessResult{0, "__QRVN_CMD_OUTPUT__\nuv 0.5.1\n", ""},
         ProcessResult{0, "__QRVN_CMD_OUTPUT__\n3.13.1\n/opt/homebrew/bin/python3\n", ""},
         {"uv 0.5.1", std::nullopt, "/opt/homebrew/bin/python3",
          "3.13.1\n/opt/homebrew/bin/python3", 0, "uv 0.5.1", 0}},
        {"the Python command fails after two lines",
         ProcessResult{0, "__QRVN_CMD_OUTPUT__\nuv 0.5.1\n", ""},
         ProcessResult{2, "__QRVN_CMD_OUTPUT__\n3.12.4\n" + kUvPythonPath + "\n", ""},
         {"uv 0.5.1", std::nullopt, kUvPythonPath, "3.12.4\n" + kUvPythonPath, 0, "uv 0.5.1", 2}},
        {"one line only",
         ProcessResult{0, "__QRVN_CMD_OUTPUT__\nuv 0.5.1\n", ""},
         ProcessResult{2, "__QRVN_CMD_OUTPUT__\nerror: No interpreter found\n", ""},
         {"uv 0.5.1", std::nullopt, std::nullopt, "error: No interpreter found", 0, "uv 0.5.1", 2}},
        {"empty lines are dropped",
         ProcessResult{0, "__QRVN_CMD_OUTPUT__\nuv 0.5.1\n", ""},
         ProcessResult{0, "__QRVN_CMD_OUTPUT__\n3.12.4\n\n" + kUvPythonPath + "\n", ""},
         {"uv 0.5.1", "3.12.4", kUvPythonPath, "3.12.4\n\n" + kUvPythonPath, 0, "uv 0.5.1", 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto runner = std::make_shared<FakeProcessRunner>();
        if (c.uv)
            runner->on(kUvVersion, *c.uv);
        if (c.python)
            runner->on(kUvPython, *c.python);
        EXPECT_EQ(PythonVerifier::baseTier(ShellRunner{runner}), c.expected);

        const auto calls = runner->calls();
        // Taken from the expected record, so the case where uv exits with 0 but prints nothing
        // also demands a single call.
        const bool uvAnswered = c.expected.uvVersionOutput.has_value();
        // ASSERT, because front() below must not be reached with an empty list. A shell that fails
        // to start still counts as one call.
        ASSERT_EQ(calls.size(), uvAnswered ? 2u : 1u)
            << "the Python command runs only after uv answered";
        EXPECT_EQ(calls.front().commandLine(), kUvVersion);
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
