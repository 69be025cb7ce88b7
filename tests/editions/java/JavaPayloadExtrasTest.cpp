/*
 * Checks the extra fields that the Java edition adds to its diagnosis and verification payloads.
 * javaDiagnosisPayloadExtras turns a system profile into a diagnosis code, a major version, the
 * JDKs found and JAVA_HOME, with the user's folder name masked in paths. javaVerifyPayloadExtras
 * takes a short excerpt and a major version from the raw output of a Java check. Whole property
 * sets are compared in the tables, so an added or missing key fails as well.
 */
#include "editions/java/JavaPayloadExtras.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

// An unknown version or vendor is sent as an explicit null, so the key is present for each JDK.
JSONValue jdkObject(std::string path, std::optional<std::int64_t> major,
                    std::optional<std::string> vendor) {
    return JSONValue::object({
        {"path", JSONValue::string(std::move(path))},
        {"major_version", major ? JSONValue::integer(*major) : JSONValue::null()},
        {"vendor", vendor ? JSONValue::string(*vendor) : JSONValue::null()},
    });
}

// The top-level major version is a plain integer, with 0 for no readable version, unlike the null
// used inside each JDK's object. An absent JAVA_HOME is null.
JSONProperties diagnosisData(std::string code, std::int64_t major, std::vector<JSONValue> jdks,
                             std::optional<std::string> javaHome) {
    return {
        {"diagnosis", JSONValue::string(std::move(code))},
        {"java_major_version", JSONValue::integer(major)},
        {"discovered_jdks", JSONValue::array(std::move(jdks))},
        {"current_java_home", javaHome ? JSONValue::string(*javaHome) : JSONValue::null()},
    };
}

constexpr const char* kModern = "/Users/alice/Library/Java/JavaVirtualMachines/temurin-21/Home";
constexpr const char* kModernMasked = "/Users/~/Library/Java/JavaVirtualMachines/temurin-21/Home";
// Lies outside /Users, so the same path is expected back with no masking.
constexpr const char* kLegacy = "/Library/Java/JavaVirtualMachines/jdk1.8.0_402.jdk/Contents/Home";

// The top-level version is that of the first JDK, not the best one: in the row with an unreadable
// first version it is 0, although the JDK 21 behind it still gives D4_ModernHomeSet. Old numbering
// is understood, so 1.8.0_402 gives 8. A JVM folder entry that yields no JDK gives "unknown", not
// D1_NoJDK.
TEST(JavaDiagnosisPayloadExtras, TheDiagnosisAndWhatItRestsOn) {
    struct Case {
        const char* name;
        std::vector<JDKInfo> jdks;
        std::vector<std::string> jvmEntries;
        std::optional<std::string> javaHome;
        JSONProperties expected;
    } cases[] = {
        {"no JDK", {}, {}, std::nullopt, diagnosisData("D1_NoJDK", 0, {}, std::nullopt)},
        {"modern JDK named by JAVA_HOME",
         {{"21.0.2", "Eclipse Adoptium", "arm64", kModern}},
         {},
         kModern,
         diagnosisData("D4_ModernHomeSet", 21, {jdkObject(kModernMasked, 21, "Eclipse Adoptium")},
                       kModernMasked)},
        {"modern JDK, JAVA_HOME empty",
         {{"21.0.2", "", "arm64", kModern}},
         {},
         "",
         diagnosisData("D2_HomeUnset", 21, {jdkObject(kModernMasked, 21, std::nullopt)},
                       std::nullopt)},
        {"only a legacy JDK, old numbering",
         {{"1.8.0_402", "Oracle Corporation", "x86_64", kLegacy}},
         {},
         std::nullopt,
         diagnosisData("D3_LegacyOnly", 8, {jdkObject(kLegacy, 8, "Oracle Corporation")},
                       std::nullopt)},
        {"first JDK's version unreadable",
         {{"unknown", "Vendor", "", "/jvm/odd"}, {"21", "Vendor", "", "/jvm/21"}},
         {},
         "/jvm/21",
         diagnosisData(
             "D4_ModernHomeSet", 0,
             {jdkObject("/jvm/odd", std::nullopt, "Vendor"), jdkObject("/jvm/21", 21, "Vendor")},
             "/jvm/21")},
        {"JDK folder that makes no JDK",
         {},
         {"broken.jdk"},
         std::nullopt,
         diagnosisData("unknown", 0, {}, std::nullopt)},
    };
    for (const auto& c : cases) {
        SystemProfile profile;
        profile.javaState.installedJDKs = c.jdks;
        profile.javaState.jvmDirContents = c.jvmEntries;
        profile.javaState.javaHomeInActiveShell = c.javaHome;
        EXPECT_EQ(javaDiagnosisPayloadExtras(profile, "alice"), c.expected) << c.name;
    }
}

