/*
 * Checks how the printed output of a failed Command Line Tools install is turned into a cause, and
 * how that cause is worded for the user. classify searches the output for known phrases and gives
 * an empty optional when it finds none; message turns a cause into text. The two have to stay in
 * step, because a message can itself end up in output that is classified again. The catalogue
 * address is compared with the one in DefaultAddresses.
 */
#include "model/CommandLineToolsFailure.h"

#include "services/DefaultAddresses.h"
#include "support/Text.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Failure = CommandLineToolsFailure;

// For a macOS update the cause keeps the sentence from "Your Mac needs" to the end of its line,
// dropping "Note: " before it, and the first of two matching lines wins. That phrase is
// case-sensitive, while the disk space phrase also matches in capitals. An amount such as "12,5"
// is kept as text with its own decimal sign, and counts only together with the disk space phrase:
// "A total of 12 GB is required." alone gives no cause.
TEST(CommandLineToolsFailure, ClassifiesWhyTheInstallFailed) {
    struct Case {
        std::string output;
        std::optional<Failure> expected;
    } cases[] = {
        {"Finding the tools…\nNote: Your Mac needs a macOS update (15.5) first.\nmore",
         Failure::macOSUpdateRequired("Your Mac needs a macOS update (15.5) first.")},
        {"x Your Mac needs a newer macOS than 14.\nYour Mac needs a macOS update later",
         Failure::macOSUpdateRequired("Your Mac needs a newer macOS than 14.")},
        {"your mac needs a macOS update", std::nullopt},
        {"Your Mac couldn't reach Apple's update server.", Failure::softwareUpdateUnreachable()},
        {"Apple’s software update didn’t offer a Command Line Tools package.",
         Failure::catalogEmpty()},
        {"Not enough free disk space. A total of 12,5 GB is required.",
         Failure::notEnoughDiskSpace("12,5")},
        {"NOT ENOUGH FREE DISK SPACE\na total of 7.25GB is required",
         Failure::notEnoughDiskSpace("7.25")},
        {"Not enough free disk space: A total of 3 GB is required",
         Failure::notEnoughDiskSpace("3")},
        {"Not enough free disk space to continue.", Failure::notEnoughDiskSpace(std::nullopt)},
        {"A total of 12 GB is required.", std::nullopt},
        {"Installing… done", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Failure::classify(c.output), c.expected) << c.output;
}

TEST(CommandLineToolsFailure, MessagesForEachCause) {
    EXPECT_EQ(Failure::message(Failure::macOSUpdateRequired("Your Mac needs a newer macOS.")),
              "Your Mac needs a newer macOS.");
    EXPECT_EQ(Failure::message(Failure::notEnoughDiskSpace("12,5")),
              "Apple's installer needs 12,5 GB of free space to install the Command Line Tools, "
              "and this Mac doesn't have that much free. Free up some space, then try again.");
    // Without an amount a different sentence is used, so no gap is left before "GB".
    EXPECT_EQ(Failure::message(Failure::notEnoughDiskSpace(std::nullopt)),
              "Apple's installer needs more free disk space to install the Command Line Tools. "
              "Free up some space, then try again.");
    // The first sentence has typographic apostrophes, unlike the text for the unreachable server,
    // and is the same one the classify cases use. The two styles are different bytes, so they
    // matter in an exact comparison.
    EXPECT_EQ(Failure::message(Failure::catalogEmpty()),
              "Apple’s software update didn’t offer a Command Line Tools package. This can happen "
              "when the connection drops partway through. Try again, or download the tools "
              "directly from Apple instead.");
    EXPECT_EQ(Failure::message(Failure::softwareUpdateUnreachable()),
              "Your Mac couldn't reach Apple's update server. Check that you're online, then try "
              "again. School and work networks sometimes block this server. If you're on one, "
              "download the tools from Apple's website instead (the link below shows how).");
}

TEST(CommandLineToolsFailure, TheMessagesTheStepPrintsAreRecognised) {
    // A round trip for the two causes that carry no value. The line in front shows that the phrase
    // is found in the middle of longer output, not just at its start.
    for (const auto& failure : {Failure::catalogEmpty(), Failure::softwareUpdateUnreachable()})
        EXPECT_EQ(Failure::classify("Step failed.\n" + Failure::message(failure)), failure);
}

TEST(CommandLineToolsFailure, TheCatalogueAddressIsTheSoftwareUpdateIndex) {
    EXPECT_TRUE(hasPrefix(Failure::softwareUpdateCatalogURL(), "https://"));
    EXPECT_TRUE(
        hasSuffix(Failure::softwareUpdateCatalogURL(), "/content/catalogs/index.sucatalog"));
    // Both places must name one address; otherwise the readiness check could succeed on a
    // catalogue other than the one named here.
    EXPECT_EQ(Failure::softwareUpdateCatalogURL(),
              DefaultAddresses::shared().softwareUpdateCatalogIndex)
        << "the readiness check samples the same catalogue";
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
