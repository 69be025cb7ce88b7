/*
 * Pins the wording shown when a setup step is stopped, either because it went silent (stall) or
 * because it ran too long (cap). Both calls take the step and a length in seconds, and the step
 * decides whether the text ends by offering a terminal install.
 */
#include "progress/StoppedStepMessages.h"

#include "support/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Seconds are cut down to whole minutes: 630 / 60 is 10.5 and reads "10 minutes", while 61 reads
// "1 minute" in the singular.
TEST(StoppedStepMessagesTest, StallAndCapLinesForEachKindOfStep) {
    const auto zsh = SetupRemediation::switchLoginShellToZsh();
    const auto homebrew = SetupRemediation::installHomebrew();
    const struct {
        std::string line;
        const char* expected;
    } cases[] = {
        {StoppedStepMessages::stall(homebrew, 630),
         "This step stopped responding for 10 minutes, so it was stopped. You can try again, or "
         "install it yourself in a terminal."},
        {StoppedStepMessages::stall(zsh, 630),
         "This step stopped responding for 10 minutes, so it was stopped. You can try again."},
        {StoppedStepMessages::cap(homebrew, 1800),
         "This step ran for 30 minutes and was stopped, so the rest of the setup could continue. "
         "You can try again, or install it yourself in a terminal."},
        {StoppedStepMessages::cap(zsh, 61),
         "This step ran for 1 minute and was stopped, so the rest of the setup could continue. "
         "You can try again."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.line, c.expected);
}

TEST(StoppedStepMessagesTest, TheLoginShellSwitchNeverNamesATerminal) {
    const auto zsh = SetupRemediation::switchLoginShellToZsh();
    // Includes lengths below one minute, whose exact wording is not pinned here, just the absence
    // of a terminal offer.
    for (const std::int64_t seconds : {0, 1, 59, 60, 600, 1800, 86400}) {
        EXPECT_FALSE(contains(StoppedStepMessages::stall(zsh, seconds), "terminal")) << seconds;
        EXPECT_FALSE(contains(StoppedStepMessages::cap(zsh, seconds), "terminal")) << seconds;
    }
    // The opposite case: a step that does offer the terminal.
    EXPECT_TRUE(
        StoppedStepMessages::offersTerminalInstall(SetupRemediation::installCommandLineTools()));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
