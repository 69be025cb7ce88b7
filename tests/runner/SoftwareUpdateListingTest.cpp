/*
 * Checks the functions that read the text of Apple's software update listing and turn it into a
 * label to install, an offered macOS update, or a message for the user. The tests follow two
 * paths: label lines are ordered by the numbers in them to pick one Command Line Tools label, and
 * title lines are parsed into an OfferedMacOSUpdate whose fields then feed the user-facing
 * sentence. The number helpers beneath both paths are tested on their own, as are the size wording
 * and the shortened excerpt of a listing. Inputs are literal strings and the tests share no state,
 * so they can run in any order.
 */
#include "runner/SoftwareUpdateListing.h"

#include <gtest/gtest.h>

#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Builds one listing line in the "* Label: " form, newline included, so that calls can be joined
// into a multi-line listing.
std::string labelLine(const std::string& label) {
    return "* Label: " + label + "\n";
}

// One row of the label table. An expected value of nullopt means that no label may be picked,
// which is different from picking an empty one.
struct LabelCase {
    const char* name;
    std::string listing;
    std::optional<std::string> expected;
};

class CommandLineToolsLabelTest : public testing::TestWithParam<LabelCase> {};

TEST_P(CommandLineToolsLabelTest, PicksTheInstallableLabel) {
    EXPECT_EQ(commandLineToolsLabel(GetParam().listing), GetParam().expected);
}

