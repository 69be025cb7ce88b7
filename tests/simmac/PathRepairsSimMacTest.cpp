// The Homebrew finish and the PATH repair with the live services inside simulated Macs: the
// line lands in the real ~/.zprofile and a real login zsh reads it.

#include "SimMac.h"

#include "fakes/StreamReading.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Event = SetupRemediationRunner::Event;

// Runs one remedy with the live process runner and file system and collects its events until the
// stream ends, for at most 60 seconds. The tests first lay out the home folder, then compare the
// events in full or in part, and last look at ~/.zprofile and its .bak copy. The changes are real
// files, so a second run in the same test meets what the first one wrote.
std::vector<Event> runLive(const SetupRemediation& remedy) {
    SetupRemediationRunner runner;
    runner.process = AppServices::live().processRunner;
    runner.fs = AppServices::live().fs;
    auto stream = runner.run(remedy, "");
    return test::readAll(stream, std::chrono::seconds(60));
}

// A function and not a constant, so the home folder is looked up while a test runs and not during
// static initialization.
std::string zprofilePath() {
    return (test::homeFolder() / ".zprofile").string();
}

// Expected from the first run and from the repeated one, since both end with the check in a new
// shell.
const std::string kLoaded = "Checked in a new terminal session: Homebrew's settings are loaded "
                            "(HOMEBREW_PREFIX is /opt/homebrew).";

QRVN_SIMMAC_SCENARIO(HomebrewFinishOffPath, "homebrew-off-path");
TEST(HomebrewFinishOffPath, AddsTheLineAndANewShellLoadsHomebrew) {
    // A line left from an Intel Mac runs a brew that is not there and does not count.
    const std::string stale = "eval \"$(/usr/local/bin/brew shellenv)\"\n";
    // Shows that the search for an existing line goes by the brew it runs: /usr/local/bin/brew is
    // not taken for /opt/homebrew/bin/brew, so a line is still added.
    test::writeTextFile(zprofilePath(), stale);

    EXPECT_EQ(runLive(SetupRemediation::finishHomebrewSetup()),
              (std::vector<Event>{Event::output("Added Homebrew's setup line to ~/.zprofile "
                                                "(backup copy at " +
                                                zprofilePath() + ".bak)."),
                                  Event::output(kLoaded), Event::completed(0)}));
    const auto text = test::readTextFile(zprofilePath());
    // Searching backwards from position 0 can only match at the very start, so this means that the
    // old text still opens the file.
    EXPECT_EQ(text.rfind(stale, 0), 0u);
    // The line break in front proves that the new line stands on its own and was not joined to the
    // old one.
    EXPECT_NE(text.find("\neval \"$(/opt/homebrew/bin/brew shellenv)\"\n"), std::string::npos);
    // The backup holds the file as it was before the line was added.
    EXPECT_EQ(test::readTextFile(zprofilePath() + ".bak"), stale);

    // A second run finds its line, changes nothing and checks again.
    EXPECT_EQ(runLive(SetupRemediation::finishHomebrewSetup()),
              (std::vector<Event>{Event::output("Homebrew's setup line is already in "
                                                "~/.zprofile. Checking it in a new terminal "
                                                "session…"),
                                  Event::output(kLoaded), Event::completed(0)}));
    // Compared with the text after the first run, so a second copy of the line would fail here.
    EXPECT_EQ(test::readTextFile(zprofilePath()), text);
}

QRVN_SIMMAC_SCENARIO(HomebrewFinishUndone, "homebrew-off-path");
TEST(HomebrewFinishUndone, SaysWhenALaterStartUpFileUndoesTheLine) {
    // zsh reads ~/.zlogin after ~/.zprofile in a login shell.
    test::writeTextFile(test::homeFolder() / ".zlogin",
                        "unset HOMEBREW_PREFIX\nexport PATH=/usr/bin:/bin\n");
    const auto events = runLive(SetupRemediation::finishHomebrewSetup());
    // Stops the test before the indexing below if an event is missing. The first event is left
    // unchecked.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], Event::output("Checked in a new terminal session: Homebrew's settings "
                                       "still aren't loaded (HOMEBREW_PREFIX isn't set). A later "
                                       "line in your terminal settings files may undo "
                                       "Homebrew's setup line."));
    // The run fails although the line was written: the exit code follows what a new shell sees,
    // not what the file contains.
    EXPECT_EQ(events[2], Event::completed(1));
}

QRVN_SIMMAC_SCENARIO(HomebrewFinishWithoutHomebrew, "new-mac");
TEST(HomebrewFinishWithoutHomebrew, HasNothingToSetUp) {
    EXPECT_EQ(runLive(SetupRemediation::finishHomebrewSetup()),
              (std::vector<Event>{
                  Event::output("Homebrew isn't installed yet, so there's nothing to set up."),
                  Event::completed(1)}));
    // In the other tests a written line leaves a backup, so its absence shows that ~/.zprofile was
    // left alone.
    EXPECT_FALSE(std::filesystem::exists(zprofilePath() + ".bak"));
}

QRVN_SIMMAC_SCENARIO(PathRepairQuotedFolder, "new-mac");
// The -l flag makes zsh a login shell, which is why it reads ~/.zprofile, and -c makes it run the
// one command. The tool is called by its bare name, so it is found only if the folder reached PATH
// unchanged.
TEST(PathRepairQuotedFolder, ALoginShellFindsTheFolderAsItIs) {
    // The name has a space, double quotes, a variable and backticks, each of which means something
    // to zsh inside double quotes or without any.
    const auto folder = test::homeFolder() / "my \"tools\" $HOME `x`";
    std::filesystem::create_directories(folder);
    test::writeTextFile(folder / "hello-tool", "#!/bin/sh\necho hello\n");
    // Without the execute permission the shell could not run the script, even with the folder on
    // PATH.
    std::filesystem::permissions(folder / "hello-tool", std::filesystem::perms::owner_all);

    EXPECT_EQ(runLive(SetupRemediation::repairPath(folder.string())),
              (std::vector<Event>{Event::output("Added " + folder.string() +
                                                " to ~/.zprofile, so the terminal can find "
                                                "Claude Code (backup copy at " +
                                                zprofilePath() + ".bak)."),
                                  Event::completed(0)}));
    // The shell expands nothing of the folder's name: it runs the tool from there.
    const auto result = AppServices::live().processRunner->runWithTimeLimit(
        "/bin/zsh", {"-lc", "hello-tool"}, std::nullopt, Seconds{20});
    // The result is an optional, so it is checked before it is read.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput, "hello\n");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
