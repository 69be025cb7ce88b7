/*
 * Checks the answers that SystemProfile and its parts derive from facts already gathered, without
 * running a program. Most tests start from a default profile, set a few fields and ask a question
 * whose answer depends on how those fields combine. Shell resolution and version parsing work from
 * plain strings instead. Missing or unreadable input must give a defined value, such as an unknown
 * shell or a default version, not an error.
 */
#include "probing/SystemProfile.h"
#include "services/ProcessInfo.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// The account entry wins once trimmed, and an empty one counts as missing, so the environment is
// asked next. The shell is recognised by the last part of its path, with letter case kept:
// "/bin/zsh/" and a bare "zsh" are zsh, but "ZSH" is another shell. The returned path keeps its
// trailing slash and loses just the surrounding white space.
TEST(ShellResolve, ReadsTheAccountShellThenTheEnvironment) {
    using R = std::pair<Shell, std::optional<std::string>>;
    struct Case {
        std::optional<std::string> account, environment;
        R expected;
    } cases[] = {
        {" /bin/zsh \n", "/bin/bash", {Shell::zsh(), "/bin/zsh"}},
        {"", "/opt/homebrew/bin/fish", {Shell::fish(), "/opt/homebrew/bin/fish"}},
        {std::nullopt, " /bin/bash\n", {Shell::bash(), "/bin/bash"}},
        {std::nullopt, std::nullopt, {Shell::other("unknown"), std::nullopt}},
        {"/usr/local/bin/nu", std::nullopt, {Shell::other("nu"), "/usr/local/bin/nu"}},
        {"/usr/local/bin/ZSH", std::nullopt, {Shell::other("ZSH"), "/usr/local/bin/ZSH"}},
        {"/bin/zsh/", std::nullopt, {Shell::zsh(), "/bin/zsh/"}},
        {"zsh", std::nullopt, {Shell::zsh(), "zsh"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shell::resolve(c.account, c.environment), c.expected)
            << c.account.value_or("(none)") << " / " << c.environment.value_or("(none)");
}

// A JDK of its own counts for nothing until the program itself is found, so the flag alone leaves
// both answers false.
TEST(SystemProfile, VarnockNeedsItsProgram) {
    SystemProfile p;
    p.varnockHasOwnJDK = true;
    EXPECT_FALSE(p.hasVarnock());
    EXPECT_FALSE(p.varnockHasJDK());
    p.varnockExecutable = "/Users/a/.varnock/bin/varnock";
    EXPECT_TRUE(p.varnockHasJDK());
    p.varnockHasOwnJDK = false;
    EXPECT_FALSE(p.varnockHasJDK()) << "no JDK in the Java picture either";
}

// A missing tools path outranks the damage flag: with the flag set and no path the health is
// absent, not damaged.
TEST(SystemProfile, CommandLineToolsHealth) {
    SystemProfile p;
    p.commandLineToolsDamaged = true;
    EXPECT_EQ(p.commandLineToolsHealth(), CommandLineToolsHealth::absent);
    p.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    EXPECT_EQ(p.commandLineToolsHealth(), CommandLineToolsHealth::damaged);
    p.commandLineToolsDamaged = false;
    EXPECT_EQ(p.commandLineToolsHealth(), CommandLineToolsHealth::healthy);
}

// The answer is true for 11 to 14 and false on both sides, so version 10 is not reported as too
// old either.
TEST(SystemProfile, MacOSTooOld) {
    struct Case {
        int major;
        bool tooOld;
    } cases[] = {{10, false}, {11, true},  {13, true},  {14, true}, {15, false},
                 {16, false}, {26, false}, {27, false}, {28, false}};
    for (const auto& c : cases) {
        SystemProfile p;
        p.macosVersion = {c.major, 1, 0};
        EXPECT_EQ(p.isMacOSTooOld(), c.tooOld) << c.major;
    }
}

// An Obsidian install, administrator rights and the Homebrew app do not make someone a developer,
// even together. A Warp app, a command line tools path or a jenv folder does.
TEST(SystemProfile, DeveloperTooling) {
    SystemProfile obsidianOnly;
    obsidianOnly.markdownEditors.obsidian = true;
    obsidianOnly.isAdministrator = true;
    obsidianOnly.homebrewApp = true;
    EXPECT_FALSE(obsidianOnly.hasDeveloperTooling());

    SystemProfile warp;
    warp.aiTooling.warpApp = true;
    warp.terminals.warp = true;
    EXPECT_TRUE(warp.hasDeveloperTooling());

    SystemProfile listsOnly;
    // The list is filled while the matching yes/no field stays false, which shows that the
    // question reads the fields and not the lists.
    listsOnly.aiTooling.claudeCliLocations = {"/x/claude"};
    EXPECT_FALSE(listsOnly.hasDeveloperTooling()) << "the location lists do not count";

    SystemProfile tools;
    tools.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    EXPECT_TRUE(tools.hasDeveloperTooling());
    SystemProfile jenv;
    jenv.jenvRoot = "/Users/a/.jenv";
    EXPECT_TRUE(jenv.hasDeveloperTooling());
}

TEST(Terminals, PresentIDsAreSorted) {
    EXPECT_TRUE(Terminals{}.presentIDs().empty());
    // All the flags are set, so the expected list also shows that the result is alphabetical.
    EXPECT_EQ((Terminals{true, true, true, true, true, true, true}.presentIDs()),
              (std::vector<std::string>{"alacritty", "ghostty", "hyper", "iterm2", "kitty", "warp",
                                        "wezterm"}));
}

// Lists compare element by element, so the same two paths in another order make the profiles
// differ.
TEST(SystemProfile, EqualityCoversListOrder) {
    SystemProfile a, b;
    a.aiTooling.claudeCliOffPathLocations = {"/a", "/b"};
    b.aiTooling.claudeCliOffPathLocations = {"/b", "/a"};
    EXPECT_NE(a, b);
}

TEST(ProcessInfo, ReadsTheProductVersion) {
    const std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>ProductName</key><string>macOS</string>
<key>ProductVersion</key><string>15.2</string>
</dict></plist>)";
    // A missing third number reads as 0, so "15.2" becomes 15.2.0.
    EXPECT_EQ(ProcessInfo::parseSystemVersion(plist), (OperatingSystemVersion{15, 2, 0}));
    EXPECT_EQ(ProcessInfo::parseSystemVersion("garbage"), OperatingSystemVersion{});
    // A file that cannot be read gives the same default version as text that cannot be parsed.
    EXPECT_EQ(ProcessInfo::operatingSystemVersion("/no/such/SystemVersion.plist"),
              OperatingSystemVersion{});
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
