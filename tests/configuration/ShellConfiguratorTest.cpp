/*
 * Checks the setup of a user's zsh startup files: a read-only probe, isConfigured, and the writers
 * that add blocks or single lines to ~/.zprofile and ~/.zshrc and create ~/.env. The writers
 * report through text lines, which are compared word for word along with the resulting files and
 * backups. Most tests run on an in-memory file system with a fixed clock and marker, so dates and
 * texts can be predicted. Two use a real temporary home, where file modes and a real zsh come into
 * play.
 */
#include "configuration/ShellConfigurator.h"

#include "services/LiveFileSystem.h"
#include "services/LiveProcessRunner.h"

#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::InMemoryFileSystem;
namespace fs = std::filesystem;

constexpr const char* kZprofile = "/Users/tester/.zprofile";
constexpr const char* kZshrc = "/Users/tester/.zshrc";
constexpr const char* kEnv = "/Users/tester/.env";

// These two texts are the smallest that the probe is expected to accept. The second has no
// Homebrew part, so isConfigured must not depend on that part of the block.
const std::string kConfiguredZprofile =
    "# 2025-01-01 ~/.zprofile — PATH + environment, loaded once per login shell\n\n"
    "# Quorvane — shell environment\ntypeset -U path PATH\n";
const std::string kConfiguredZshrc =
    "# Quorvane — interactive shell\n"
    "autoload -Uz compinit && compinit\n"
    "[ -f \"$HOME/.env\" ] && set -a && source \"$HOME/.env\" && set +a\n";

// Each failing row spoils one of three conditions: an active typeset line, an active loader line,
// and an existing ~/.env. Indentation before an active line is accepted, while a # after
// indentation still makes it a comment. The loader is matched with its quotes, so source
// $HOME/.env does not count.
TEST(ShellConfigurator, IsConfiguredNeedsBothActiveLinesAndTheEnvFile) {
    struct Case {
        const char* name;
        std::optional<std::string> zprofile;
        std::optional<std::string> zshrc;
        bool envFile;
        bool expected;
    } cases[] = {
        {"everything written", kConfiguredZprofile, kConfiguredZshrc, true, true},
        {"indented line", "  typeset -U path PATH\n", kConfiguredZshrc, true, true},
        {"no ~/.env", kConfiguredZprofile, kConfiguredZshrc, false, false},
        {"~/.zprofile line only in a comment", "# typeset -U path PATH\n", kConfiguredZshrc, true,
         false},
        {"~/.zprofile line in an indented comment", "   # typeset -U path PATH\n", kConfiguredZshrc,
         true, false},
        {"no ~/.zprofile", std::nullopt, kConfiguredZshrc, true, false},
        {"~/.zshrc without the loader", kConfiguredZprofile, "autoload -Uz compinit\n", true,
         false},
        {"~/.zshrc loader commented out", kConfiguredZprofile, "#source \"$HOME/.env\"\n", true,
         false},
        {"~/.zshrc loader with other quoting", kConfiguredZprofile, "source $HOME/.env\n", true,
         false},
        {"no ~/.zshrc", kConfiguredZprofile, std::nullopt, true, false},
        {"~/.zprofile not UTF-8", "typeset -U path PATH\n\xff\xfe", kConfiguredZshrc, true, false},
    };
    for (const auto& c : cases) {
        auto fs = std::make_shared<InMemoryFileSystem>();
        // An empty optional leaves the file out altogether, which is a different case from a file
        // without the expected line.
        if (c.zprofile)
            fs->addFile(kZprofile, *c.zprofile);
        if (c.zshrc)
            fs->addFile(kZshrc, *c.zshrc);
        if (c.envFile)
            fs->addFile(kEnv, "# keys\n", 0600);
        EXPECT_EQ(ShellConfigurator{fs}.isConfigured(), c.expected) << c.name;
    }
}

