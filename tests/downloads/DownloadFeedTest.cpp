/*
 * Checks the code that turns an update feed into a single download address, from version parsing
 * up to the final test of the address. Small builders assemble Sparkle and property list documents
 * as strings; JSON bodies and folder listings are written out in the tables. A body goes to its
 * download function, and the result is compared with an optional address, where an empty optional
 * means that the feed offers nothing usable. Each test builds its own input and shares no state
 * with the others, so they can run in any order. The feed formats differ on ties, fallbacks and
 * malformed entries, and the tables pin down those differences.
 */
#include "downloads/DownloadFeed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cstdlib>

namespace qrvn {
namespace QRVN_UNITY_ID {

using namespace DownloadFeed;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using FileKind = DownloadableApp::FileKind;
using Parts = std::vector<std::int64_t>;

// ---- versions ---------------------------------------------------------------------------

TEST(DownloadFeedVersions, PartsAreTheLeadingWholeNumbers) {
    // Parsing returns the prefix read so far instead of failing: the oversized second piece ends
    // the list at {1}, and the 3 behind it is never reached. Text without a leading number and
    // empty text both give an empty list, so a caller cannot tell them apart.
    const struct {
        const char* text;
        Parts parts;
    } cases[] = {
        {"1.2.3", {1, 2, 3}},
        {" 1..2\n", {1, 2}},    // trimmed; empty pieces dropped
        {"1.2.3-beta", {1, 2}}, // stops at the first piece that is no number
        {"release-1.2", {}},
        {"+1.-2", {1, -2}},                // a sign is part of a number
        {"1.99999999999999999999.3", {1}}, // too large to hold: not a number
        {"9223372036854775807", {9223372036854775807}},
        {"1. 2", {1}}, // no space inside a piece
        {"", {}},
    };
    // EXPECT lets the remaining rows run after a failure, and the quotes around the text make
    // outer spaces and the empty string visible in the message.
    for (const auto& c : cases)
        EXPECT_EQ(versionParts(c.text), c.parts) << '"' << c.text << '"';
}

// Positions compare as numbers from the left, with zeros standing in for the shorter list's
// missing ones. {1, 2} against {1, 2, 1} is therefore 1.2.0 against 1.2.1 and lower, while {-1} is
// below the empty list because -1 is less than 0.
TEST(DownloadFeedVersions, OrderCountsAMissingPositionAsZero) {
    // The pair {1, 2} and {1, 2, 0} appears in both directions: a false one way round would also
    // fit "higher", and only two falses prove the lists equal.
    const struct {
        Parts first, second;
        bool lower;
    } cases[] = {
        {{1, 9}, {1, 10}, true},    {{1, 10}, {1, 9}, false},  {{1, 2}, {1, 2, 0}, false},
        {{1, 2, 0}, {1, 2}, false}, {{1, 2}, {1, 2, 1}, true}, {{}, {0}, false},
        {{}, {0, 0, 1}, true},      {{2}, {10}, true},         {{-1}, {}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(versionIsLower(c.first, c.second), c.lower)
            << ::testing::PrintToString(c.first) << " vs " << ::testing::PrintToString(c.second);
}

// The whole text has to be the number. Unlike versionParts, which trims its input, this refuses a
// space on either side, and it also refuses a valid start such as the 12 in "12a".
TEST(DownloadFeedVersions, DecimalIntegersTakeASignAndNothingElse) {
    EXPECT_EQ(decimalInteger("42"), 42);
    EXPECT_EQ(decimalInteger("+42"), 42);
    EXPECT_EQ(decimalInteger("-42"), -42);
    // The lowest value has a magnitude one greater than the highest positive value, so reading the
    // digits as a positive number and negating afterwards would overflow here.
    EXPECT_EQ(decimalInteger("-9223372036854775808"), INT64_MIN);
    // A sign alone is refused because at least one digit must follow it. 9223372036854775808 is
    // one above the largest 64-bit value and must be refused, not wrapped or clamped.
    for (const char* text :
         {"", "+", "-", " 1", "1 ", "12a", "0x10", "9223372036854775808", "--1", "1.0"})
        EXPECT_EQ(decimalInteger(text), std::nullopt) << '"' << text << '"';
}

// ---- Sparkle appcasts -------------------------------------------------------------------

std::string appcast(const std::string& items) {
    // Items are inserted as raw markup without escaping, which lets a test pass in broken tags.
    // The root declares the sparkle prefix that item() relies on.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Foo</title>
)" + items +
           "</channel></rss>\n";
}

// The version serves as both title and sparkle:version, and the extra markup lands before the
// enclosure, still inside the item. The address goes into an attribute unescaped, so an ampersand
// in it would have to be written as an entity.
std::string item(const std::string& version, const std::string& url, const std::string& more = "") {
    return "<item><title>" + version + "</title><sparkle:version>" + version +
           "</sparkle:version>" + more + "<enclosure url=\"" + url +
           "\" length=\"1\" type=\"application/octet-stream\"/></item>\n";
}

// One row for either Sparkle table. Rows are initialised by position, so reordering the fields
// would shift the values in both tables.
struct SparkleCase {
    const char* name;
    std::string body;
    // The system is described by two numbers only, so 15.4 compares like 15.4.0. A minimum of
    // 15.4.1 therefore excludes an item on 15.4 and admits it on 15.5.
    int major = 15, minor = 4;
    std::optional<std::string> expected;
};

// Selection runs in two stages. Items with a channel element, even an empty one, with too high a
// minimum system or without an enclosure drop out first; the highest remaining version then wins,
// and the earlier item wins a tie. Only the winner's address is checked after that, so the
// relative "Foo-2.0.zip" ends in no URL although the 1.0 item has a good one.
TEST(SparkleDownload, ChoosesTheNewestItemForThisMac) {
    const SparkleCase cases[] = {
        {"of equal versions the first in the document",
         appcast(item("2.0", "https://h/first.zip") + item("2.0.0", "https://h/second.zip")), 15, 4,
         "https://h/first.zip"},
        {"a higher version later in the document",
         appcast(item("1.9", "https://h/old.zip") + item("1.10", "https://h/new.zip")), 15, 4,
         "https://h/new.zip"},
        {"a minimum of 15.4.1 is too new for 15.4",
         appcast(item("2.0", "https://h/new.zip",
                      "<sparkle:minimumSystemVersion>15.4.1</sparkle:minimumSystemVersion>") +
                 item("1.0", "https://h/old.zip")),
         15, 4, "https://h/old.zip"},
        {"a minimum of 15.4.1 runs on 15.5",
         appcast(item("2.0", "https://h/new.zip",
                      "<sparkle:minimumSystemVersion>15.4.1</sparkle:minimumSystemVersion>") +
                 item("1.0", "https://h/old.zip")),
         15, 5, "https://h/new.zip"},
        {"a newer item on a channel is passed over, whatever its channel",
         appcast(item("3.0", "https://h/beta.zip", "<sparkle:channel>beta</sparkle:channel>") +
                 item("2.5", "https://h/empty-channel.zip", "<sparkle:channel></sparkle:channel>") +
                 item("2.0", "https://h/stable.zip")),
         15, 4, "https://h/stable.zip"},
        {"an item without an enclosure is passed over",
         appcast("<item><sparkle:version>9.0</sparkle:version></item>" +
                 item("1.0", "https://h/one.zip")),
         15, 4, "https://h/one.zip"},
        {"no item left",
         appcast(item("3.0", "https://h/beta.zip", "<sparkle:channel>b</sparkle:channel>")), 15, 4,
         std::nullopt},
        {"the winner's enclosure is no absolute address: no URL, no other item",
         appcast(item("2.0", "Foo-2.0.zip") + item("1.0", "https://h/one.zip")), 15, 4,
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sparkleDownload(c.body, c.major, c.minor), c.expected) << c.name;
}

// Nothing is filtered before the choice here, in contrast to sparkleDownload: a beta item needing
// system 99.0 wins with build 7 over 6. An enclosure is looked for only in the winner, so build 9
// without one gives nothing instead of falling back to build 5. "1.5" is no integer and counts as
// no build, which loses even to build 0.
TEST(SparkleDownloadByBuild, ChoosesTheHighestBuildOfAnyItem) {
    // The two zeros merely fill the system version fields, which this test does not pass on.
    const SparkleCase cases[] = {
        {"no builds at all: the first item",
         appcast("<item><enclosure url=\"https://h/a.zip\"/></item>"
                 "<item><enclosure url=\"https://h/b.zip\"/></item>"),
         0, 0, "https://h/a.zip"},
        {"channels and minimum versions do not count",
         appcast(item("7", "https://h/beta.zip",
                      "<sparkle:channel>beta</sparkle:channel>"
                      "<sparkle:minimumSystemVersion>99.0</sparkle:minimumSystemVersion>") +
                 item("6", "https://h/stable.zip")),
         0, 0, "https://h/beta.zip"},
        {"of equal builds the first",
         appcast(item("5", "https://h/first.zip") + item("5", "https://h/second.zip")), 0, 0,
         "https://h/first.zip"},
        {"a winner without an enclosure gives nothing",
         appcast("<item><sparkle:version>9</sparkle:version></item>" +
                 item("5", "https://h/a.zip")),
         0, 0, std::nullopt},
        {"no items", appcast(""), 0, 0, std::nullopt},
        {"a build number that is no integer counts as none",
         appcast(item("1.5", "https://h/dotted.zip") + item("0", "https://h/zero.zip")), 0, 0,
         "https://h/zero.zip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sparkleDownloadByBuild(c.body), c.expected) << c.name;
}

using Item = SparkleReader::Item;

// Version and build follow different rules. The build is the first number met in document order,
// from an enclosure's attribute or a version element: attribute 100 followed by element 2.1 gives
// build 100 but version "2.1". Inside deltas, enclosures are ignored altogether, while a version
// element still supplies a build. An enclosure without an address still contributes its version,
// so the address and the version of one item may come from different enclosures.
TEST(SparkleReader, ReadsEachItemsDownloadVersionAndBuild) {
    const struct {
        const char* name;
        std::string body;
        // Fields that a row leaves out keep their defaults and are compared too, so a row also
        // proves that nothing else was set. The CDATA row, for example, expects an empty version
        // that is present, together with no build.
        Item item;
    } cases[] = {
        {"enclosures inside deltas never become the download; the first other one wins",
         appcast(R"(<item><sparkle:deltas>
                 <enclosure url="https://h/delta.zip" sparkle:version="7"/></sparkle:deltas>
                 <enclosure url="https://h/full.zip" sparkle:version="8"/>
                 <enclosure url="https://h/later.zip" sparkle:version="9"/></item>)"),
         {.build = 8, .enclosure = "https://h/full.zip", .version = "8"}},
        {"the version element replaces the enclosure's; the build keeps the first number",
         appcast(R"(<item><enclosure url="https://h/a.zip" sparkle:version="100"/>
                 <sparkle:version> 2.1 </sparkle:version></item>)"),
         {.build = 100, .enclosure = "https://h/a.zip", .version = "2.1"}},
        {"a version in a CDATA section is empty text and gives no build",
         appcast(R"(<item><sparkle:version><![CDATA[42]]></sparkle:version>
                 <enclosure url="https://h/a.zip"/></item>)"),
         {.enclosure = "https://h/a.zip", .version = ""}},
        {"a version element inside deltas gives a build but not the item's version",
         appcast(R"(<item><sparkle:deltas><sparkle:version>5</sparkle:version></sparkle:deltas>
                 <enclosure url="https://h/a.zip"/></item>)"),
         {.build = 5, .enclosure = "https://h/a.zip"}},
        {"an enclosure without an address leaves the place for a later one",
         appcast(
             R"(<item><enclosure sparkle:version="3"/><enclosure url="https://h/b.zip"/></item>)"),
         {.build = 3, .enclosure = "https://h/b.zip", .version = "3"}},
        {"text is what follows the last start tag; entities are decoded",
         appcast(R"(<item><sparkle:channel>be<b/>ta &amp; more</sparkle:channel>
                 <sparkle:minimumSystemVersion>
                   14.0 </sparkle:minimumSystemVersion></item>)"),
         {.channel = "ta & more", .minimumSystemVersion = "14.0"}},
    };
    for (const auto& c : cases) {
        const auto items = SparkleReader::read(c.body);
        // This must be ASSERT, because dereferencing an empty optional below would be undefined. A
        // failure leaves the test, so later rows do not run.
        ASSERT_TRUE(items) << c.name;
        // The matcher also requires the list to hold exactly one item.
        EXPECT_THAT(*items, ElementsAre(c.item)) << c.name;
    }
}

// A fault anywhere discards the whole document, including items that were already complete when
// the fault was met. Otherwise a truncated transfer could yield an older item as if it were the
// newest.
TEST(SparkleReader, ADocumentThatIsNotWholeGivesNothing) {
    // This item is usable by itself, so in the rows containing it the refusal has to come from the
    // fault around it.
    const std::string good = item("1.0", "https://h/a.zip");
    const struct {
        const char* name;
        // The closing "</channel></rss>" and its newline take 17 characters. Cutting 15 leaves
        // just "</" after the finished item, so the reader has seen a full item but never the end
        // of the root.
        std::string body;
    } cases[] = {
        {"cut short after an item", appcast(good).substr(0, appcast(good).size() - 15)},
        {"mismatched end tag", appcast(good + "<item></itm>")},
        {"two root elements", appcast(good) + "<rss></rss>"},
        {"text beside the root", appcast(good) + "trailing"},
        {"empty", ""},
        {"not XML", "{\"items\": []}"},
        {"a document type, whose entities are never read",
         "<!DOCTYPE rss [<!ENTITY e \"https://h/a.zip\">]>" + appcast(good)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SparkleReader::read(c.body), std::nullopt) << c.name;
        // The reader's refusal has to reach the caller as no download, not as the result of a
        // partial list.
        EXPECT_EQ(sparkleDownloadByBuild(c.body), std::nullopt) << c.name;
    }
}

// With 200,000 open elements, a reader that used a stack frame per level could exhaust the call
// stack, in parsing or in cleaning up.
TEST(SparkleReader, DeepNestingIsWalkedWithoutRecursion) {
    std::string body = "<rss><item>";
    for (int i = 0; i < 200'000; ++i)
        body += "<x>";
    for (int i = 0; i < 200'000; ++i)
        body += "</x>";
    // The enclosure comes after all the nested elements have closed, so it is found only if the
    // reader has kept correct track of its way back to the item. No build is given, and the only
    // item wins as the first.
    body += "<enclosure url=\"https://h/deep.zip\"/></item></rss>";
    EXPECT_EQ(sparkleDownloadByBuild(body), "https://h/deep.zip");
}

// ---- the maker's property list ----------------------------------------------------------

std::string feedPlist(const std::string& entries) {
    // Entries are pasted in as raw markup, so a test can also place something other than a
    // dictionary in the array.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>SUFeedEntries</key><array>)" +
           entries + "</array></dict></plist>";
}

// The version arrives with its own element around it, letting a row choose between a string and an
// integer; the address is always wrapped as a string.
std::string entry(const std::string& version, const std::string& url) {
    return "<dict><key>SUFeedEntryVersion</key>" + version +
           "<key>SUFeedEntryDownloadURL</key><string>" + url + "</string></dict>";
}

// Ties go to the later entry, the reverse of the Sparkle functions. In the second row "12a" counts
// as -1 and ties with the integer -1, so the later minus-one.dmg wins, with -2 below both. One
// entry that is no dictionary voids the whole list, even beside a good one. The address is
// examined only in the winner: version 2 with an integer address gives nothing, though version 1
// has a usable text.
TEST(BarebonesPlistDownload, ChoosesTheHighestEntryTheLaterOfEqualOnes) {
    const struct {
        const char* name;
        std::string body;
        std::optional<std::string> expected;
    } cases[] = {
        {"equal versions: the second",
         feedPlist(entry("<string>120</string>", "https://h/first.dmg") +
                   entry("<string>120</string>", "https://h/second.dmg")),
         "https://h/second.dmg"},
        {"a text that is no number counts as -1",
         feedPlist(entry("<string>12a</string>", "https://h/twelve-a.dmg") +
                   entry("<integer>-1</integer>", "https://h/minus-one.dmg") +
                   entry("<string>-2</string>", "https://h/minus-two.dmg")),
         "https://h/minus-one.dmg"},
        {"integers and texts compare as numbers",
         feedPlist(entry("<integer>300</integer>", "https://h/int.dmg") +
                   entry("<string>+299</string>", "https://h/text.dmg")),
         "https://h/int.dmg"},
        {"a missing version counts as -1",
         feedPlist(
             entry("<integer>0</integer>", "https://h/zero.dmg") +
             "<dict><key>SUFeedEntryDownloadURL</key><string>https://h/none.dmg</string></dict>"),
         "https://h/zero.dmg"},
        {"the winner's address must be a text; no other entry is tried",
         feedPlist(entry("<integer>1</integer>", "https://h/one.dmg") +
                   "<dict><key>SUFeedEntryVersion</key><integer>2</integer>"
                   "<key>SUFeedEntryDownloadURL</key><integer>5</integer></dict>"),
         std::nullopt},
        {"an entry that is no dictionary",
         feedPlist(entry("<integer>1</integer>", "https://h/a.dmg") + "<string>x</string>"),
         std::nullopt},
        {"no entries", feedPlist(""), std::nullopt},
        {"entries that are no array",
         R"(<plist version="1.0"><dict><key>SUFeedEntries</key><string>x</string></dict></plist>)",
         std::nullopt},
        {"not a property list", "SUFeedEntries", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(barebonesPlistDownload(c.body), c.expected) << c.name;
}

// The same function has to recognise the binary form from the bytes alone, since no format is
// passed to it.
TEST(BarebonesPlistDownload, ReadsABinaryPropertyList) {
    plist_t root = plist_new_dict();
    plist_t entries = plist_new_array();
    plist_t first = plist_new_dict();
    plist_dict_set_item(first, "SUFeedEntryVersion", plist_new_uint(7));
    plist_dict_set_item(first, "SUFeedEntryDownloadURL", plist_new_string("https://h/seven.dmg"));
    // Appending hands the node over to its container, as setting a dictionary item does. The root
    // thus ends up owning the whole tree, and none of the inner nodes may be freed separately.
    plist_array_append_item(entries, first);
    plist_dict_set_item(root, "SUFeedEntries", entries);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // The explicit length matters because binary data can contain zero bytes, at which a plain C
    // string would end. The copy has to be made before the buffer is released.
    const std::string binary(bytes, length);
    std::free(bytes);
    // Freeing the root releases the array, the entry and their values with it.
    plist_free(root);
    EXPECT_EQ(barebonesPlistDownload(binary), "https://h/seven.dmg");
}

// A text that is present but unreadable, such as "12a" or an empty one, gives -1, the same as no
// version at all. Such an entry can still win when nothing higher is listed.
TEST(BarebonesPlistDownload, EntryVersionIsTheTextThenTheIntegerThenMinusOne) {
    EXPECT_EQ(plistEntryVersion(std::string("15"), std::nullopt), 15);
    EXPECT_EQ(plistEntryVersion(std::string("-3"), std::nullopt), -3);
    EXPECT_EQ(plistEntryVersion(std::string("12a"), std::nullopt), -1);
    EXPECT_EQ(plistEntryVersion(std::string(""), std::nullopt), -1);
    EXPECT_EQ(plistEntryVersion(std::nullopt, 9), 9);
    EXPECT_EQ(plistEntryVersion(std::nullopt, std::nullopt), -1);
}

// ---- JSON -------------------------------------------------------------------------------

TEST(ReleasesJSONDownload, TakesTheCurrentReleaseElseTheFirst) {
    // The document is decoded in full before a release is chosen. A second release without
    // updateTo therefore spoils a list whose first release would have won, whereas unknown keys
    // such as "extra" are ignored. A currentRelease that matches no listed version gives nothing,
    // not the first release; the first is taken only when currentRelease is absent or null.
    const struct {
        const char* name;
        const char* body;
        std::optional<std::string> expected;
    } cases[] = {
        {"the current release by its version",
         R"({"currentRelease":"2.0","releases":[
              {"version":"1.0","updateTo":{"url":"https://h/1.zip"}},
              {"version":"2.0","updateTo":{"url":"https://h/2.zip"}}]})",
         "https://h/2.zip"},
        {"the current release missing from the list: nothing",
         R"({"currentRelease":"3.0","releases":[
              {"version":"1.0","updateTo":{"url":"https://h/1.zip"}}]})",
         std::nullopt},
        {"no current release: the first, versions or not",
         R"({"releases":[{"updateTo":{"url":"https://h/first.zip"}},
              {"version":"9","updateTo":{"url":"https://h/9.zip"}}],"extra":[1,{"a":null}]})",
         "https://h/first.zip"},
        {"a null version is no version",
         R"({"currentRelease":null,"releases":[{"version":null,"updateTo":{"url":"https://h/n.zip"}}]})",
         "https://h/n.zip"},
        {"an empty list", R"({"releases":[]})", std::nullopt},
        {"a release without its update makes the document unreadable",
         R"({"releases":[{"updateTo":{"url":"https://h/1.zip"}},{"version":"2"}]})", std::nullopt},
        {"a version that is no text makes it unreadable",
         R"({"releases":[{"version":2,"updateTo":{"url":"https://h/1.zip"}}]})", std::nullopt},
        {"an address that is no text makes it unreadable",
         R"({"releases":[{"updateTo":{"url":["https://h/1.zip"]}}]})", std::nullopt},
        {"no releases", R"({"currentRelease":"1"})", std::nullopt},
        {"not an object", R"([{"releases":[]}])", std::nullopt},
        {"not JSON", R"({"releases":[)", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(releasesJSONDownload(c.body), c.expected) << c.name;
}

// The match has to be unique: two assets ending in the suffix are ambiguous and give nothing,
// instead of the first. Each asset must have an address even if its name does not match, so
// "notes.txt" without one voids the document despite the good asset before it.
TEST(GitHubLatestReleaseDownload, TakesTheOneAssetWithTheSuffix) {
    const struct {
        const char* name;
        const char* body;
        std::optional<std::string> expected;
    } cases[] = {
        {"one match",
         R"({"tag_name":"v2","assets":[{"name":"Foo-2-arm64.dmg","browser_download_url":"https://h/arm.dmg"},
             {"name":"Foo-2.zip","browser_download_url":"https://h/foo.zip"}]})",
         "https://h/arm.dmg"},
        {"two matches: nothing",
         R"({"assets":[{"name":"Foo-arm64.dmg","browser_download_url":"https://h/1.dmg"},
             {"name":"Bar-arm64.dmg","browser_download_url":"https://h/2.dmg"}]})",
         std::nullopt},
        {"the suffix is case-sensitive",
         R"({"assets":[{"name":"Foo-ARM64.DMG","browser_download_url":"https://h/1.dmg"}]})",
         std::nullopt},
        {"an asset without an address makes the document unreadable",
         R"({"assets":[{"name":"Foo-arm64.dmg","browser_download_url":"https://h/1.dmg"},
             {"name":"notes.txt"}]})",
         std::nullopt},
        {"no assets key", R"({"name":"Foo-arm64.dmg"})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(githubLatestReleaseDownload(c.body, "-arm64.dmg"), c.expected) << c.name;
}