TEST(JavaDiagnosisPayloadExtras, EmptyWithoutAProfile) {
    EXPECT_TRUE(javaDiagnosisPayloadExtras(std::nullopt, "alice").empty());
    EXPECT_TRUE(javaDiagnosisPayloadExtras(std::nullopt).empty());
}

// The name is replaced only as a complete folder followed by a slash, and at every place in the
// value, so both parts of a colon-separated list change. "/Users/alicex/jdk" stays because the
// name merely begins the same way, and "/Users/alice" stays because no slash follows.
TEST(JavaDiagnosisPayloadExtras, MasksOnlyThisUsersHomeFolder) {
    struct Case {
        std::string userName, javaHome, expected;
    } cases[] = {
        {"alice", "/Users/alice/jdk:/Users/alice/other", "/Users/~/jdk:/Users/~/other"},
        {"alice", "/Users/alicex/jdk", "/Users/alicex/jdk"},
        {"alice", "/Users/alice", "/Users/alice"},
        {"", "/Users/alice/jdk", "/Users/alice/jdk"},
    };
    for (const auto& c : cases) {
        SystemProfile profile;
        profile.javaState.javaHomeInActiveShell = c.javaHome;
        // at() throws if the key is missing, so an absent field fails the test instead of being
        // read as some default.
        EXPECT_EQ(javaDiagnosisPayloadExtras(profile, c.userName).at("current_java_home"),
                  JSONValue::string(c.expected))
            << c.userName << " " << c.javaHome;
    }
}

// The line with the version is preferred over the first one: a notice before it is skipped.
// Without a version line, the first line serves as the excerpt and the major version is null. The
// excerpt leaves out the line ending, including the carriage return, and holds at most 200
// characters.
TEST(JavaVerifyPayloadExtras, VersionExcerptAndMajorVersion) {
    const std::string longLine(250, 'x');
    struct Case {
        const char* name;
        std::string output;
        std::string excerpt;
        std::optional<std::int64_t> major;
    } cases[] = {
        {"current numbering",
         "openjdk version \"21.0.2\" 2024-01-16\nOpenJDK Runtime Environment Temurin-21.0.2",
         "openjdk version \"21.0.2\" 2024-01-16", 21},
        {"old numbering", "java version \"1.8.0_402\"\r\nJava(TM) SE Runtime Environment",
         "java version \"1.8.0_402\"", 8},
        {"version line after a notice",
         "\nPicked up JAVA_TOOL_OPTIONS: -Xmx1g\nopenjdk version \"17.0.10\" 2024-01-16",
         "openjdk version \"17.0.10\" 2024-01-16", 17},
        {"no version line",
         "The operation couldn't be completed. Unable to locate a Java "
         "Runtime.\nPlease visit java.com",
         "The operation couldn't be completed. Unable to locate a Java Runtime.", std::nullopt},
        {"empty output", "", "", std::nullopt},
        {"long first line", longLine + "\nmore", std::string(200, 'x'), std::nullopt},
    };
    for (const auto& c : cases) {
        SetupVerificationResult result;
        result.rawOutput = c.output;
        const JSONProperties expected{
            {"java_version_excerpt", JSONValue::string(c.excerpt)},
            {"java_major_version", c.major ? JSONValue::integer(*c.major) : JSONValue::null()},
        };
        // Run without a profile and with a blank one, against the same expectation: the result
        // depends on the output alone.
        EXPECT_EQ(javaVerifyPayloadExtras(result, std::nullopt), expected) << c.name;
        EXPECT_EQ(javaVerifyPayloadExtras(result, SystemProfile{}), expected) << c.name;
    }
}

// The limit counts characters, not bytes. The line has 201 two-byte characters, 402 bytes in all;
// keeping 200 of them leaves 400 bytes. A cut at 200 bytes would keep only 100 characters.
TEST(JavaVerifyPayloadExtras, CutCountsWholeCharacters) {
    std::string line;
    for (int i = 0; i < 201; ++i)
        line += "\u00e9"; // two bytes each
    SetupVerificationResult result;
    result.rawOutput = line;
    const auto excerpt = javaVerifyPayloadExtras(result, std::nullopt).at("java_version_excerpt");
    // as() gives a pointer that is null for another JSON type, so this must hold before the value
    // is read.
    ASSERT_TRUE(excerpt.as<JSONValue::String>());
    EXPECT_EQ(excerpt.as<JSONValue::String>()->value, line.substr(0, 400));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