// Both missing files must still be missing after the probe, so asking for the state cannot create
// what it looks for.
TEST(ShellConfigurator, IsConfiguredChangesNothing) {
    auto fs = std::make_shared<InMemoryFileSystem>();
    fs->addFile(kZprofile, kConfiguredZprofile);
    EXPECT_FALSE(ShellConfigurator{fs}.isConfigured());
    EXPECT_FALSE(fs->fileExists(kZshrc));
    EXPECT_FALSE(fs->fileExists(kEnv));
    EXPECT_EQ(fs->contents(kZprofile), kConfiguredZprofile);
}

// ---- the writers --------------------------------------------------------------------------------

constexpr const char* kZprofileBak = "/Users/tester/.zprofile.bak";
constexpr const char* kZshrcBak = "/Users/tester/.zshrc.bak";

// The headers have no final newline, so a test can add one for the backup text or two for a header
// followed by a block. Their date comes from the fixed clock below.
const std::string kZprofileHeader =
    "# 2026-01-02 ~/.zprofile \u2014 PATH + environment, loaded once per login shell";
const std::string kZshrcHeader =
    "# 2026-01-02 ~/.zshrc \u2014 aliases, completions, prompt (interactive shells)";
// The blocks hold only what follows the blank line and end with a newline. They must match the
// written text exactly, so a change to the block in the configurator needs the same change here.
const std::string kZprofileBlock = "# Quorvane \u2014 shell environment\ntypeset -U path PATH\n";
const std::string kZshrcBlock =
    "# Quorvane \u2014 interactive shell\n"
    "if type brew >/dev/null 2>&1; then\n"
    "  FPATH=\"$(brew --prefix)/share/zsh/site-functions:$FPATH\"\n"
    "fi\n"
    "autoload -Uz compinit && compinit\n"
    "[ -f \"$HOME/.env\" ] && set -a && source \"$HOME/.env\" && set +a\n";
const std::string kCreatedEnvLine = "Created ~/.env, a private file only your account can read. "
                                    "Add API keys there if you need them later.";
const std::string kEnvExistsLine =
    "~/.env already exists \u2014 leaving it untouched (add keys there yourself).";

// 2026-01-02 at noon, read in UTC.
std::chrono::system_clock::time_point secondOfJanuary() {
    return std::chrono::sys_days{std::chrono::year{2026} / 1 / 2} + std::chrono::hours(12);
}

// A configurator with the undated marker "Quorvane" on 2026-01-02.
ShellConfigurator configurator(std::shared_ptr<FileSystemOperating> files) {
    ShellConfigurator shell{std::move(files)};
    // The time argument is ignored, which keeps the date out of the block markers. The file
    // headers still take theirs from now.
    shell.markerComment = [](const std::string& label, std::chrono::system_clock::time_point) {
        return "# Quorvane \u2014 " + label;
    };
    shell.now = secondOfJanuary;
    return shell;
}

// GoogleTest builds a new fixture object for each test, so files_ starts out empty every time and
// nothing written by one test reaches the next.
class ShellConfiguratorWriting : public ::testing::Test {
protected:
    void SetUp() override {
        // The header dates depend on the local time zone, so it is fixed to UTC. The last argument
        // replaces a value that is already set, and tzset makes the C library read it. The setting
        // stays in the process after the test.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    std::shared_ptr<InMemoryFileSystem> files_ = std::make_shared<InMemoryFileSystem>();
};

// Every file under the folder with its bytes and mode.
std::map<std::string, std::pair<std::string, unsigned>> snapshot(const test::TemporaryHome& home) {
    std::map<std::string, std::pair<std::string, unsigned>> files;
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        const auto relative = entry.path().lexically_relative(home.path());
        if (entry.is_regular_file())
            files[relative.string()] = {*home.contents(relative), home.mode(relative)};
    }
    return files;
}