// Decoding nested arrays typically costs a stack frame per level, so 100,000 levels must end in a
// refusal rather than a crash, even under a key the decoder has no use for.
TEST(DownloadFeedJSON, DeeplyNestedDocumentsAreRefused) {
    const std::string deep =
        R"({"releases":[],"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    // The decoder is called directly because releasesJSONDownload also gives nothing for an empty
    // release list, which would hide whether the nesting was the reason.
    EXPECT_EQ(Releases::decoded(deep), std::nullopt);
    // The object and three arrays make a real depth of four. Counting the five closing brackets in
    // the text as well would take the depth from 4 to -1, so the count has to skip quoted text.
    const std::string shallow = R"({"releases":[],"x":[[["]]]]]"]]]})";
    EXPECT_TRUE(Releases::decoded(shallow)); // brackets inside texts do not count
}

// ---- version folders --------------------------------------------------------------------

TEST(VersionFoldersDownload, TakesTheHighestVersionFolderOfTheListing) {
    // A link counts only if it is a relative folder name with a closing slash, at least two number
    // parts and no empty piece, in a lower-case href. Folders compare as versions, so 1.10 beats
    // 1.9 and equals 1.10.0; the first of the equals stays, and its own spelling goes into both
    // the path and the file name.
    const struct {
        const char* name;
        // The byte f3 in the Latin 1 row is not valid UTF-8 before an "n", so the scan must not
        // depend on decoding the page as UTF-8. In the row with the unclosed quote, 2.0 would be
        // higher, but only links completed before it count.
        std::string body;
        std::optional<std::string> expected;
    } cases[] = {
        {"1.9, 1.10 and 1.10.0: the first of the equal highest",
         R"(<a href="../">Up</a><a href="1.9/">1.9/</a><a href="1.10/">1.10/</a>
            <a href="1.10.0/">1.10.0/</a>)",
         "https://h/releases/1.10/App-1.10.dmg"},
        {"links that are no version folders are passed over",
         R"(<a href="1/">1</a><a href="release-9.9/">r</a><a href="/downloads/9.9/">d</a>
            <a href="9.9">file</a><a href="9..9/">e</a><a href="1.2/">ok</a><a HREF="8.8/">x</a>)",
         "https://h/releases/1.2/App-1.2.dmg"},
        {"a listing in ISO Latin 1", "<p>Versi\xf3n</p><a href=\"2024.10.1/\">x</a>",
         "https://h/releases/2024.10.1/App-2024.10.1.dmg"},
        {"an unclosed quote ends the scan", R"(<a href="1.5/">a</a><a href="2.0/)",
         "https://h/releases/1.5/App-1.5.dmg"},
        {"no version folder", R"(<a href="../">Up</a>)", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(versionFoldersDownload(c.body, "App-{v}.dmg", "https://h/releases/"), c.expected)
            << c.name;
}

