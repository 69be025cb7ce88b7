/*
 * Tests the reader that describes a JDK from the files in its folder. It goes from the inside out:
 * first the key and value parsing, then the release file and the Info.plist each on their own,
 * then the choice between the two for one folder, and last the pass over all folders that skips
 * those the system list already covers. The first tests write their files into a fresh in-memory
 * file system; the folder tests use the fixture JDKs.
 */
#include "probing/JdkReleaseFileReader.h"
#include "fakes/InMemoryFileSystem.h"
#include "probing/JdkPrinting.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::InMemoryFileSystem;

const std::string jvms = "/Library/Java/JavaVirtualMachines";
const std::string fixtures = QRVN_SOURCE_DIR "/tests/probing/fixtures/jdk/JavaVirtualMachines";

std::string home(const std::string& folder) {
    // The reader reports this path as the JDK's path, so the expected values are built with it
    // too.
    return jvms + "/" + folder + "/Contents/Home";
}

// A file system holding the fixture JDK folders under /Library/Java/JavaVirtualMachines.
std::shared_ptr<InMemoryFileSystem> fixtureMac() {
    // Each call builds a new file system, so a test can add files without changing what another
    // one sees.
    auto fs = std::make_shared<InMemoryFileSystem>("/Users/ada");
    fs->addFilesFrom(fixtures, jvms);
    return fs;
}

// Takes the inside of the root dictionary, so the cases below show only the keys that matter.
std::string xmlPlist(const std::string& dictBody) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" +
           dictBody + "</dict>\n</plist>\n";
}

// A line is split at its first =, so KEY = "a=b" gives a=b. Key and value are trimmed, then one
// pair of double quotes is removed if both ends have one: two quotes on each side of x leave one
// on each side, and a lone quote stays.
TEST(JdkReleaseFileParsing, ReadsKeyValueLines) {
    using Map = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        std::string text;
        Map expected;
    } cases[] = {
        {"quoted values",
         "JAVA_VERSION=\"17.0.2\"\nIMPLEMENTOR=\"Eclipse Adoptium\"\n",
         {{"JAVA_VERSION", "17.0.2"}, {"IMPLEMENTOR", "Eclipse Adoptium"}}},
        {"blanks around the first =, another = in the value",
         " KEY \t= \"a=b\" \n",
         {{"KEY", "a=b"}}},
        {"unquoted value", "JAVA_VERSION=21", {{"JAVA_VERSION", "21"}}},
        {"one pair of quotes only", "K=\"\"x\"\"", {{"K", "\"x\""}}},
        {"quotes inside stay", "K=\"a\"b\"", {{"K", "a\"b"}}},
        {"a lone quote stays", "K=\"", {{"K", "\""}}},
        {"empty quotes", "K=\"\"", {{"K", ""}}},
        {"opening quote only", "K=\"x", {{"K", "\"x"}}},
        {"single quotes stay", "K='x'", {{"K", "'x'"}}},
        {"empty value", "K=", {{"K", ""}}},
        {"escapes are not read", "K=\"a\\nb\"", {{"K", "a\\nb"}}},
        {"no comment syntax", "#K=1", {{"#K", "1"}}},
        {"lines without = and empty keys skipped",
         "just text\n=value\n \t=x\n\nK=1\n",
         {{"K", "1"}}},
        {"the later line wins", "K=1\nK=2\n", {{"K", "2"}}},
        {"CR LF line ends", "A=1\r\nB=\"2\"\r\n", {{"A", "1"}, {"B", "2"}}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JdkReleaseFileReader::parseKeyValues(c.text), c.expected) << c.name;
}