TEST_F(ShellConfiguratorWriting, AnEmptyHomeGetsAllThreeFilesAndASecondRunChangesNothing) {
    test::TemporaryHome home;
    // A strict umask could hide a mistake: a file requested as 0666 under 077 also ends up as
    // 0600. With a mask of 0 the mode must come from the code itself. The mask belongs to the
    // whole process, so it is put back right after the run.
    const mode_t savedMask = umask(0);
    const auto shell = configurator(std::make_shared<LiveFileSystem>());
    const auto first = shell.configureShell();
    umask(savedMask);

    EXPECT_TRUE(first.success);
    EXPECT_EQ(
        first.lines,
        (std::vector<std::string>{
            "Set up ~/.zprofile. Backup copy at " + (home.path() / ".zprofile.bak").string() + ".",
            "Set up ~/.zshrc. Backup copy at " + (home.path() / ".zshrc.bak").string() + ".",
            kCreatedEnvLine, std::string(ShellConfigurator::doneLine)}));
    EXPECT_EQ(home.contents(".zprofile"), kZprofileHeader + "\n\n" + kZprofileBlock);
    // The backup holds the header but not the block, so for a file that did not exist it shows the
    // state between those two steps.
    EXPECT_EQ(home.contents(".zprofile.bak"), kZprofileHeader + "\n");
    EXPECT_EQ(home.contents(".zshrc"), kZshrcHeader + "\n\n" + kZshrcBlock);
    EXPECT_EQ(home.contents(".zshrc.bak"), kZshrcHeader + "\n");
    EXPECT_EQ(home.mode(".env"), 0600u) << "private even under a umask of 000";
    const auto env = home.contents(".env");
    ASSERT_TRUE(env);
    // Only the first line is compared in full. The search further down includes the newlines on
    // both sides, which proves that the sample key stands on a line of its own and is commented
    // out.
    EXPECT_EQ(env->substr(0, env->find('\n')),
              "# 2026-01-02 ~/.env \u2014 API keys for MCP servers and CLIs (sourced by "
              "~/.zshrc). Fill in real values.");
    EXPECT_NE(env->find("\n# export ANTHROPIC_API_KEY=...\n"), std::string::npos);
    EXPECT_TRUE(shell.isConfigured());

    // Taken after the first run, this includes the backups and ~/.env, so the second run may not
    // replace a backup with the finished file either.
    const auto before = snapshot(home);
    const auto second = shell.configureShell();
    EXPECT_TRUE(second.success);
    EXPECT_EQ(second.lines,
              (std::vector<std::string>{"~/.zprofile is already set up. Nothing to do.",
                                        "~/.zshrc is already set up. Nothing to do.",
                                        kEnvExistsLine, std::string(ShellConfigurator::doneLine)}));
    EXPECT_EQ(snapshot(home), before);
}

// The number of newlines added depends on the ending: two after "export A=1", one after "export
// A=1\n", none after "export A=1\n\n". A file of nothing but white space counts as new, so its old
// bytes give way to the header.
TEST_F(ShellConfiguratorWriting, BlocksFollowOneBlankLineWhateverTheFileEndsWith) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"no final newline", "export A=1", "export A=1\n\n" + kZprofileBlock},
        {"one final newline", "export A=1\n", "export A=1\n\n" + kZprofileBlock},
        {"ends with a blank line", "export A=1\n\n", "export A=1\n\n" + kZprofileBlock},
        {"blank file gets the header", " \n\t\n", kZprofileHeader + "\n\n" + kZprofileBlock},
    };
    for (const auto& c : cases) {
        auto files = std::make_shared<InMemoryFileSystem>();
        files->addFile(kZprofile, c.before);
        configurator(files).configureShell();
        EXPECT_EQ(files->contents(kZprofile), c.after) << c.name;
    }
}

// The writer and the probe must judge a commented-out line alike. If the writer took it as
// present, it would report nothing to do while isConfigured stayed false, and running the setup
// again would not help.
TEST_F(ShellConfiguratorWriting, ACommentedOutLineGetsTheBlockSoTheProbeAgrees) {
    files_->addFile(kZprofile, "# typeset -U path PATH\n");
    files_->addFile(kZshrc, "# [ -f \"$HOME/.env\" ] && source \"$HOME/.env\"\n");
    const auto shell = configurator(files_);
    const auto result = shell.configureShell();
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.lines[0], "Set up ~/.zprofile. Backup copy at /Users/tester/.zprofile.bak.");
    EXPECT_EQ(result.lines[1], "Set up ~/.zshrc. Backup copy at /Users/tester/.zshrc.bak.");
    EXPECT_EQ(files_->contents(kZprofile), "# typeset -U path PATH\n\n" + kZprofileBlock);
    // Each backup is the text from before the block was added, including the commented-out line.
    EXPECT_EQ(files_->contents(kZprofileBak), "# typeset -U path PATH\n");
    EXPECT_EQ(files_->contents(kZshrcBak), "# [ -f \"$HOME/.env\" ] && source \"$HOME/.env\"\n");
    EXPECT_TRUE(shell.isConfigured());
}