TEST(VersionFoldersDownload, ReplacesEveryPlaceholderAndResolvesAgainstTheListing) {
    // Resolving replaces the last segment, index.html, with the folder 3.1/. Both placeholders are
    // then filled in, so 3.1 appears once as the listed folder, once as the template's folder and
    // once in the file name.
    EXPECT_EQ(versionFoldersDownload(R"(<a href="3.1/">)", "{v}/App-{v}-mac.zip",
                                     "https://h/pub/index.html"),
              "https://h/pub/3.1/3.1/App-3.1-mac.zip");
    // A relative folder link cannot be resolved without an absolute base, so there is no URL
    // although the listing does contain a version folder.
    EXPECT_EQ(versionFoldersDownload(R"(<a href="3.1/">)", "App.zip", "not an address"),
              std::nullopt);
}

// ---- acceptance -------------------------------------------------------------------------

TEST(AcceptsDownloadURL, OnlySecureAddressesOfTheHostAndFileType) {
    // The host must match as a whole, ignoring case: the row with dl.example.com.evil.test would
    // pass a mere prefix comparison.
    const std::optional<std::string> host = "dl.example.com";
    const struct {
        const char* url;
        // No host means that any host will do, but the address must still be absolute and use
        // https.
        std::optional<std::string> host;
        // The type is judged by the end of the path, ignoring case, query and fragment:
        // "App-1.2.dmg?sig=x#top" counts as dmg. Only the last extension matters, so "A.zip.exe"
        // fails, and a name must precede it, so ".zip" alone fails too.
        FileKind kind;
        bool accepted;
    } cases[] = {
        {"HTTPS://DL.EXAMPLE.com/A.DMG", host, FileKind::dmg, true},
        {"https://dl.example.com/a/b/App-1.2.dmg?sig=x#top", host, FileKind::dmg, true},
        {"http://dl.example.com/A.dmg", host, FileKind::dmg, false},
        {"ftp://dl.example.com/A.dmg", host, FileKind::dmg, false},
        {"https://dl.example.com.evil.test/A.dmg", host, FileKind::dmg, false},
        {"https://other.example.com/A.dmg", host, FileKind::dmg, false},
        {"https://dl.example.com/A.dmg", host, FileKind::zip, false},
        {"https://dl.example.com/A.zip", host, FileKind::zip, true},
        {"https://dl.example.com/A.zip.exe", host, FileKind::zip, false},
        {"https://dl.example.com/.zip", host, FileKind::zip, false},
        {"https://dl.example.com/download", host, FileKind::zip, false},
        {"https://anyone.test/A.zip", std::nullopt, FileKind::zip, true},
        {"A.zip", std::nullopt, FileKind::zip, false},
        {"", std::nullopt, FileKind::zip, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acceptsDownloadURL(c.url, c.host, c.kind), c.accepted)
            << c.url << " for " << c.host.value_or("any host");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
