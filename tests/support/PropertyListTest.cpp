/*
 * Tests how property lists in XML and binary form are read, above all which ones are refused.
 * propertyListRefusal gives the reason as a text, or nothing for a list that may be read, and
 * parsePropertyList gives the root or an empty value, so many tests ask both and expect them to
 * agree. The inputs are built in code: small helpers write XML or turn hex into bytes, and the
 * writers from the fakes produce deep nesting and binary lists with chosen references. What was
 * read is then looked up through propertyListString and libplist.
 */
#include "support/PropertyList.h"

#include "fakes/DeepPropertyList.h"
#include "services/ProcessInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using namespace std::string_literals;

// The version goes in by its length, so it may hold a NUL. It is not escaped and must therefore
// contain no markup.
std::string xmlPlist(const std::string& productVersion) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>ProductVersion</key>\n\t<string>" +
           productVersion + "</string>\n</dict>\n</plist>\n";
}

// Each pair of digits gives one byte, so "ff" becomes 255. An odd last digit is ignored, and
// std::stoi throws on a pair that does not start with a hex digit.
std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// {"ProductVersion": "1\0" "2é"} in the binary format; the text is stored as UTF-16.
const std::string kBinaryWithNul = fromHex(
    "62706c6973743030d101025e50726f6475637456657273696f6e6400310000003200e9080b1a00000000000001"
    "01000000000000000300000000000000000000000000000023");

TEST(PropertyList, ReadsTextsWithANulWholeInBothFormats) {
    // The s suffix keeps what follows a NUL: "14\0.2"s has five characters, as has the expected
    // "14\0\0\0"s. The binary row splits its literal after the NUL because "\02" would be read as
    // a single octal escape.
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        // The XML reader keeps the text's length; what follows the NUL reads as NULs.
        {"XML", xmlPlist("14\0.2"s), "14\0\0\0"s},
        {"binary UTF-16", kBinaryWithNul,
         "1\0"
         "2\u00e9"s},
        {"XML without NUL", xmlPlist("14.2"), "14.2"},
    };
    for (const auto& c : cases) {
        const PropertyList root = parsePropertyList(c.bytes);
        ASSERT_TRUE(root) << c.name;
        EXPECT_EQ(propertyListString(root.get(), "ProductVersion"), c.expected) << c.name;
        // A key that is not there gives an empty optional, which differs from a text that is
        // empty.
        EXPECT_FALSE(propertyListString(root.get(), "Missing")) << c.name;
        // The check for whole texts must fail in exactly those rows whose expected text holds a
        // NUL.
        EXPECT_EQ(propertyListTextsAreWhole(root.get()), c.expected.find('\0') == std::string::npos)
            << c.name;
    }
}

TEST(PropertyList, RefusesEmptyOversizedAndDamagedInput) {
    EXPECT_FALSE(parsePropertyList(""));
    EXPECT_FALSE(parsePropertyList("not a property list"));
    EXPECT_FALSE(parsePropertyList("bplist00\xff\xff\xff"));
    std::string padded = xmlPlist("14.2");
    // Spaces before the root element are legal XML, so the document stays well formed and only its
    // size can cause the refusal.
    padded.insert(padded.find("<plist"), kMaxPropertyListBytes, ' ');
    EXPECT_FALSE(parsePropertyList(padded)) << "over the size limit";
}

TEST(PropertyList, ASystemVersionWithANulGivesNoVersionAndDoesNotStopTheProgram) {
    for (const auto& bytes : {xmlPlist("14\0.2"s), kBinaryWithNul}) {
        // The text before the NUL would read as version 14 or 1. The answer must be 0.0, so a
        // cut-off version is not taken for a real one.
        const auto version = ProcessInfo::parseSystemVersion(bytes);
        EXPECT_EQ(version.majorVersion, 0);
        EXPECT_EQ(version.minorVersion, 0);
    }
    // The same document without the NUL shows that the zeros above come from the NUL and not from
    // the layout.
    EXPECT_EQ(ProcessInfo::parseSystemVersion(xmlPlist("14.2")).minorVersion, 2);
}

using Form = test::DeepPropertyList::Form;

// Compared word for word, so a new wording or a new bound has to be changed here as well.
const std::string kTooDeep =
    "The property list nests arrays and dictionaries deeper than 512 levels.";

// The text at the bottom of the arrays under "Nested", walked without recursion.
std::optional<std::string> innermostText(plist_t root) {
    // The nodes belong to the root, so nothing is freed here and the root must stay alive during
    // the walk.
    plist_t node = plist_dict_get_item(root, "Nested");
    while (node && plist_get_node_type(node) == PLIST_ARRAY)
        node = plist_array_get_item(node, 0);
    return propertyListString(node);
}

TEST(PropertyList, ADeeplyNestedListIsRefusedOnASecondaryThreadsStackInBothForms) {
    for (const Form form : {Form::xml, Form::binary}) {
        SCOPED_TRACE(form == Form::xml ? "XML" : "binary");
        const std::string deep = test::DeepPropertyList{.form = form, .levels = 100000}.bytes();
        // Secondary threads usually have less stack than the main one, so code that recursed once
        // for each of the 100000 levels would probably overflow here.
        test::runOnThreadWithStack([&] {
            EXPECT_EQ(propertyListRefusal(deep), kTooDeep);
            EXPECT_FALSE(parsePropertyList(deep));
        });
    }
}