// The first backup is kept because it is the one closest to the user's own file; a later copy
// would already contain added blocks. An existing ~/.env keeps its text and also its mode, here
// 0644, and neither case counts as a failure.
TEST_F(ShellConfiguratorWriting, AnEarlierBackupAndAnEarlierEnvFileAreKept) {
    files_->addFile(kZprofile, "export A=1\n");
    files_->addFile(kZprofileBak, "the first backup\n");
    files_->addFile(kEnv, "export KEY=1\n", 0644);
    const auto result = configurator(files_).configureShell();
    EXPECT_TRUE(result.success);
    EXPECT_EQ(files_->contents(kZprofileBak), "the first backup\n");
    EXPECT_EQ(files_->contents(kEnv), "export KEY=1\n");
    EXPECT_EQ(files_->attributesOfItem(kEnv).posixPermissions, 0644u);
    EXPECT_EQ(result.lines[2], kEnvExistsLine);
}

TEST_F(ShellConfiguratorWriting, AFileThatIsNotUtf8IsNeitherChangedNorBackedUp) {
    // The bytes 0xff and 0xfe are not valid UTF-8, so the file cannot be read as text and added to
    // without risk to its contents.
    const std::string damaged = "export A=1\n\xff\xfe\n";
    files_->addFile(kZprofile, damaged);
    const auto result = configurator(files_).configureShell();
    EXPECT_FALSE(result.success);
    // One failed file does not stop the others: ~/.zshrc and ~/.env are still handled. The closing
    // doneLine is missing, since it belongs to a run in which all steps succeeded.
    EXPECT_EQ(result.lines,
              (std::vector<std::string>{
                  "Couldn't update ~/.zprofile: /Users/tester/.zprofile couldn't be read, so it "
                  "was left as it is. Nothing was changed or backed up.",
                  "Set up ~/.zshrc. Backup copy at /Users/tester/.zshrc.bak.", kCreatedEnvLine}));
    EXPECT_EQ(files_->contents(kZprofile), damaged);
    EXPECT_FALSE(files_->fileExists(kZprofileBak));
}

TEST_F(ShellConfiguratorWriting, AFailedBackupOrEnvFileIsReportedAndTheOtherStepsStillRun) {
    auto faulty = std::make_shared<test::FaultInjectingFileSystem>(
        files_, [](std::string_view operation, const std::string& path) {
            // Both the backups and ~/.env are created through this operation, so a single fault
            // makes all three steps fail. The message given here must reappear at the end of each
            // reported line.
            if (operation == "createFile")
                throw PlatformError(ENOSPC, "The volume is full.", path);
        });
    // The file is added to the inner file system directly, so the fault does not affect the
    // preparation.
    files_->addFile(kZprofile, "export A=1\n");
    const auto result = configurator(faulty).configureShell();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.lines, (std::vector<std::string>{
                                "Couldn't update ~/.zprofile: Couldn't save a backup copy: The "
                                "volume is full.",
                                "Couldn't update ~/.zshrc: Couldn't save a backup copy: The "
                                "volume is full.",
                                "Couldn't create ~/.env: The volume is full."}));
    EXPECT_EQ(files_->contents(kZprofile), "export A=1\n") << "no backup, no change";
    EXPECT_FALSE(files_->fileExists(kEnv));
}