// Digits are compared as numbers, so 10.1 beats 9.4 although "9" sorts after "1" as text, and
// 16.0, read as {16, 0}, beats the shorter {16}. Swapping the order of the same two lines must not
// change the result. A blank label is dropped rather than returned. In the separator case "\r" and
// U+2028 both end a line, so the trailing "x" stays out of the label. Row names become test names,
// so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Listings, CommandLineToolsLabelTest,
    testing::Values(
        LabelCase{"HigherVersionFirst",
                  labelLine("Command Line Tools for Xcode-16.0") +
                      labelLine("Command Line Tools for Xcode-15.3"),
                  "Command Line Tools for Xcode-16.0"},
        LabelCase{"HigherVersionLast",
                  labelLine("Command Line Tools for Xcode-15.3") +
                      labelLine("Command Line Tools for Xcode-16.0"),
                  "Command Line Tools for Xcode-16.0"},
        LabelCase{"MoreNumbersWin",
                  labelLine("Command Line Tools for Xcode-16") +
                      labelLine("Command Line Tools for Xcode-16.0"),
                  "Command Line Tools for Xcode-16.0"},
        LabelCase{"NumbersCompareAsNumbers",
                  labelLine("Command Line Tools for Xcode-9.4") +
                      labelLine("Command Line Tools for Xcode-10.1"),
                  "Command Line Tools for Xcode-10.1"},
        LabelCase{"EmptyLabelDropped",
                  "Command Line Tools Label:   \t\n" +
                      labelLine("Command Line Tools for Xcode-15.3"),
                  "Command Line Tools for Xcode-15.3"},
        LabelCase{"OnlyAnEmptyLabel", "Command Line Tools Label: \n", std::nullopt},
        LabelCase{"LabelWithoutToolsIgnored",
                  labelLine("macOS Sequoia 15.6-24G84") +
                      "\tTitle: Command Line Tools for Xcode, Version: 16.4\n",
                  std::nullopt},
        LabelCase{"CarriageReturnsAndSeparatorsSplit",
                  "* Label: Command Line Tools for Xcode-15.3\r* Label: Command Line Tools for "
                  "Xcode-16.4\u2028x\r\n",
                  "Command Line Tools for Xcode-16.4"},
        LabelCase{"NothingListed", "No new software available.\n", std::nullopt},
        LabelCase{"FieldNameCaseMatters", "* label: Command Line Tools for Xcode-16.4\n",
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// When the numbers tie at {16, 4}, the text decides: "(" sorts before "f", so the beta label
// precedes the other one.
TEST(SoftwareUpdateLabelOrderTest, EqualLabelsKeepTheFirst) {
    // The order is strict: a label does not precede itself, so an equal label that comes later has
    // no claim to replace the one already held.
    EXPECT_FALSE(softwareUpdateLabelPrecedes("Command Line Tools for Xcode-16.4",
                                             "Command Line Tools for Xcode-16.4"));
    // Same numbers, different text: plain text order, so the later one wins only when greater.
    EXPECT_TRUE(softwareUpdateLabelPrecedes("Command Line Tools (beta)-16.4",
                                            "Command Line Tools for Xcode-16.4"));
    // This label differs from the second just by a trailing space. The expected result has none,
    // so the space is trimmed.
    const std::string first = "* Label: Command Line Tools for Xcode-16.4 \n";
    const std::string second = "* Label: Command Line Tools for Xcode-16.4\n";
    EXPECT_EQ(commandLineToolsLabel(first + second), "Command Line Tools for Xcode-16.4");
}

// A digit run that can't be read still takes its place as 0 instead of vanishing, which keeps
// later numbers in their positions when two labels are compared element by element.
TEST(DigitRunValuesTest, ReadsRunsAndZeroesWhatIsNotAPlainNumber) {
    EXPECT_EQ(digitRunValues("Command Line Tools for Xcode-16.4"),
              (std::vector<std::int64_t>{16, 4}));
    // Text without digits gives an empty list, not a list holding 0.
    EXPECT_EQ(digitRunValues("no digits"), std::vector<std::int64_t>{});
    // Arabic-Indic digits are digits, but not a plain number.
    EXPECT_EQ(digitRunValues("v\u0661\u0662-3"), (std::vector<std::int64_t>{0, 3}));
    // The long run is larger than a 64-bit integer can hold, so it reads as 0, and the 7 after it
    // is still found.
    EXPECT_EQ(digitRunValues("x99999999999999999999999y7"), (std::vector<std::int64_t>{0, 7}));
}

// Unlike digitRunValues, this stops where the first dotted run ends: in "26.0 (25A354) 27" the
// build number and the 27 are left out.
TEST(LeadingVersionNumbersTest, TakesTheFirstDottedRun) {
    EXPECT_EQ(leadingVersionNumbers("macOS 15.6.1"), (std::vector<std::int64_t>{15, 6, 1}));
    // The empty piece between two dots is skipped, not read as 0, so the result has two elements.
    EXPECT_EQ(leadingVersionNumbers("15..6"), (std::vector<std::int64_t>{15, 6}));
    EXPECT_EQ(leadingVersionNumbers("macOS Tahoe 26.0 (25A354) 27"),
              (std::vector<std::int64_t>{26, 0}));
    // A leading dot adds no element either, so the result is {5} and not {0, 5}.
    EXPECT_EQ(leadingVersionNumbers(".5 is not first"), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(leadingVersionNumbers("macOS"), std::vector<std::int64_t>{});
}

// The first differing element decides, so {26, 0} beats {15, 6}. If one list is the start of the
// other, the longer is higher. Equal lists, two empty ones included, are not higher than each
// other.
TEST(VersionNumbersAreHigherTest, ComparesElementsThenLength) {
    EXPECT_TRUE(versionNumbersAreHigher({26, 0}, {15, 6}));
    EXPECT_FALSE(versionNumbersAreHigher({15, 6}, {26, 0}));
    EXPECT_TRUE(versionNumbersAreHigher({15, 6, 1}, {15, 6}));
    EXPECT_FALSE(versionNumbersAreHigher({15, 6}, {15, 6}));
    EXPECT_FALSE(versionNumbersAreHigher({}, {}));
}

// The limit applies to the text after blank space is trimmed from both ends, and what is cut comes
// off the front, so the last part of the listing survives.
TEST(SoftwareUpdateListingExcerptTest, KeepsTheEndOfALongListing) {
    const std::string seven = std::string(700, 'a');
    // The input has 705 characters, but the 5 around the letters are trimmed first, leaving
    // exactly 700. A text at the limit is returned without the truncation note.
    EXPECT_EQ(softwareUpdateListingExcerpt("\n  " + seven + " \n", 700), seven);
    // At 701 characters, one over the limit, the leading "b" is dropped. The note is added on top
    // of the 700 kept characters and doesn't count towards them.
    const std::string longer = "b" + seven;
    EXPECT_EQ(softwareUpdateListingExcerpt(longer, 700), "…(truncated)\n" + seven);
    EXPECT_EQ(softwareUpdateListingExcerpt(" \n\t\n", 700),
              "(Apple's software update listed nothing)");
    EXPECT_EQ(softwareUpdateListingExcerpt("", 700), "(Apple's software update listed nothing)");
}

TEST(SoftwareUpdateListingExcerptTest, CountsCharactersNotBytes) {
    // "é" as e + combining accent is one character of three bytes.
    std::string accents;
    // Five accented letters make 15 bytes and 10 code points but 5 characters, so a limit of 5 has
    // to keep them whole. A count by bytes or code points would cut here.
    for (int i = 0; i < 5; ++i)
        accents += "e\u0301";
    EXPECT_EQ(softwareUpdateListingExcerpt(accents, 5), accents);
    EXPECT_EQ(softwareUpdateListingExcerpt("x" + accents, 5), "…(truncated)\n" + accents);
}

// The title, size and restart flag come from the indented title line. Its title ends at the first
// comma, so the "Version" field doesn't become part of it.
TEST(OfferedMacOSUpdateTest, ReadsTheTitleLine) {
    const auto update = offeredMacOSUpdate(
        "Software Update found the following new or updated software:\n"
        "* Label: macOS Sequoia 15.6-24G84\n"
        "\tTitle: macOS 15.6, Version: 15.6, Size: 6434940KiB, Action: restart,\n");
    ASSERT_TRUE(update);
    EXPECT_EQ(*update, (OfferedMacOSUpdate{.title = "macOS 15.6",
                                           .sizeKiB = 6434940,
                                           .requiresRestart = true,
                                           .isNewMajorVersion = false}));
    // 6434940 KiB divided by 1048576 is about 6.14, hence "6.1 GB". With isNewMajorVersion false,
    // the text speaks of "a macOS update" rather than "a newer macOS".
    EXPECT_EQ(macOSUpdateRequiredText(*update),
              "Your Mac needs a macOS update before Apple will provide the Command Line Tools. "
              "Apple offered macOS 15.6 (about 6.1 GB), which restarts your Mac. Open System "
              "Settings › General › Software Update, install it, then open this app again.");
}

// {26, 0} is higher than {15, 6}, so the second line is chosen although it comes later. Offered
// beside a 15.x update, it is marked as a new major version.
TEST(OfferedMacOSUpdateTest, ANewerMajorVersionIsChosenAndMarked) {
    const std::string listing =
        "\tTitle: macOS 15.6, Version: 15.6, Size: 6434940KiB, Action: restart,\n"
        "\tTitle: macOS Tahoe 26.0, Version: 26.0, Size: 751448KiB,\n";
    const auto update = offeredMacOSUpdate(listing);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->title, "macOS Tahoe 26.0");
    EXPECT_TRUE(update->isNewMajorVersion);
    // The restart action stands on the 15.6 line. Fields of a line that wasn't chosen must not
    // leak into the result.
    EXPECT_FALSE(update->requiresRestart);
    // The new-major wording also names a way out for Macs that can't upgrade. 751448 KiB divided
    // by 1024 is about 733.8, which rounds to 734 MB.
    EXPECT_EQ(macOSUpdateRequiredText(*update),
              "Your Mac needs a newer macOS before Apple will provide the Command Line Tools. "
              "Apple offers macOS Tahoe 26.0, the newest version (about 734 MB). Open System "
              "Settings › General › Software Update, install it, then open this app again. If "
              "you can't upgrade, download the tools from Apple's website instead (the link "
              "below shows how).");
}

// The keyword "macOS" matches in any case here, while the field name "Title" does not.
TEST(OfferedMacOSUpdateTest, FieldRules) {
    // Version from the title when no field gives one; the earliest of equal versions wins.
    auto update = offeredMacOSUpdate("Title: MACOS 15.6, Size: none\nTitle: macOS 15.6 again\n");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->title, "MACOS 15.6");
    // A size that isn't a number gives no size, and the line itself still counts as an offer.
    EXPECT_EQ(update->sizeKiB, std::nullopt);
    EXPECT_FALSE(update->isNewMajorVersion);
    // A later field of the same kind replaces the earlier one; a later higher version wins.
    update = offeredMacOSUpdate("Title: macOS 14, Size: 5KiB, Size: 7KiB, Version: 14.7\n"
                                "Title: macOS 14, Version: 14.7.1\n");
    ASSERT_TRUE(update);
    // 14.7.1 beats 14.7, and the winning line has no size field. The 7KiB of the losing line is
    // not carried over.
    EXPECT_EQ(update->sizeKiB, std::nullopt);
    EXPECT_FALSE(update->isNewMajorVersion);
    update = offeredMacOSUpdate("Title: macOS 14, Size: 5KiB, Size: 7KiB\n");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->sizeKiB, 7);
    // Not title lines, or not macOS.
    EXPECT_EQ(offeredMacOSUpdate("title: macOS 15.6, Version: 15.6\n"), std::nullopt);
    EXPECT_EQ(offeredMacOSUpdate("Title: Safari 18.6, Version: 18.6\n"), std::nullopt);
    // The title is the text before the first comma. It is empty here, and "macOS" in a later field
    // doesn't make up for it.
    EXPECT_EQ(offeredMacOSUpdate("Title: , macOS 15\n"), std::nullopt);
    EXPECT_EQ(offeredMacOSUpdate(""), std::nullopt);
}