TEST(PropertyList, NestingUpToTheBoundParsesOnASecondaryThreadsStack) {
    // The root dictionary is one level: 511 arrays under it make 512.
    for (const Form form : {Form::xml, Form::binary}) {
        SCOPED_TRACE(form == Form::xml ? "XML" : "binary");
        const std::string deepest = test::DeepPropertyList{.form = form, .levels = 511}.bytes();
        const std::string tooDeep = test::DeepPropertyList{.form = form, .levels = 512}.bytes();
        test::runOnThreadWithStack([&] {
            EXPECT_FALSE(propertyListRefusal(deepest));
            const PropertyList root = parsePropertyList(deepest);
            // Leaves only this lambda on failure; the loop still goes on to the next form.
            ASSERT_TRUE(root);
            EXPECT_EQ(innermostText(root.get()), "innermost");
            EXPECT_TRUE(propertyListTextsAreWhole(root.get()));
            // One more array makes 513 levels with the root dictionary, the first depth that is
            // refused.
            EXPECT_EQ(propertyListRefusal(tooDeep), kTooDeep);
        });
    }
}

TEST(PropertyList, BinaryReferencesThatLoopMultiplyOrPointOutsideAreRefused) {
    const std::string loop = "The property list holds an array or dictionary inside itself.";
    const std::string tooMany = "The property list holds more than 1048576 values.";
    const std::string damaged = "The property list is damaged.";
    auto selfHolding = [] {
        test::BinaryPropertyListWriter w;
        // Reserving gives the array a number before it has contents, which is what lets it list
        // itself.
        const auto array = w.reserve();
        w.setArray(array, {w.text("x"), array});
        return w.bytes(array);
    };
    auto eachOther = [] {
        test::BinaryPropertyListWriter w;
        const auto first = w.reserve();
        // The second array refers to the first while that is still empty, and the next line closes
        // the circle.
        const auto second = w.array({first});
        w.setArray(first, {second});
        return w.bytes(first);
    };
    auto ownKey = [] {
        test::BinaryPropertyListWriter w;
        const auto dictionary = w.reserve();
        w.setDictionary(dictionary, {dictionary}, {w.text("v")});
        return w.bytes(dictionary);
    };
    // 40 levels of two references each to the level below: 2^40 values from 81 objects.
    auto doubling = [] {
        test::BinaryPropertyListWriter w;
        auto inner = w.text("x");
        // No object reaches itself here and 40 levels are far below 512, so only the number of
        // values can refuse this list. Counted from the top as 1 + 2 + 4 and so on, the sum passes
        // 1048576 at the twenty-first level, so there is no need to count to the end.
        for (int i = 0; i < 40; ++i)
            inner = w.array({inner, inner});
        return w.bytes(inner);
    };
    // One text is used three times, twice in the outer array and once in the inner one. Repeated
    // use without a circle has to stay allowed, so a check for loops must not refuse an object
    // just because it was seen before.
    auto sharedText = [] {
        test::BinaryPropertyListWriter w;
        const auto text = w.text("shared");
        return w.bytes(w.array({text, text, w.array({text})}));
    };
    // Overwrites a field in the last 32 bytes, the trailer of a binary list, and keeps the length
    // unchanged. With at 8 and eight bytes it replaces the object count.
    auto withTrailer = [](std::string bytes, std::size_t at, std::string field) {
        bytes.replace(bytes.size() - 32 + at, field.size(), field);
        return bytes;
    };
    const std::string small = sharedText();
    std::string countPastTheEnd = small;
    // The outer array's marker: a count of 0x7fffffff references.
    countPastTheEnd.replace(countPastTheEnd.find('\xa3'), 1, "\xaf\x12\x7f\xff\xff\xff"s);
    std::string referencePastTheObjects = small;
    // Looks for the marker of an array of three followed by references to object 0, and turns a
    // zero byte into 9, which is past the few objects of this list. Both literals need the s
    // suffix, or they would end at the first NUL.
    referencePastTheObjects.replace(referencePastTheObjects.find("\xa3\0\0\0\0"s), 5,
                                    "\xa3\0\0\0\x09"s);
    struct Case {
        const char* name;
        std::string bytes;
        // Empty means that the list must be accepted.
        std::optional<std::string> refusal;
    } cases[] = {
        {"an array holding itself", selfHolding(), loop},
        {"two arrays holding each other", eachOther(), loop},
        {"a dictionary that is its own key", ownKey(), loop},
        {"references doubling at each level", doubling(), tooMany},
        {"one text held three times", small, std::nullopt},
        {"an object count past the offset table", withTrailer(small, 8, "\0\0\0\0\x10\0\0\0"s),
         damaged},
        {"an absurd object count", withTrailer(small, 8, "\x7f\xff\xff\xff\xff\xff\xff\xff"s),
         damaged},
        {"a top object past the count", withTrailer(small, 16, "\0\0\0\0\0\0\0\x09"s), damaged},
        {"references of 9 bytes", withTrailer(small, 7, "\x09"s), damaged},
        {"offsets of no bytes", withTrailer(small, 6, "\0"s), damaged},
        {"an offset table past the end", withTrailer(small, 24, "\0\0\0\0\0\x10\0\0"s), damaged},
        {"a count past the data", countPastTheEnd, damaged},
        {"a reference past the objects", referencePastTheObjects, damaged},
        {"the header alone", "bplist00"s, damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(propertyListRefusal(c.bytes), c.refusal);
        // The parser must turn down whatever has a refusal, so a caller that skips
        // propertyListRefusal is held to the same bounds.
        if (c.refusal)
            EXPECT_FALSE(parsePropertyList(c.bytes));
    }
    EXPECT_TRUE(parsePropertyList(small)) << "shared objects are read";
}

// The root array, `before`, `levels` arrays inside one another, `after`. With 512 levels that is
// one level too many, and a scan that reads `before` as closing an array sees only 512.
std::string deepAfter(const std::string& before, const std::string& after = "", int levels = 512) {
    std::string arrays;
    for (int i = 0; i < levels; ++i)
        arrays += "<array>";
    // Closing only after all the opening tags makes the arrays nest instead of standing side by
    // side.
    for (int i = 0; i < levels; ++i)
        arrays += "</array>";
    return "<plist version=\"1.0\"><array>" + before + arrays + after + "</array></plist>";
}

TEST(PropertyList, XMLMarkupIsTakenApartAsTheParserDoes) {
    const std::string damaged = "The property list is damaged.";
    // Take the closing tag in a comment: the root is level 1, a scan that counted the tag would
    // fall back to 0, and the 512 arrays would then end at 512 instead of 513. Where a ">" inside
    // quotes could end a tag or not, the list is refused as damaged and neither reading is chosen.
    // The last two rows use 511 arrays, which makes 512 with the root, and show that closed empty
    // elements and comments add no depth.
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> refusal;
    } cases[] = {
        {"a closing tag in a comment", deepAfter("<!-- </array> -->"), kTooDeep},
        {"a closing tag in a CDATA section", deepAfter("<string><![CDATA[</array>]]></string>"),
         kTooDeep},
        {"a closing tag in a string's comment", deepAfter("<string>a<!--</array>-->b</string>"),
         kTooDeep},
        {"a closing tag in a document type's subset",
         "<!DOCTYPE plist [<!-- </array> -->]>" + deepAfter(""), kTooDeep},
        {"a document type's subset read two ways",
         "<!DOCTYPE plist [<!ENTITY e \"]>\">]>" + deepAfter(""), damaged},
        {"an instruction that ends where it starts", deepAfter("<?>", "<?x?>"), kTooDeep},
        {"an instruction read two ways", deepAfter("<?x \"?></array>\"?>"), damaged},
        {"a tag read two ways", deepAfter("<array x=\">\"></array>"), damaged},
        {"a closing tag for another element", deepAfter("<dict></array>"), damaged},
        {"an unknown element", deepAfter("<arrays>"), damaged},
        {"a comment without its end", deepAfter("<!-- </array>"), damaged},
        {"a tag inside a text", deepAfter("<string><array></array></string>"), damaged},
        {"empty arrays before 512 levels", deepAfter("<array/><array /><dict/>", "", 511),
         std::nullopt},
        {"the same nesting after a comment", deepAfter("<!-- </array> -->", "", 511), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(propertyListRefusal(c.bytes), c.refusal);
        // Runs for accepted rows too, so the parser has to succeed exactly where there is no
        // refusal.
        EXPECT_EQ(static_cast<bool>(parsePropertyList(c.bytes)), !c.refusal);
    }
}

TEST(PropertyList, AnXMLFileWithEveryFormTheParserTakesIsRead) {
    // The other side of the strict rows above: a document type without a subset, a "<dict>" inside
    // a comment, and empty elements with or without a space before the slash must all pass.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                            "<!-- written by hand <dict> -->\n"
                            "<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>Empty</key><array/>\n"
                            "\t<key>AlsoEmpty</key><dict />\n"
                            "\t<key>Flag</key><true/>\n"
                            "\t<key>Text</key><string>a <![CDATA[<b>&]]> c<!-- note --></string>\n"
                            "\t<key>List</key><array><integer>1</integer><real>2.5</real></array>\n"
                            "</dict>\n</plist>\n";
    EXPECT_FALSE(propertyListRefusal(xml));
    const PropertyList root = parsePropertyList(xml);
    ASSERT_TRUE(root);
    // The CDATA section keeps its markup as text and joins the text around it, while the comment
    // adds nothing.
    EXPECT_EQ(propertyListString(root.get(), "Text"), "a <b>& c");
    EXPECT_EQ(plist_array_get_size(plist_dict_get_item(root.get(), "List")), 2u);
    EXPECT_EQ(plist_array_get_size(plist_dict_get_item(root.get(), "Empty")), 0u);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
