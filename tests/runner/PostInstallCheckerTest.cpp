/*
 * Checks what PostInstallChecker says after an install that claims success: nothing when the
 * expected item is there, otherwise one sentence for the user naming what is missing. The fixture
 * scripts both sources of evidence, the answer of `which -a` in a login shell and an in-memory
 * file system. The tests change these fakes between calls and ask again, so each expectation
 * depends on what the lines above it have added.
 */
#include "runner/PostInstallChecker.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

class PostInstallCheckerTest : public testing::Test {
protected:
    PostInstallCheckerTest() {
        // `which -a` finds nothing unless a test says otherwise.
        runner_->fallback([](const auto&) { return ProcessResult{1, "", ""}; });
    }
    // The key is the whole command line and has to match it to the letter. Status 0 with a path on
    // standard output stands for a hit, and it takes precedence over the fallback's status 1.
    void whichFinds(const std::string& command, const std::string& output) {
        runner_->on("/bin/zsh -lc /usr/bin/which -a " + command, {0, output, ""});
    }
    // Builds a new checker for each call over the same two fakes, so a file added between two
    // calls counts in the second.
    std::optional<std::string> check(const PostInstallCheck& c) const {
        return PostInstallChecker{ShellRunner{runner_}, fs_}.check(c);
    }

    std::shared_ptr<test::FakeProcessRunner> runner_ = std::make_shared<test::FakeProcessRunner>();
    std::shared_ptr<test::InMemoryFileSystem> fs_ =
        std::make_shared<test::InMemoryFileSystem>("/Users/alex");
};

TEST_F(PostInstallCheckerTest, AnyOfTheAppBundlesWillDo) {
    fs_->addDirectory("/Users/alex/Applications/Codex.app");
    // One bundle of the list is enough, and the one found here lies in the home's Applications
    // folder, not in /Applications.
    EXPECT_EQ(check(PostInstallCheck::appBundle({"ChatGPT.app", "Codex.app"})), std::nullopt);
    EXPECT_EQ(check(PostInstallCheck::appBundle({"ChatGPT.app", "Warp.app"})),
              "the install reported success but ChatGPT.app or Warp.app is not in /Applications "
              "or ~/Applications");
    fs_->addFile("/Applications/Zed.app"); // a file is no bundle
    EXPECT_NE(check(PostInstallCheck::appBundle({"Zed.app"})), std::nullopt);
}

TEST_F(PostInstallCheckerTest, AToolOffTheLoginPathPassesCommandButNotOnLoginPath) {
    fs_->addExecutable("/Users/alex/.local/bin/uv");
    EXPECT_EQ(check(PostInstallCheck::command("uv")), std::nullopt);
    EXPECT_EQ(check(PostInstallCheck::onLoginPath("uv")),
              "the install reported success but `uv` does not resolve on the login shell's PATH");
    // Nothing provides gh, neither a file nor a `which` answer, so the more lenient check fails as
    // well, with the same sentence as the strict one.
    EXPECT_EQ(check(PostInstallCheck::command("gh")),
              "the install reported success but `gh` does not resolve on the login shell's PATH");

    // The file has been there since the start of the test; only the shell's answer changes, and
    // that alone turns the strict check around.
    whichFinds("uv", "/Users/alex/.local/bin/uv\n");
    EXPECT_EQ(check(PostInstallCheck::onLoginPath("uv")), std::nullopt);
}

TEST_F(PostInstallCheckerTest, ExecutableExpandsTheHomeFolderButNamesItUnexpanded) {
    const std::string missing =
        "the install reported success but there is no executable at ~/.cargo/bin/cargo";
    EXPECT_EQ(check(PostInstallCheck::executable({"~/.cargo/bin/cargo"})), missing);
    fs_->addFile("/Users/alex/.cargo/bin/cargo", "", 0644); // present, not executable
    EXPECT_EQ(check(PostInstallCheck::executable({"~/.cargo/bin/cargo"})), missing);
    // The same path again, now with execute permission, which is the one thing the check was still
    // lacking.
    fs_->addExecutable("/Users/alex/.cargo/bin/cargo");
    EXPECT_EQ(check(PostInstallCheck::executable({"~/.cargo/bin/cargo"})), std::nullopt);

    // The candidates are alternatives: the first path does not exist, the second does, and the
    // check holds.
    fs_->addExecutable("/usr/local/bin/mise");
    EXPECT_EQ(
        check(PostInstallCheck::executable({"/opt/homebrew/bin/mise", "/usr/local/bin/mise"})),
        std::nullopt);
    EXPECT_EQ(check(PostInstallCheck::executable({"/opt/homebrew/bin/mise", "~/mise"})),
              "the install reported success but there is no executable at "
              "/opt/homebrew/bin/mise or ~/mise");
}

TEST_F(PostInstallCheckerTest, DirectoryPrefixedTreatsAMissingParentAsEmpty) {
    const auto temurin =
        PostInstallCheck::directoryPrefixed("/Library/Java/JavaVirtualMachines", "temurin-");
    const std::string missing = "the install reported success but no temurin-* directory exists "
                                "in /Library/Java/JavaVirtualMachines";
    // The parent folder does not exist yet. The checker gives the ordinary sentence instead of an
    // error about the folder.
    EXPECT_EQ(check(temurin), missing);
    // Now the parent exists but holds another vendor's folder, which must not match the prefix.
    fs_->addDirectory("/Library/Java/JavaVirtualMachines/zulu-21.jdk");
    EXPECT_EQ(check(temurin), missing);
    fs_->addDirectory("/Library/Java/JavaVirtualMachines/temurin-21.jdk");
    EXPECT_EQ(check(temurin), std::nullopt);
}

TEST_F(PostInstallCheckerTest, NoneAlwaysHolds) {
    EXPECT_EQ(check(PostInstallCheck::none()), std::nullopt);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