// The unit changes at 1048576 KiB, which is 1 GiB. One KiB less is still given in megabytes and
// rounds up to "1024 MB". Zero, negative and absent sizes give no text, so callers can leave the
// size out of the sentence.
TEST(ApproximateDownloadSizeTest, RoundsToGigabytesFromOneGiB) {
    EXPECT_EQ(approximateDownloadSize(6434940), "about 6.1 GB");
    EXPECT_EQ(approximateDownloadSize(751448), "about 734 MB");
    EXPECT_EQ(approximateDownloadSize(1048575), "about 1024 MB");
    EXPECT_EQ(approximateDownloadSize(1048576), "about 1.0 GB");
    EXPECT_EQ(approximateDownloadSize(0), std::nullopt);
    EXPECT_EQ(approximateDownloadSize(-3), std::nullopt);
    EXPECT_EQ(approximateDownloadSize(std::nullopt), std::nullopt);
}

// Covers the combinations of size and restart that change the punctuation. For an ordinary update
// the size follows a dash when no restart is needed, and stands in brackets when one is.
TEST(UpdateSentenceTest, SizePartsByCase) {
    const std::string tail =
        ". Open System Settings › General › Software Update, install it, then open this app again.";
    const std::string head = "Your Mac needs a macOS update before Apple will provide the Command "
                             "Line Tools. Apple offered macOS 15.6";
    auto update = [](std::optional<std::int64_t> size, bool restart) {
        return OfferedMacOSUpdate{.title = "macOS 15.6",
                                  .sizeKiB = size,
                                  .requiresRestart = restart,
                                  .isNewMajorVersion = false};
    };
    EXPECT_EQ(macOSUpdateRequiredText(update(751448, false)), head + " — about 734 MB" + tail);
    EXPECT_EQ(macOSUpdateRequiredText(update(std::nullopt, true)),
              head + ", which restarts your Mac" + tail);
    EXPECT_EQ(macOSUpdateRequiredText(update(std::nullopt, false)), head + tail);
    // The new-major sentence puts the size in brackets with or without a restart. The fragments
    // searched for run on to "Open", so they also check that nothing stray stands before the full
    // stop.
    const std::string newer = newerMacOSRequiredText("macOS 26.0", 751448, true);
    EXPECT_NE(newer.find("the newest version (about 734 MB), which restarts your Mac. Open"),
              std::string::npos);
    EXPECT_NE(newerMacOSRequiredText("macOS 26.0", std::nullopt, true)
                  .find("the newest version, which restarts your Mac. Open"),
              std::string::npos);
    EXPECT_NE(
        newerMacOSRequiredText("macOS 26.0", std::nullopt, false).find("the newest version. Open"),
        std::string::npos);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
