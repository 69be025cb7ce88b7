#include "configuration/ShellConfigurator.h"

#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace {

using test::InMemoryFileSystem;

constexpr const char* kZprofile = "/Users/tester/.zprofile";
constexpr const char* kZshrc = "/Users/tester/.zshrc";
constexpr const char* kEnv = "/Users/tester/.env";

const std::string kConfiguredZprofile =
    "# 2025-01-01 ~/.zprofile — PATH + environment, loaded once per login shell\n\n"
    "# Quorvane — shell environment\ntypeset -U path PATH\n";
const std::string kConfiguredZshrc =
    "# Quorvane — interactive shell\n"
    "autoload -Uz compinit && compinit\n"
    "[ -f \"$HOME/.env\" ] && set -a && source \"$HOME/.env\" && set +a\n";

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
        if (c.zprofile)
            fs->addFile(kZprofile, *c.zprofile);
        if (c.zshrc)
            fs->addFile(kZshrc, *c.zshrc);
        if (c.envFile)
            fs->addFile(kEnv, "# keys\n", 0600);
        EXPECT_EQ(ShellConfigurator{fs}.isConfigured(), c.expected) << c.name;
    }
}

TEST(ShellConfigurator, IsConfiguredChangesNothing) {
    auto fs = std::make_shared<InMemoryFileSystem>();
    fs->addFile(kZprofile, kConfiguredZprofile);
    EXPECT_FALSE(ShellConfigurator{fs}.isConfigured());
    EXPECT_FALSE(fs->fileExists(kZshrc));
    EXPECT_FALSE(fs->fileExists(kEnv));
    EXPECT_EQ(fs->contents(kZprofile), kConfiguredZprofile);
}

} // namespace
} // namespace qrvn
