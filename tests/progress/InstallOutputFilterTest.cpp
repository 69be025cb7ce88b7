/*
 * Passes lists of install output lines to displayLines and compares what the user would see. The
 * table covers three rules: the advice block after a header is hidden, stamped log lines are
 * hidden, and an old-macOS warning gets a note after it. The rules interact, since a shown line
 * that ends an advice block is passed on as it is, with neither the stamp rule nor the note
 * applied to it. The remaining tests pin the note's text and try damaged input.
 */
#include "progress/InstallOutputFilter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Lines = std::vector<std::string>;

const std::string kHeader = "==> Next steps:";
// Has the features the near misses below take away one by one: no leading blank, enough fraction
// digits and a blank after the bracket pair.
const std::string kStamped = "2024-01-02 03:04:05.123456 brew[12:34] x";
const std::string kOldMacOS =
    "Warning: You are using macOS 12. We (and Apple) do not provide support for this old version.";
const std::string kNote = std::string(InstallOutputFilter::oldMacOSNote);

Lines indented(int count) {
    Lines lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back("  advice " + std::to_string(i));
    return lines;
}

Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct FilterCase {
    const char* name;
    Lines input;
    Lines shown;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class InstallOutputFilterCases : public testing::TestWithParam<FilterCase> {};

TEST_P(InstallOutputFilterCases, ShowsTheLinesTheUserShouldRead) {
    EXPECT_EQ(InstallOutputFilter::displayLines(GetParam().input), GetParam().shown);
}

// Five lines more than a block can hide. Advice 1 to 30 disappear, so the expected output starts
// at begin() + 30, which is advice 31. Both iterators of that range come from this one vector, as
// a range needs.
const Lines kThirtyFiveIndented = indented(35);

// Several cases pin what ends a block. Blank lines, dashes and indented text stay hidden, while a
// line starting with a letter or digit ends it, so the stamp with its leading 2 is shown there
// though it is hidden elsewhere. The documentation line is the exception: it ends the block and is
// hidden itself.
INSTANTIATE_TEST_SUITE_P(
    InstallOutputFilter, InstallOutputFilterCases,
    testing::Values(
        FilterCase{"Empty", {}, {}}, FilterCase{"HeaderAlone", {kHeader}, {}},
        FilterCase{"HeaderIndentedByBlanksAndTabs", {" \t  " + kHeader}, {}},
        FilterCase{"HeaderIndentedByAnEmSpace", {"\u2003" + kHeader}, {}},
        FilterCase{"PlainLinesPassUnchanged",
                   {"==> Pouring git", "  indented"},
                   {"==> Pouring git", "  indented"}},
        FilterCase{"AdviceHiddenUntilALetterLine",
                   {"before", kHeader, "", "- Run brew help", "  indented", "\ttabbed",
                    "\u00A0- after a no-break space", "Done", "  after the block"},
                   {"before", "Done", "  after the block"}},
        FilterCase{"AtMostThirtyHiddenThe31stEndsTheBlock",
                   concat({{kHeader}, kThirtyFiveIndented}),
                   Lines(kThirtyFiveIndented.begin() + 30, kThirtyFiveIndented.end())},
        FilterCase{"SecondHeaderInsideTheBlockIsShownAndDoesNotReopenIt",
                   {kHeader, kHeader, "  not advice any more"},
                   {kHeader, "  not advice any more"}},
        FilterCase{"DocumentationHostEndsTheBlockHiddenEvenIndented",
                   {kHeader, "  Further help:", "    https://docs.brew.sh", "  after"},
                   {"  after"}},
        // The "\r" of a CRLF line is a line end, not a space: the line is not blank.
        FilterCase{"ACarriageReturnIsNotTrimmed", {kHeader, "\r", "  after"}, {"\r", "  after"}},
        FilterCase{"StampedLogLineHidden", {kStamped, "kept"}, {"kept"}},
        FilterCase{"StampWithALeadingBlankShown", {" " + kStamped}, {" " + kStamped}},
        FilterCase{"StampWithTwoFractionDigitsShown",
                   {"2024-01-02 03:04:05.12 brew[12:34] x"},
                   {"2024-01-02 03:04:05.12 brew[12:34] x"}},
        FilterCase{"StampWithoutTheTrailingBlankShown",
                   {"2024-01-02 03:04:05.123 brew[12:34]x"},
                   {"2024-01-02 03:04:05.123 brew[12:34]x"}},
        FilterCase{"StampedLineThatEndsTheBlockShown", {kHeader, "  advice", kStamped}, {kStamped}},
        FilterCase{"EachOldMacOSWarningGetsTheNote",
                   {kOldMacOS, "==> Installing", kOldMacOS},
                   {kOldMacOS, kNote, "==> Installing", kOldMacOS, kNote}},
        FilterCase{"WarningThatEndsTheBlockGetsNoNote", {kHeader, kOldMacOS}, {kOldMacOS}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstallOutputFilterTest, TheNoteIsTheFixedSentence) {
    // The length is pinned beside the text, so a change of wording has to update both checks.
    EXPECT_EQ(InstallOutputFilter::oldMacOSNote.size(), 143u);
    EXPECT_EQ(InstallOutputFilter::oldMacOSNote,
              "Note: that Homebrew message means this Mac's macOS version is older than Homebrew "
              "fully supports. It isn't an error, and the install continues.");
}

// Damaged output never stops the filter: invalid UTF-8 and a long stamp-like line without its
// bracket pair are shown as they are.
TEST(InstallOutputFilterTest, DamagedOutputIsShownAsItIs) {
    // The bytes ff and fe never occur in UTF-8, and 80 is a continuation byte with nothing to
    // continue. The space must stay after \x80, because a hex digit there, such as the b of
    // broken, would join the escape.
    const std::string invalid = "\xff\xfe\x80 broken";
    // None of the 200000 opening brackets is ever closed. A matcher that recursed per character or
    // retried from each bracket could overflow the stack or take very long here.
    const std::string longWord = "2024-01-02 03:04:05.123 " + std::string(200000, '[') + " x";
    EXPECT_EQ(InstallOutputFilter::displayLines({invalid, longWord}), (Lines{invalid, longWord}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
