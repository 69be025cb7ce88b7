/*
 * Checks how evidence of a Homebrew installation is read from the disk, from PATH files and from
 * login shell answers, one reading at a time and then through gather, which combines them. Tables
 * of cases feed an in-memory file system and a scripted process runner, while the last tests start
 * a real zsh with a temporary HOME. The command constants serve both to script an answer and to
 * check the recorded call, so a change to a production command has to be repeated here character
 * for character. The print functions at the top make failed comparisons readable.
 */
#include "probing/HomebrewEvidence.h"
#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"
#include "services/LiveFileSystem.h"
#include "services/LiveProcessRunner.h"
#include "support/TemporaryFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace qrvn {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads stand in the namespace
// of the types and not in the inner one. A failed comparison then shows set(/opt/homebrew) instead
// of raw bytes. The last branch is reached when the value is neither Set nor Unset.
void PrintTo(const HomebrewEvidence::PrefixVariable& prefix, std::ostream* os) {
    if (const auto* set = prefix.as<HomebrewEvidence::PrefixVariable::Set>())
        *os << "set(" << set->value << ")";
    else if (prefix.as<HomebrewEvidence::PrefixVariable::Unset>())
        *os << "unset";
    else
        *os << "notRead";
}

// Leaves the prefix to the overload above, so a reading prints as, for example, notRead,
// homebrewLeadsPath=0.
void PrintTo(const HomebrewEvidence::ShellenvReading& reading, std::ostream* os) {
    PrintTo(reading.prefixVariable, os);
    *os << ", homebrewLeadsPath=" << reading.homebrewLeadsPath;
}

// A missing exit code prints as absent, which keeps it apart from -1, the value expected below for
// a shell that cannot start.
void PrintTo(const HomebrewEvidence& e, std::ostream* os) {
    *os << "{locationsOnDisk=[";
    for (const auto& l : e.locationsOnDisk)
        *os << l << ";";
    *os << "], resolvesOnPath=" << e.resolvesOnPath << ", versionExitCode="
        << (e.versionExitCode ? std::to_string(*e.versionExitCode) : "absent") << ", ";
    PrintTo(e.prefixVariable, os);
    *os << ", homebrewLeadsPath=" << e.homebrewLeadsPath
        << ", pathsDNamesPrefix=" << e.pathsDNamesPrefix
        << ", zprofileHasShellenvLine=" << e.zprofileHasShellenvLine << "}";
}