TEST_F(ShellConfiguratorWriting, SingleLinesAreAddedOnceUnderTheirMarkers) {
    // An empty file gets no dated header here, unlike in configureShell. The first entry starts at
    // the top and each later one follows a blank line. "mise activate zsh" is also the beginning
    // of the shims command, so a plain text search would take the shims line for the interactive
    // one; the third case guards against that.
    struct Case {
        const char* name;
        std::string zprofile;
        std::string zshrc;
        std::vector<std::string> expected; // uv, cargo, mise shims, mise activate
        std::string zprofileAfter;
        std::string zshrcAfter;
    } cases[] = {
        {"empty files",
         "",
         "",
         {"Configured uv on PATH (~/.zprofile).", "Configured Rust (cargo) on PATH (~/.zprofile).",
          "Configured mise shims (~/.zprofile).", "Configured mise activate (~/.zshrc)."},
         "# Quorvane \u2014 uv PATH\nexport PATH=\"$HOME/.local/bin:$PATH\"\n\n"
         "# Quorvane \u2014 rustup PATH\nexport PATH=\"$HOME/.cargo/bin:$PATH\"\n\n"
         "# Quorvane \u2014 mise (login shims)\n"
         "command -v mise >/dev/null 2>&1 && eval \"$(mise activate zsh --shims)\"\n",
         "# Quorvane \u2014 mise (interactive)\n"
         "command -v mise >/dev/null 2>&1 && eval \"$(mise activate zsh)\"\n"},
        {"already there in the user's own forms",
         "path=($HOME/.local/bin $path)\nexport PATH=$HOME/.cargo/bin:$PATH\n"
         "eval \"$(mise activate zsh --shims)\"\n",
         "eval \"$(mise activate zsh)\"\n",
         {"uv on PATH (~/.zprofile) is already set. Nothing to do.",
          "Rust (cargo) on PATH (~/.zprofile) is already set. Nothing to do.",
          "mise shims (~/.zprofile) is already set. Nothing to do.",
          "mise activate (~/.zshrc) is already set. Nothing to do."},
         "path=($HOME/.local/bin $path)\nexport PATH=$HOME/.cargo/bin:$PATH\n"
         "eval \"$(mise activate zsh --shims)\"\n",
         "eval \"$(mise activate zsh)\"\n"},
        {"the shims line is not the interactive line",
         "export PATH=\"$HOME/.local/bin:$PATH\"\nexport PATH=\"$HOME/.cargo/bin:$PATH\"\n"
         "eval \"$(mise activate zsh --shims)\"\n",
         "eval \"$(mise activate zsh --shims)\"\n",
         {"uv on PATH (~/.zprofile) is already set. Nothing to do.",
          "Rust (cargo) on PATH (~/.zprofile) is already set. Nothing to do.",
          "mise shims (~/.zprofile) is already set. Nothing to do.",
          "Configured mise activate (~/.zshrc)."},
         "export PATH=\"$HOME/.local/bin:$PATH\"\nexport PATH=\"$HOME/.cargo/bin:$PATH\"\n"
         "eval \"$(mise activate zsh --shims)\"\n",
         "eval \"$(mise activate zsh --shims)\"\n\n# Quorvane \u2014 mise (interactive)\n"
         "command -v mise >/dev/null 2>&1 && eval \"$(mise activate zsh)\"\n"},
        {"commented-out lines do not count",
         "# export PATH=\"$HOME/.local/bin:$PATH\"\n",
         "",
         {"Configured uv on PATH (~/.zprofile).", "Configured Rust (cargo) on PATH (~/.zprofile).",
          "Configured mise shims (~/.zprofile).", "Configured mise activate (~/.zshrc)."},
         "# export PATH=\"$HOME/.local/bin:$PATH\"\n\n"
         "# Quorvane \u2014 uv PATH\nexport PATH=\"$HOME/.local/bin:$PATH\"\n\n"
         "# Quorvane \u2014 rustup PATH\nexport PATH=\"$HOME/.cargo/bin:$PATH\"\n\n"
         "# Quorvane \u2014 mise (login shims)\n"
         "command -v mise >/dev/null 2>&1 && eval \"$(mise activate zsh --shims)\"\n",
         "# Quorvane \u2014 mise (interactive)\n"
         "command -v mise >/dev/null 2>&1 && eval \"$(mise activate zsh)\"\n"},
    };
    for (const auto& c : cases) {
        auto files = std::make_shared<InMemoryFileSystem>();
        files->addFile(kZprofile, c.zprofile);
        files->addFile(kZshrc, c.zshrc);
        const auto shell = configurator(files);
        // A braced list is evaluated from left to right, so uv is written before cargo, and the
        // mise lines come last. The expected file contents rely on this order.
        std::vector<std::string> lines{shell.addUvToPath(), shell.addCargoToPath()};
        for (auto& line : shell.addMiseActivation())
            lines.push_back(line);
        // Messages and both files are checked together, because a line reported as already set
        // must also leave its file as it was.
        EXPECT_EQ(lines, c.expected) << c.name;
        EXPECT_EQ(files->contents(kZprofile), c.zprofileAfter) << c.name;
        EXPECT_EQ(files->contents(kZshrc), c.zshrcAfter) << c.name;
    }
}