// A version counts only if it contains a digit, so 23-ea passes and unknown does not. The vendor
// may be missing. OS_ARCH is not taken over, which leaves the architecture empty even where the
// file states it.
TEST(JdkReleaseFile, DescribesAJdkWhenItStatesAVersion) {
    const std::string h = home("x.jdk");
    struct Case {
        const char* name;
        // No value means that the file does not exist.
        std::optional<std::string> release;
        std::optional<JDKInfo> expected;
    } cases[] = {
        {"version and vendor",
         "JAVA_VERSION=\"21.0.2\"\nIMPLEMENTOR=\"Acme\"\nOS_ARCH=\"aarch64\"\n",
         JDKInfo{"21.0.2", "Acme", "", h}},
        {"no vendor", "JAVA_VERSION=\"11.0.22\"\n", JDKInfo{"11.0.22", "", "", h}},
        {"old numbering", "JAVA_VERSION=\"1.8.0_402\"\n", JDKInfo{"1.8.0_402", "", "", h}},
        {"early access", "JAVA_VERSION=\"23-ea\"\n", JDKInfo{"23-ea", "", "", h}},
        {"version without digits", "JAVA_VERSION=\"unknown\"\nIMPLEMENTOR=\"Acme\"\n",
         std::nullopt},
        {"empty version", "JAVA_VERSION=\"\"\n", std::nullopt},
        {"no version key", "IMPLEMENTOR=\"Acme\"\n", std::nullopt},
        {"not UTF-8", "JAVA_VERSION=\"21\"\nIMPLEMENTOR=\"\xff\"\n", std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    // One byte that is not valid UTF-8 rejects the whole file, even though the version line before
    // it could be read.
    for (const auto& c : cases) {
        auto fs = std::make_shared<InMemoryFileSystem>();
        if (c.release)
            fs->addFile(h + "/release", *c.release);
        EXPECT_EQ(JdkReleaseFileReader{fs}.releaseFileInfo(h), c.expected) << c.name;
    }
}

// The version must be a string with a digit, inside a dictionary called JavaVM. JVMVendor is not
// used, so the vendor stays empty. Every other shape, from a wrong root type to a damaged file,
// must end in no JDK and not in an exception.
TEST(JdkInfoPlist, ReadsTheJvmVersionOfTheJavaVmDictionary) {
    const std::string h = home("x.jdk");
    struct Case {
        const char* name;
        std::optional<std::string> plist;
        std::optional<JDKInfo> expected;
    } cases[] = {
        {"version string",
         xmlPlist("<key>JavaVM</key><dict><key>JVMVersion</key><string>17.0.1</string>"
                  "<key>JVMVendor</key><string>Acme</string></dict>"),
         JDKInfo{"17.0.1", "", "", h}},
        {"no JavaVM dictionary", xmlPlist("<key>JVMVersion</key><string>17</string>"),
         std::nullopt},
        {"JavaVM is a string", xmlPlist("<key>JavaVM</key><string>17</string>"), std::nullopt},
        {"JVMVersion is a number",
         xmlPlist("<key>JavaVM</key><dict><key>JVMVersion</key><integer>17</integer></dict>"),
         std::nullopt},
        {"JVMVersion without digits",
         xmlPlist("<key>JavaVM</key><dict><key>JVMVersion</key><string>beta</string></dict>"),
         std::nullopt},
        {"root is an array",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>17</string></array></plist>",
         std::nullopt},
        {"not a property list", "JAVA_VERSION=17\n", std::nullopt},
        {"truncated binary", std::string("bplist00\xd1\x01\x02", 11), std::nullopt},
        {"empty file", "", std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto fs = std::make_shared<InMemoryFileSystem>();
        // The property list lies in Contents, beside Home and not inside it. That is why the
        // reader gets the folder name for finding the file, and the home path only for the result.
        if (c.plist)
            fs->addFile(jvms + "/x.jdk/Contents/Info.plist", *c.plist);
        EXPECT_EQ(JdkReleaseFileReader{fs}.infoPlistInfo("x.jdk", h), c.expected) << c.name;
    }
}

// Builds the binary form with libplist itself, so the reader is tried on both forms of property
// list.
TEST(JdkInfoPlist, ReadsBinaryPropertyLists) {
    plist_t root = plist_new_dict();
    plist_t javaVM = plist_new_dict();
    plist_dict_set_item(javaVM, "JVMVersion", plist_new_string("21.0.3"));
    // The dictionary takes ownership of the items set in it, so freeing the root below frees
    // javaVM and its string too.
    plist_dict_set_item(root, "JavaVM", javaVM);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    plist_free(root);
    ASSERT_NE(bytes, nullptr);
    auto fs = std::make_shared<InMemoryFileSystem>();
    // The length is passed because binary property lists may contain zero bytes. The string holds
    // its own copy, so the buffer can be freed right after.
    fs->addFile(jvms + "/b.jdk/Contents/Info.plist", std::string(bytes, length));
    free(bytes);

    // The parentheses around the expected value keep its commas from being read as macro
    // arguments.
    EXPECT_EQ(JdkReleaseFileReader{fs}.infoPlistInfo("b.jdk", home("b.jdk")),
              (JDKInfo{"21.0.3", "", "", home("b.jdk")}));
}

// The release file is asked first. The property list is used when that file is missing or states
// no usable version, and a folder where both fail gives no JDK.
TEST(JdkFolder, PrefersTheReleaseFileAndFallsBackToTheInfoPlist) {
    const JdkReleaseFileReader reader{fixtureMac()};
    struct Case {
        const char* folder;
        std::optional<JDKInfo> expected;
    } cases[] = {
        // The release file wins over the property list's own version.
        {"temurin-17.jdk", JDKInfo{"17.0.2", "Eclipse Adoptium", "", home("temurin-17.jdk")}},
        // No JAVA_VERSION in the release file: the XML property list.
        {"zulu-11.jdk", JDKInfo{"11.0.22", "", "", home("zulu-11.jdk")}},
        // No release file: the binary property list.
        {"legacy-8.jdk", JDKInfo{"1.8.0_402", "", "", home("legacy-8.jdk")}},
        // A version without digits and a property list without JavaVM.
        {"broken.jdk", std::nullopt},
        {"missing.jdk", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader.jdkInfo(c.folder), c.expected) << c.folder;
}

TEST(JdkFolder, ReadsOnlyTheFoldersTheSystemListLeftOut) {
    auto fs = fixtureMac();
    fs->addFile(jvms + "/.DS_Store", std::string("\0\0\0\1Bud1", 8));
    const JdkReleaseFileReader reader{fs};
    // The result follows the order of these entries. .DS_Store and broken.jdk are in the list to
    // show that entries without a JDK are passed over.
    const std::vector<std::string> entries = {".DS_Store",      "broken.jdk",     "legacy-8.jdk",
                                              "temurin-17.jdk", "temurin-21.jdk", "zulu-11.jdk"};
    const JDKInfo temurin17{"17.0.2", "Eclipse Adoptium", "", home("temurin-17.jdk")};
    const JDKInfo zulu11{"11.0.22", "", "", home("zulu-11.jdk")};
    const JDKInfo legacy8{"1.8.0_402", "", "", home("legacy-8.jdk")};
    // Only the path of a listed JDK decides what is covered, so the other fields can be the same
    // for all.
    const auto listed = [](const std::string& path) {
        return JDKInfo{"21.0.2", "V", "arm64", path};
    };
    struct Case {
        const char* name;
        // A listed path covers the folder named right after the JavaVirtualMachines part. The path
        // with a double slash therefore still covers temurin-17.jdk. A path ending at that part
        // names no folder, and JavaVirtualMachinesX is a different folder although its name begins
        // the same.
        std::vector<JDKInfo> systemList;
        // Holds only the JDKs read from folders; the listed ones are not repeated.
        std::vector<JDKInfo> expected;
    } cases[] = {
        {"a listed JDK covers its folder",
         {listed(home("temurin-21.jdk")), listed(home("legacy-8.jdk"))},
         {temurin17, zulu11}},
        {"empty pieces are skipped",
         {listed(jvms + "//temurin-17.jdk/Contents/Home")},
         {legacy8, {"21.0.2", "Eclipse Adoptium", "", home("temurin-21.jdk")}, zulu11}},
        {"a JDK elsewhere covers nothing",
         {listed("/Users/ada/Library/Java/JavaVirtualMachines/zulu-11.jdk/Contents/Home"),
          listed(jvms + "/"), listed("/Library/Java/JavaVirtualMachinesX/legacy-8.jdk")},
         {legacy8, temurin17, {"21.0.2", "Eclipse Adoptium", "", home("temurin-21.jdk")}, zulu11}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader.installedJDKs(entries, c.systemList), c.expected) << c.name;
    // The folders to read come from the entries alone, so without entries nothing is found,
    // although the file system holds JDKs.
    EXPECT_TRUE(reader.installedJDKs({}, {}).empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