namespace QRVN_UNITY_ID {

using test::FakeProcessRunner;
using test::InMemoryFileSystem;
using Prefix = HomebrewEvidence::PrefixVariable;
using Reading = HomebrewEvidence::ShellenvReading;

// The folders in the tables follow from these paths: /opt/homebrew/bin/brew goes with
// /opt/homebrew/bin and its neighbour /opt/homebrew/sbin. A new spelling here must be carried into
// those literals too.
const std::string appleBrew = "/opt/homebrew/bin/brew";
const std::string intelBrew = "/usr/local/bin/brew";

// The option -l makes zsh a login shell, so the user's start-up files shape PATH before the
// command runs. No marker is echoed here, because a greeting is not an existing absolute path and
// is filtered out with the other messages.
const std::string whichCommand = "/bin/zsh -lc /usr/bin/which -a brew";
// The marker separates what start-up files print from the answer. 2>&1 folds standard error into
// the output, so a message such as "command not found" reaches the reader as text.
const std::string versionCommand = "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; brew --version 2>&1";
// Character for character: the backslash-n pairs are printf's, not line feeds.
const std::string shellenvCommand =
    "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; "
    R"(printf 'HOMEBREW_PREFIX=%s\nPATH=%s\n' "$HOMEBREW_PREFIX" "$PATH")";

// A shell answer, or nothing for a shell that cannot be started.
using Answer = std::optional<ProcessResult>;

// Without an answer nothing is registered, and the tests count on the fake then failing the run,
// as a shell that cannot be started would.
std::shared_ptr<FakeProcessRunner> runnerAnswering(const std::string& command,
                                                   const Answer& answer) {
    auto runner = std::make_shared<FakeProcessRunner>();
    if (answer)
        runner->on(command, *answer);
    return runner;
}

// The output is taken line by line: blanks, tabs and CR are trimmed off, then a line stays if it
// is an absolute path that exists in the given file system. A status other than 0, or none at all,
// empties the result even when the text names a good path.
TEST(ExistingPathsInWhichOutput, KeepsExistingAbsolutePathsOfASuccessfulRun) {
    InMemoryFileSystem fs;
    fs.addExecutable(appleBrew);
    fs.addExecutable(intelBrew);
    // The first row lists the Intel path first, the reverse of the order in which the files were
    // added, so the result has to follow the output, where which -a lists matches in PATH order.
    // The alias row contains an existing path, but the line as a whole is not a path and is
    // dropped.
    struct Case {
        const char* name;
        std::string output;
        std::optional<std::int32_t> status;
        std::vector<std::string> expected;
    } cases[] = {
        {"both, in order", intelBrew + "\n" + appleBrew + "\n", 0, {intelBrew, appleBrew}},
        {"blanks, tabs and CR LF around a path", "  " + appleBrew + "\t\r\n\n", 0, {appleBrew}},
        {"duplicates stay", appleBrew + "\n" + appleBrew + "\n", 0, {appleBrew, appleBrew}},
        {"messages and missing paths dropped",
         "brew: aliased to /opt/homebrew/bin/brew\n/missing/brew\nbin/brew\n" + appleBrew,
         0,
         {appleBrew}},
        {"non-zero status", appleBrew + "\n", 1, {}},
        {"message and non-zero status", "brew not found\n", 1, {}},
        {"no status", appleBrew + "\n", std::nullopt, {}},
        {"empty output", "", 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(existingPathsInWhichOutput(c.output, c.status, fs), c.expected) << c.name;
}

// Runs of separators count as one, so "   Homebrew   4.2.0  " gives 4.2.0. With a tab in between,
// the text is one single word that differs from Homebrew, and there is no version. The first word
// is compared with its case, and a missing second word gives no value instead of an empty string.
TEST(HomebrewVersion, IsTheSecondWordAfterHomebrew) {
    struct Case {
        std::string output;
        std::optional<std::string> expected;
    } cases[] = {
        {"Homebrew 4.2.0\nHomebrew/homebrew-core (git revision 1a2b; last commit 2024-01-02)\n",
         "4.2.0"},
        {"Homebrew 4.3.1-12-gabcdef", "4.3.1-12-gabcdef"},
        {"   Homebrew   4.2.0  ", "4.2.0"},
        {"Homebrew\n4.2.0\n", "4.2.0"},
        {"Homebrew", std::nullopt},
        {"Homebrew\n", std::nullopt},
        {"Homebrew\t4.2.0", std::nullopt}, // only blanks and line feeds separate words
        {"homebrew 4.2.0", std::nullopt},
        {"zsh:1: command not found: brew", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(homebrewVersion(c.output), c.expected) << c.output;
}

// The bin folder beside the given brew must be the first entry and its sbin neighbour the second,
// each compared as a whole. A plain string prefix would not do:
// "/opt/homebrew/bin:/opt/homebrew/sbinx" begins with the right characters but names another
// folder. Entries are not normalised either, so bin with a trailing slash does not match.
TEST(HomebrewEvidencePath, StartsWithHomebrewOnlyWhenBinThenSbinLead) {
    struct Case {
        std::optional<std::string> path;
        std::optional<std::string> brew;
        bool expected;
    } cases[] = {
        {"/opt/homebrew/bin:/opt/homebrew/sbin", appleBrew, true},
        {"/opt/homebrew/bin:/opt/homebrew/sbin:/usr/bin:/bin", appleBrew, true},
        {"/usr/local/bin:/usr/local/sbin:/usr/bin", intelBrew, true},
        {"/opt/homebrew/bin:/usr/bin:/opt/homebrew/sbin", appleBrew, false},
        {"/usr/bin:/opt/homebrew/bin:/opt/homebrew/sbin", appleBrew, false},
        {"/opt/homebrew/sbin:/opt/homebrew/bin", appleBrew, false},
        {"/opt/homebrew/bin", appleBrew, false},
        {"/opt/homebrew/bin:/opt/homebrew/sbinx:/usr/bin", appleBrew, false},
        {"/opt/homebrew/bin/:/opt/homebrew/sbin", appleBrew, false},
        {"/usr/local/bin:/usr/local/sbin", appleBrew, false}, // the other installation
        {std::nullopt, appleBrew, false},
        {"/opt/homebrew/bin:/opt/homebrew/sbin", std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomebrewEvidence::pathStartsWithHomebrew(c.path, c.brew), c.expected)
            << c.path.value_or("(no PATH)") << " / " << c.brew.value_or("(no brew)");
}

// Three outcomes for the prefix are kept apart: no HOMEBREW_PREFIX line gives notRead, a line with
// an empty or blank value gives unset, anything else gives set. The PATH line is judged
// independently, so the flag can be true while the prefix is notRead.
TEST(HomebrewEvidenceShellenv, ParsesThePrefixAndPathLines) {
    const std::string leading = "PATH=/opt/homebrew/bin:/opt/homebrew/sbin:/usr/bin\n";
    // The two values are treated differently. The prefix is trimmed, but a space after PATH= stays
    // and makes the first entry " /opt/homebrew/bin", which is not the bin folder. A CR before the
    // line feed belongs to the line end; if it stayed, the last entry would be sbin plus CR and
    // the CR LF row would turn false.
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> brew;
        Reading expected;
    } cases[] = {
        {"set and leading",
         "HOMEBREW_PREFIX=/opt/homebrew\n" + leading,
         appleBrew,
         {Prefix::set("/opt/homebrew"), true}},
        {"value trimmed of blanks and tabs",
         "HOMEBREW_PREFIX= \t/opt/homebrew \n",
         appleBrew,
         {Prefix::set("/opt/homebrew"), false}},
        {"empty value",
         "HOMEBREW_PREFIX=\nPATH=/usr/bin:/bin\n",
         appleBrew,
         {Prefix::unset(), false}},
        {"blank value", "HOMEBREW_PREFIX=  \t\n", appleBrew, {Prefix::unset(), false}},
        {"the later prefix line counts",
         "HOMEBREW_PREFIX=/usr/local\nHOMEBREW_PREFIX=/opt/homebrew\n",
         appleBrew,
         {Prefix::set("/opt/homebrew"), false}},
        {"the later PATH line counts",
         leading + "PATH=/usr/bin\n",
         appleBrew,
         {Prefix::notRead(), false}},
        {"no prefix line, PATH still read", leading, appleBrew, {Prefix::notRead(), true}},
        {"PATH value is not trimmed",
         "HOMEBREW_PREFIX=/opt/homebrew\nPATH= /opt/homebrew/bin:/opt/homebrew/sbin\n",
         appleBrew,
         {Prefix::set("/opt/homebrew"), false}},
        {"no brew on disk",
         "HOMEBREW_PREFIX=/opt/homebrew\n" + leading,
         std::nullopt,
         {Prefix::set("/opt/homebrew"), false}},
        {"CR LF line ends",
         "HOMEBREW_PREFIX=/opt/homebrew\r\nPATH=/opt/homebrew/bin:/opt/homebrew/sbin\r\n",
         appleBrew,
         {Prefix::set("/opt/homebrew"), true}},
        {"nothing", "", appleBrew, {Prefix::notRead(), false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomebrewEvidence::parseShellenv(c.text, c.brew), c.expected) << c.name;
}

// The folder looked for is the one that holds the first location, and it must equal a whole
// trimmed line of the file. With both installations on disk the Apple one comes first, so a file
// naming /usr/local/bin gives false.
TEST(HomebrewEvidenceFiles, PathsDListsTheFirstBrewFolder) {
    // An empty list of locations has to be dealt with before its first element is taken. The bytes
    // FF and FE cannot occur in UTF-8, and they spoil the whole file: the good line in front of
    // them does not count.
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::vector<std::string> locations;
        bool expected;
    } cases[] = {
        {"listed", "/opt/homebrew/bin\n", {appleBrew}, true},
        {"trailing spaces", "/opt/homebrew/bin   \n", {appleBrew}, true},
        {"tab and CR LF", "\t/opt/homebrew/bin\r\n", {appleBrew}, true},
        {"among other lines", "/usr/bin\n\n/opt/homebrew/bin\n", {appleBrew}, true},
        {"intel folder", "/usr/local/bin\n", {intelBrew}, true},
        {"only the first location counts", "/usr/local/bin\n", {appleBrew, intelBrew}, false},
        {"trailing slash", "/opt/homebrew/bin/\n", {appleBrew}, false},
        {"the prefix, not the bin folder", "/opt/homebrew\n", {appleBrew}, false},
        {"no brew on disk", "/opt/homebrew/bin\n", {}, false},
        {"no file", std::nullopt, {appleBrew}, false},
        {"not UTF-8", "/opt/homebrew/bin\n\xff\xfe\n", {appleBrew}, false},
    };
    for (const auto& c : cases) {
        // Each row gets a new file system, so a file added for one row cannot answer for the next.
        // In the "no file" row the path is simply absent.
        InMemoryFileSystem fs;
        if (c.file)
            fs.addFile("/etc/paths.d/homebrew", *c.file);
        EXPECT_EQ(HomebrewEvidence::pathsDListsBinFolder(c.locations, fs), c.expected) << c.name;
    }
}

// The file is judged as text and is not run, so a line inside an if block counts whatever its
// condition. Indentation has to be skipped before looking for #, or the commented-out row would
// pass as active.
TEST(HomebrewEvidenceFiles, ZprofileRunsShellenvOnAnActiveLine) {
    struct Case {
        const char* name;
        std::optional<std::string> zprofile;
        bool expected;
    } cases[] = {
        {"eval line", "export A=1\neval \"$(/opt/homebrew/bin/brew shellenv)\"\n", true},
        {"indented", "  if true; then\n    eval \"$(brew shellenv zsh)\"\n  fi\n", true},
        {"commented out", "  # eval \"$(/opt/homebrew/bin/brew shellenv)\"\n", false},
        {"PATH export only", "export PATH=/opt/homebrew/bin:$PATH\n", false},
        {"no file", std::nullopt, false},
        {"not UTF-8", "eval \"$(brew shellenv)\"\n\xff\n", false},
    };
    for (const auto& c : cases) {
        // The argument is the home directory. The path of .zprofile must be built from it and not
        // from the HOME of the machine that runs the tests.
        auto fs = std::make_shared<InMemoryFileSystem>("/Users/ada");
        if (c.zprofile)
            fs->addFile("/Users/ada/.zprofile", *c.zprofile);
        EXPECT_EQ(HomebrewEvidence::zprofileRunsShellenv(fs), c.expected) << c.name;
    }
}

// The answer of the first row names two paths, but just the Apple one exists in this file system,
// so the Intel line disappears: the output goes through the same existence check as in
// existingPathsInWhichOutput.
TEST(HomebrewEvidenceShell, BrewOnPathRunsWhichInALoginShellWithoutTheMarker) {
    InMemoryFileSystem fs;
    fs.addExecutable(appleBrew);
    struct Case {
        const char* name;
        Answer answer;
        std::vector<std::string> expected;
    } cases[] = {
        {"found",
         ProcessResult{0, "/opt/homebrew/bin/brew\n/usr/local/bin/brew\n", ""},
         {appleBrew}},
        {"not found", ProcessResult{1, "brew not found\n", ""}, {}},
        {"shell cannot start", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        auto runner = runnerAnswering(whichCommand, c.answer);
        EXPECT_EQ(HomebrewEvidence::brewOnPath(*runner, fs), c.expected) << c.name;
        // ASSERT ends the test here if no call was recorded, before the next line would index an
        // empty list.
        ASSERT_EQ(runner->calls().size(), 1u);
        EXPECT_EQ(runner->calls()[0].commandLine(), whichCommand);
    }
}

// Text and status travel separately, so a failed run keeps its message: 127 is the shell's status
// for a command it cannot find. A status of -1 with no text stands for a shell that did not start.
TEST(HomebrewEvidenceShell, BrewVersionOutputIsTheTrimmedTextAfterTheMarker) {
    // A missing marker is tolerated here and the whole output is used, whereas readShellenv gives
    // notRead in that case. Output that is blank after trimming becomes no text at all, even with
    // status 0.
    struct Case {
        const char* name;
        Answer answer;
        std::optional<std::string> text;
        std::int32_t status;
    } cases[] = {
        {"banner before the marker",
         ProcessResult{0, "Last login: today\n__QRVN_CMD_OUTPUT__\nHomebrew 4.2.0\n", ""},
         "Homebrew 4.2.0", 0},
        {"failure text kept with its status",
         ProcessResult{127, "__QRVN_CMD_OUTPUT__\nzsh:1: command not found: brew\n", ""},
         "zsh:1: command not found: brew", 127},
        {"blank output", ProcessResult{0, "__QRVN_CMD_OUTPUT__\n \n\t\n", ""}, std::nullopt, 0},
        {"marker without a line break", ProcessResult{1, "__QRVN_CMD_OUTPUT__", ""}, std::nullopt,
         1},
        {"no marker: the whole output", ProcessResult{0, "Homebrew 4.2.0\n", ""}, "Homebrew 4.2.0",
         0},
        {"shell cannot start", std::nullopt, std::nullopt, -1},
    };
    for (const auto& c : cases) {
        auto runner = runnerAnswering(versionCommand, c.answer);
        const auto [text, status] = HomebrewEvidence::brewVersionOutput(*runner);
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
}

// Text before the marker can look like an answer. In the second row HOMEBREW_PREFIX=/usr/local
// comes from a start-up file and must be ignored, and as no such line follows the marker, the
// prefix stays notRead.
TEST(HomebrewEvidenceShell, ReadShellenvNeedsACleanRunWithTheMarker) {
    // If this text were parsed for appleBrew, it would give a set prefix and a true flag. The rows
    // that expect notRead and false therefore show that the answer was thrown away as a whole.
    const std::string answer =
        "HOMEBREW_PREFIX=/opt/homebrew\nPATH=/opt/homebrew/bin:/opt/homebrew/sbin\n";
    struct Case {
        const char* name;
        Answer answer;
        Reading expected;
    } cases[] = {
        {"banner before the marker",
         ProcessResult{0, "Welcome!\n__QRVN_CMD_OUTPUT__\n" + answer, ""},
         {Prefix::set("/opt/homebrew"), true}},
        {"lines before the marker are not read",
         ProcessResult{0, "HOMEBREW_PREFIX=/usr/local\n__QRVN_CMD_OUTPUT__\nPATH=/usr/bin\n", ""},
         {Prefix::notRead(), false}},
        {"start-up files exit non-zero",
         ProcessResult{1, "__QRVN_CMD_OUTPUT__\n" + answer, ""},
         {Prefix::notRead(), false}},
        {"no marker", ProcessResult{0, answer, ""}, {Prefix::notRead(), false}},
        {"shell cannot start", std::nullopt, {Prefix::notRead(), false}},
    };
    for (const auto& c : cases) {
        auto runner = runnerAnswering(shellenvCommand, c.answer);
        EXPECT_EQ(HomebrewEvidence::readShellenv(*runner, appleBrew), c.expected) << c.name;
        // This also holds for the shell that cannot start: the attempt is recorded, and it is not
        // repeated.
        ASSERT_EQ(runner->calls().size(), 1u);
        EXPECT_EQ(runner->calls()[0].commandLine(), shellenvCommand);
    }
}

// One machine as gather finds it. A file without a value is left out of the file system, and an
// answer without a value makes that command fail to start.
struct GatherScenario {
    const char* name;
    std::vector<std::string> brewsOnDisk;
    std::optional<std::string> pathsD;
    std::optional<std::string> zprofile;
    Answer which, version, shellenv;
    // Filled by position: locations, resolves on PATH, version exit code, prefix, then the flags
    // for PATH, paths.d and .zprofile. The last three are all bool, so a swap would still compile.
    HomebrewEvidence expected;
};

// The first brew on disk is the reference for the PATH and paths.d flags. In the second scenario
// the shell and the path file both point to /usr/local, but the Apple location comes first, so
// both flags are false although brew resolves on PATH.
TEST(HomebrewEvidenceGather, CombinesTheFacts) {
    // The same answer gives a true PATH flag in the first scenario and a false one in the third,
    // where no brew on disk supplies the folders to compare with.
    const std::string leadingApple = "__QRVN_CMD_OUTPUT__\nHOMEBREW_PREFIX=/opt/homebrew\n"
                                     "PATH=/opt/homebrew/bin:/opt/homebrew/sbin:/usr/bin\n";
    const std::string shellenvLine = "eval \"$(/opt/homebrew/bin/brew shellenv)\"\n";
    // The last scenario shows that the file facts do not depend on the shell: paths.d and
    // .zprofile still give true while the exit code is -1 and the prefix is notRead.
    const GatherScenario scenarios[] = {
        {"both installations: the Apple silicon one is read",
         {appleBrew, intelBrew},
         "/opt/homebrew/bin\n",
         shellenvLine,
         ProcessResult{0, appleBrew + "\n" + intelBrew + "\n", ""},
         ProcessResult{0, "__QRVN_CMD_OUTPUT__\nHomebrew 4.2.0\n", ""},
         ProcessResult{0, leadingApple, ""},
         {{appleBrew, intelBrew}, true, 0, Prefix::set("/opt/homebrew"), true, true, true}},
        {"path file names only the second installation",
         {appleBrew, intelBrew},
         "/usr/local/bin\n",
         std::nullopt,
         ProcessResult{0, intelBrew + "\n", ""},
         ProcessResult{0, "__QRVN_CMD_OUTPUT__\nHomebrew 4.2.0\n", ""},
         ProcessResult{0,
                       "__QRVN_CMD_OUTPUT__\nHOMEBREW_PREFIX=/usr/local\n"
                       "PATH=/usr/local/bin:/usr/local/sbin:/usr/bin\n",
                       ""},
         {{appleBrew, intelBrew}, true, 0, Prefix::set("/usr/local"), false, false, false}},
        {"no brew on disk, the shell still reports its prefix",
         {},
         "/opt/homebrew/bin\n",
         shellenvLine,
         ProcessResult{1, "brew not found\n", ""},
         ProcessResult{127, "__QRVN_CMD_OUTPUT__\nzsh:1: command not found: brew\n", ""},
         ProcessResult{0, leadingApple, ""},
         {{}, false, 127, Prefix::set("/opt/homebrew"), false, false, true}},
        {"the shell cannot start",
         {appleBrew},
         "/opt/homebrew/bin\n",
         shellenvLine,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {{appleBrew}, false, -1, Prefix::notRead(), false, true, true}},
    };
    for (const auto& s : scenarios) {
        auto fs = std::make_shared<InMemoryFileSystem>("/Users/ada");
        for (const auto& brew : s.brewsOnDisk)
            fs->addExecutable(brew);
        if (s.pathsD)
            fs->addFile("/etc/paths.d/homebrew", *s.pathsD);
        if (s.zprofile)
            fs->addFile("/Users/ada/.zprofile", *s.zprofile);
        // Built by hand because runnerAnswering scripts a single command and gather needs three.
        auto runner = std::make_shared<FakeProcessRunner>();
        if (s.which)
            runner->on(whichCommand, *s.which);
        if (s.version)
            runner->on(versionCommand, *s.version);
        if (s.shellenv)
            runner->on(shellenvCommand, *s.shellenv);

        EXPECT_EQ(HomebrewEvidence::gather(ShellRunner{runner}, fs), s.expected) << s.name;
        // Three runs are expected even when the first cannot start, so one failure neither ends
        // the gathering nor causes another try.
        EXPECT_EQ(runner->calls().size(), 3u) << s.name;
        // No call may bring its own environment. The login shell tests below change HOME in this
        // process and rely on zsh inheriting it.
        for (const auto& call : runner->calls())
            EXPECT_FALSE(call.environment.has_value()) << call.commandLine();
    }
}

// The commands against a real zsh whose start-up file prints a greeting, puts a stand-in brew
// first on PATH and sets HOMEBREW_PREFIX.
class HomebrewEvidenceLoginShell : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = makeTemporaryFolder("qrvn-home-");
        const char* old = std::getenv("HOME");
        // The value is copied before setenv, because the pointer from getenv may no longer be
        // valid afterwards. An unset HOME is kept as no value, so that TearDown can tell it from
        // an empty one.
        oldHome_ = old ? std::optional<std::string>(old) : std::nullopt;
        // Unless ZDOTDIR is set, zsh takes its personal start-up files from HOME, so from here on
        // it reads the .zprofile of the test and not the user's own.
        setenv("HOME", home_.c_str(), 1);
        std::filesystem::create_directories(home_ / "brew" / "bin");
        std::filesystem::create_directories(home_ / "brew" / "sbin");
        brew_ = (home_ / "brew" / "bin" / "brew").string();
        // The temporary stream closes the file at the end of this statement, before anything runs
        // it. The script writes its version to standard error, so the text arrives just because
        // the command uses 2>&1.
        std::ofstream(brew_) << "#!/bin/sh\necho 'Homebrew 4.2.0' >&2\nexit 0\n";
        // A file made by ofstream has no execute permission, and without it zsh could not run the
        // script and which would not list it.
        std::filesystem::permissions(brew_, std::filesystem::perms::owner_all);
    }
    // HOME belongs to the whole process, so it must be put back, or later tests would inherit a
    // folder that no longer exists.
    void TearDown() override {
        if (oldHome_)
            setenv("HOME", oldHome_->c_str(), 1);
        else
            unsetenv("HOME");
        std::filesystem::remove_all(home_);
    }
    // Call this before starting a shell, since zsh reads the file as it starts. A second call
    // replaces the earlier text.
    void writeZprofile(const std::string& text) { std::ofstream(home_ / ".zprofile") << text; }

    std::filesystem::path home_;
    std::optional<std::string> oldHome_;
    // Must be spelled like the PATH entry that the start-up file adds, because the folders are
    // compared as text.
    std::string brew_;
};

// The prefix is written in single quotes, but the PATH line uses double quotes so that zsh expands
// $PATH and keeps the system folders behind the two new ones. The greeting puts text in front of
// the marker, as in the scripted cases.
TEST_F(HomebrewEvidenceLoginShell, ReadsWhatTheLoginShellSees) {
    const auto prefix = (home_ / "brew").string();
    writeZprofile("echo 'Welcome to your Mac!'\nexport HOMEBREW_PREFIX='" + prefix +
                  "'\nexport PATH=\"" + prefix + "/bin:" + prefix + "/sbin:$PATH\"\n");
    LiveProcessRunner runner;
    LiveFileSystem fs;

    EXPECT_EQ(HomebrewEvidence::readShellenv(runner, brew_), (Reading{Prefix::set(prefix), true}));
    const auto [text, status] = HomebrewEvidence::brewVersionOutput(runner);
    EXPECT_EQ(text, "Homebrew 4.2.0"); // standard error is part of the answer
    EXPECT_EQ(status, 0);
    // The checks above do not stop the test, so value_or keeps a missing text from being
    // dereferenced here.
    EXPECT_EQ(homebrewVersion(text.value_or("")), "4.2.0");
    const auto onPath = HomebrewEvidence::brewOnPath(runner, fs);
    ASSERT_FALSE(onPath.empty());
    // Just the front is compared, because the machine may have a real brew further along PATH.
    EXPECT_EQ(onPath.front(), brew_);
}

// The exit in .zprofile ends the shell before it reaches the command, so the marker is missing and
// the status is 3. The prefix exported one line earlier must not show up in the reading.
TEST_F(HomebrewEvidenceLoginShell, StartUpFilesThatFailGiveNotRead) {
    writeZprofile("export HOMEBREW_PREFIX=/opt/homebrew\nexit 3\n");
    LiveProcessRunner runner;
    EXPECT_EQ(HomebrewEvidence::readShellenv(runner, brew_), (Reading{Prefix::notRead(), false}));
}

// The variable exists but is empty, so printf still writes its line and the result is unset, not
// notRead. The explicit export also overrides a value inherited from the environment of the test
// run. PATH gets no folder of this fixture, hence the false flag.
TEST_F(HomebrewEvidenceLoginShell, AnEmptyPrefixIsUnset) {
    writeZprofile("export HOMEBREW_PREFIX=\n");
    LiveProcessRunner runner;
    EXPECT_EQ(HomebrewEvidence::readShellenv(runner, brew_), (Reading{Prefix::unset(), false}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
