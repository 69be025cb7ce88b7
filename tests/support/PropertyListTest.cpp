#include "support/PropertyList.h"

#include "services/ProcessInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

using namespace std::string_literals;

std::string xmlPlist(const std::string& productVersion) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>ProductVersion</key>\n\t<string>" +
           productVersion + "</string>\n</dict>\n</plist>\n";
}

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
        EXPECT_FALSE(propertyListString(root.get(), "Missing")) << c.name;
        EXPECT_EQ(propertyListTextsAreWhole(root.get()), c.expected.find('\0') == std::string::npos)
            << c.name;
    }
}

TEST(PropertyList, RefusesEmptyOversizedAndDamagedInput) {
    EXPECT_FALSE(parsePropertyList(""));
    EXPECT_FALSE(parsePropertyList("not a property list"));
    EXPECT_FALSE(parsePropertyList("bplist00\xff\xff\xff"));
    std::string padded = xmlPlist("14.2");
    padded.insert(padded.find("<plist"), kMaxPropertyListBytes, ' ');
    EXPECT_FALSE(parsePropertyList(padded)) << "over the size limit";
}

TEST(PropertyList, ASystemVersionWithANulGivesNoVersionAndDoesNotStopTheProgram) {
    for (const auto& bytes : {xmlPlist("14\0.2"s), kBinaryWithNul}) {
        const auto version = ProcessInfo::parseSystemVersion(bytes);
        EXPECT_EQ(version.majorVersion, 0);
        EXPECT_EQ(version.minorVersion, 0);
    }
    EXPECT_EQ(ProcessInfo::parseSystemVersion(xmlPlist("14.2")).minorVersion, 2);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
