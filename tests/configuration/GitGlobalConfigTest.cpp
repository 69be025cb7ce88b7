/*
 * Checks the shell script that writes the global Git settings, first as text and then by running
 * it. The text tests cover the quoting function and the fixed start and end of the script. The
 * fixture runs the script in zsh with a temporary home and reads the values back through git. Name
 * and email travel as positional parameters and are not pasted into the script, which is what the
 * last test relies on.
 */
#include "configuration/GitGlobalConfig.h"

#include "services/LiveProcessRunner.h"

#include "fakes/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;

TEST(ShellQuote, ClosesAndReopensTheQuotesAroundEachSingleQuote) {
    // A single quote can't be escaped inside single quotes, so the string is closed, an escaped
    // quote is added and a new string is opened: O'Neil becomes 'O'\''Neil'.
    EXPECT_EQ(shellQuote("Ann O'Neil"), "'Ann O'\\''Neil'");
    EXPECT_EQ(shellQuote(""), "''");
    EXPECT_EQ(shellQuote("$(x) `y` \"z\" \\"), "'$(x) `y` \"z\" \\'");
    // The explicit length keeps the NUL byte in the input. It is dropped from the result, since a
    // command argument ends at the first NUL.
    EXPECT_EQ(shellQuote(std::string("a\0b", 3)), "'ab'");
}

TEST(GitGlobalConfigScript, IsSevenCommandsOnOneLineTakingTheIdentityAsParameters) {
    const auto line = gitGlobalConfigScript();
    // The only line breaks are those of the ignore text, inside its quotes.
    auto outsideQuotes = line;
    // Cuts out the quoted ignore text, which has line feeds of its own. If the text were not in
    // the script, erase would throw on npos and the test would fail.
    outsideQuotes.erase(outsideQuotes.find(shellQuote(globalIgnoreText())),
                        shellQuote(globalIgnoreText()).size());
    EXPECT_EQ(outsideQuotes.find('\n'), std::string::npos);
    // For pull.rebase, a value that exists makes `--get` succeed and the write after `||` is
    // skipped. A missing key makes it fail, and the default is written.
    EXPECT_TRUE(line.starts_with("git config --global user.name \"$1\" && git config --global "
                                 "user.email \"$2\" && git config --global "
                                 "init.defaultBranch main && git config --global "
                                 "push.autoSetupRemote true && git config --global --get "
                                 "pull.rebase >/dev/null 2>&1 || git config --global pull.rebase "
                                 "false && "));
    EXPECT_TRUE(line.ends_with("printf '%s\\n' " + shellQuote(globalIgnoreText()) +
                               " > \"$HOME/.config/git/ignore\"; fi"));
    // The text holds nine line feeds, and printf adds one more after it when the file is written.
    EXPECT_EQ(std::count(globalIgnoreText().begin(), globalIgnoreText().end(), '\n'), 9);
}

// GoogleTest builds a new fixture for each test, so settings written in one home are not seen by
// the next test.
class GitGlobalConfigInAShell : public ::testing::Test {
protected:
    // Runs the script as the Git remedy does, in zsh with the identity as its parameters, with
    // the temporary home.
    void runCommand(const std::string& name, const std::string& email) {
        // After `-c` and the script, the next argument becomes `$0`. The word "zsh" fills that
        // place so that name and email arrive as `$1` and `$2`.
        const auto result = runner_.runWithTimeLimit(
            "/bin/zsh", {"-c", gitGlobalConfigScript(), "zsh", name, email}, environment(),
            Seconds(20));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->exitCode, 0) << result->standardError;
    }
    // Returns what git prints, including its line feed, so a key set to an empty value gives "\n"
    // while a missing key gives nullopt.
    std::optional<std::string> get(const std::string& key) {
        const auto result = runner_.runWithTimeLimit(
            "/usr/bin/git", {"config", "--global", "--get", key}, environment(), Seconds(20));
        if (!result || result->exitCode != 0)
            return std::nullopt;
        return result->standardOutput;
    }
    void set(const std::string& key, const std::string& value) {
        runner_.runWithTimeLimit("/usr/bin/git", {"config", "--global", key, value}, environment(),
                                 Seconds(20));
    }
    // HOME sends `--global` to the temporary home, and GIT_CONFIG_NOSYSTEM makes git skip the
    // machine-wide settings file.
    Environment environment() const {
        return {{"HOME", home_.path().string()},
                {"PATH", "/usr/bin:/bin"},
                {"GIT_CONFIG_NOSYSTEM", "1"}};
    }

    test::TemporaryHome home_;
    LiveProcessRunner runner_;
};

TEST_F(GitGlobalConfigInAShell, SetsTheIdentityAndDefaultsAndKeepsWhatTheUserChose) {
    set("pull.rebase", "true");
    runCommand("Ann O'Neil", "");
    EXPECT_EQ(get("user.name"), "Ann O'Neil\n");
    EXPECT_EQ(get("user.email"), "\n");
    EXPECT_EQ(get("init.defaultBranch"), "main\n");
    EXPECT_EQ(get("push.autoSetupRemote"), "true\n");
    EXPECT_EQ(get("pull.rebase"), "true\n") << "a value the user set stays";
    EXPECT_EQ(get("fetch.prune"), "true\n");
    EXPECT_EQ(home_.contents(".config/git/ignore"), globalIgnoreText() + "\n");

    // The second run starts from values the user has changed: the ignore file and fetch.prune must
    // stay, while the identity is replaced.
    home_.write(".config/git/ignore", "mine\n");
    set("fetch.prune", "false");
    runCommand("Bea", "bea@example.com");
    EXPECT_EQ(home_.contents(".config/git/ignore"), "mine\n");
    EXPECT_EQ(get("fetch.prune"), "false\n");
    EXPECT_EQ(get("user.name"), "Bea\n");
    EXPECT_EQ(get("user.email"), "bea@example.com\n");
}

TEST_F(GitGlobalConfigInAShell, HostileNamesAreStoredLiterallyAndRunNothing) {
    // The first four names would create a marker file in the home if a shell evaluated them. The
    // last one would change under expansion, so reading it back unchanged shows that none took
    // place.
    const std::string names[] = {
        "$(touch \"$HOME/ran-dollar\")",
        "`touch \"$HOME/ran-backquote\"`",
        "Ann\nO'Neil; touch \"$HOME/ran-newline\"",
        "'; touch \"$HOME/ran-quote\"; echo '",
        "\"$HOME\" ${PATH} \\ !! *",
    };
    for (const auto& name : names) {
        runCommand(name, name);
        EXPECT_EQ(get("user.name"), name + "\n");
        EXPECT_EQ(get("user.email"), name + "\n");
    }
    for (const char* trace : {"ran-dollar", "ran-backquote", "ran-newline", "ran-quote"})
        EXPECT_FALSE(fs::exists(home_.path() / trace)) << trace;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