// addMiseActivation writes to two files and returns one message for each, shims first. Only
// ~/.zprofile is damaged here, and ~/.zshrc does not exist yet, so the second message also shows
// that a missing file is no obstacle.
TEST_F(ShellConfiguratorWriting, AFailedMiseLineStillLetsTheOtherOneBeWritten) {
    files_->addFile(kZprofile, "\xff\n");
    const auto shell = configurator(files_);
    // The failure comes back as the returned text, not as an exception, so a caller has to read
    // the message to notice it.
    EXPECT_EQ(shell.addUvToPath(),
              "Couldn't configure uv on PATH (~/.zprofile): /Users/tester/.zprofile couldn't be "
              "read, so it was left as it is. Nothing was changed or backed up.");
    const auto lines = shell.addMiseActivation();
    // The size is asserted so that the two indexed reads below stay within the vector.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("Couldn't configure mise shims (~/.zprofile): "));
    EXPECT_EQ(lines[1], "Configured mise activate (~/.zshrc).");
}

TEST_F(ShellConfiguratorWriting, ARealLoginShellAndInteractiveShellUseTheBlocks) {
    test::TemporaryHome home;
    ASSERT_TRUE(configurator(std::make_shared<LiveFileSystem>()).configureShell().success);
    // Replaces the ~/.env that configureShell has just created. The second assignment has no
    // export on purpose, so it reaches child processes only if the block turns on set -a before
    // loading the file.
    home.write(".env", "export QRVN_PROBE_KEY=from-env\nQRVN_PLAIN=exported-by-set-a\n");
    LiveProcessRunner runner;
    // HOME makes zsh read the startup files of the temporary home. PATH lists both folders twice,
    // so that removing duplicates has a visible effect: four entries must become two.
    const Environment environment{{"HOME", home.path().string()},
                                  {"PATH", "/usr/bin:/bin:/usr/bin:/bin"}};
    // typeset -U path PATH: the login shell's PATH holds each folder once.
    const auto login = runner.runWithTimeLimit(
        "/bin/zsh", {"-l", "-c", "print -r -- $PATH; print -r -- ${(t)PATH}"}, environment,
        Seconds(20));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->standardOutput.substr(0, login->standardOutput.find('\n')), "/usr/bin:/bin");
    // ${(t)PATH} prints the type of the parameter, and "unique" in it shows that the typeset line
    // took effect and will also drop duplicates added later.
    EXPECT_NE(login->standardOutput.find("unique"), std::string::npos) << login->standardOutput;
    // The interactive block loads ~/.env with every assignment exported.
    const auto interactive = runner.runWithTimeLimit(
        "/bin/zsh", {"-i", "-c", "print -r -- $QRVN_PROBE_KEY; printenv QRVN_PLAIN"}, environment,
        Seconds(20));
    ASSERT_TRUE(interactive);
    // The whole output must match, so anything else the startup files print to standard output
    // would fail the test. The error output is shown to help find the cause.
    EXPECT_EQ(interactive->standardOutput, "from-env\nexported-by-set-a\n")
        << interactive->standardError;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
