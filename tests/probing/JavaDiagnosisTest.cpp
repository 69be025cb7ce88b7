/*
 * Checks the way from a version text to a Java diagnosis: first how the major version is read,
 * then how JavaProfile weighs the JDKs found, JAVA_HOME and the folder entries, and last a profile
 * that reports no errors whatever it gets here. Two small builders supply the JDKs and bundles, so
 * each table row states just what matters to it. The version rules carry over into the profile,
 * where the major number decides whether a JDK is modern or legacy.
 */
#include "probing/InertDiagnosisProfile.h"
#include "probing/JavaMajorVersion.h"
#include "probing/JavaProfile.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// The number has to stand in double quotes after the lower-case word version, and the first such
// place counts. A leading 1. gives way to the number behind it, so 1.8.0_402 is 8 and 1.21 is 21.
TEST(JavaMajorVersion, ReadsTheVersionThatTheTextStates) {
    // Overflow depends on the place: a first number too long for 64 bits gives no version, but
    // after "1." it is ignored and the result falls back to 1, as it does when nothing follows the
    // dot.
    struct Case {
        std::string text;
        std::optional<std::int64_t> major;
    } cases[] = {
        {"openjdk version \"21.0.2\" 2024-01-16", 21},
        {"java version \"1.8.0_402\"", 8},
        {"version \"17\"", 17},
        {"version \"1\"", 1},
        {"version \"1.\"", 1},
        {"version \"21-ea\"", 21},
        {"version \"1.21\"", 21},
        {"version\t\n \"11.0.1\"", 11},
        {"openjdk 21.0.2 2024-01-16", std::nullopt},
        {"version 21", std::nullopt},
        {"Version \"21\"", std::nullopt},
        {"version \"\"", std::nullopt},
        {"version \"99999999999999999999\"", std::nullopt}, // too long for 64 bits
        {"version \"1.99999999999999999999\"", 1},
        {"version \"\xD9\xA2\xD9\xA1\"", std::nullopt}, // Arabic-Indic digits are no number
        {"first version \"8\" then version \"17\"", 8},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(javaMajorVersion(c.text), c.major) << c.text;
    // A bare version has neither the word nor the quotes, as in the version field of JDKInfo, but
    // the rule for a leading 1. is the same.
    EXPECT_EQ(javaMajorVersionOfBareVersion("1.8.0_402"), 8);
}

JDKInfo jdk(const std::string& version, const std::string& path) {
    return {version, "Eclipse Adoptium", "arm64", path};
}

// The first field, the result of which java, stays empty. The row that needs it builds its
// ProbeBundle directly.
ProbeBundle bundle(std::vector<JDKInfo> jdks, std::optional<std::string> javaHome = std::nullopt,
                   std::vector<std::string> entries = {}) {
    return {std::nullopt, std::move(jdks), std::move(entries), std::move(javaHome)};
}

// Without JDKs the result is D1, or unknown if the folder has entries, even hidden ones. If no JDK
// reaches 21, the highest legacy one gives D3. Otherwise JAVA_HOME decides: D4 if it is the path
// of a modern JDK, else D2 with the highest modern one.
TEST(JavaProfile, DiagnosesTheJavaPicture) {
    const auto j8 = jdk("1.8.0_402", "/Library/Java/JavaVirtualMachines/8.jdk/Contents/Home");
    const auto j11 = jdk("11", "/jvm/11");
    const auto j17 = jdk("17.0.10", "/jvm/17");
    const auto j21 = jdk("21.0.2", "/jvm/21");
    const auto j21b = jdk("21.0.5", "/jvm/21b");
    const auto j23 = jdk("23", "/jvm/23");
    const auto ea = jdk("21-ea", "/jvm/ea");
    const auto old = jdk("1.21", "/jvm/1.21");
    // Has no major version and ranks below a JDK that has one, so 11 wins against it.
    const auto noDigits = jdk("unknown", "/jvm/x");
    const auto noDigits2 = jdk("beta", "/jvm/y");
    // On a tie the first JDK in the list wins: 21.0.2 is reported ahead of 21.0.5, since just the
    // major number is compared. With JAVA_HOME at 21 the D4 result names that JDK although 23 is
    // present.
    struct Case {
        const char* name;
        ProbeBundle bundle;
        Diagnosis expected;
    } cases[] = {
        {"empty bundle", ProbeBundle{}, Diagnosis::D1_NoJDK()},
        {"which java alone", ProbeBundle{"/usr/bin/java", {}, {}, std::nullopt},
         Diagnosis::D1_NoJDK()},
        {"folder entries without JDKs", bundle({}, std::nullopt, {"temurin-21.jdk", ".DS_Store"}),
         Diagnosis::unknown("JavaVirtualMachines directory has entries (temurin-21.jdk, "
                            ".DS_Store) but /usr/libexec/java_home couldn't parse any JDKs — "
                            "possible malformed install.")},
        {"a lone hidden entry", bundle({}, std::nullopt, {".DS_Store"}),
         Diagnosis::unknown("JavaVirtualMachines directory has entries (.DS_Store) but "
                            "/usr/libexec/java_home couldn't parse any JDKs — possible "
                            "malformed install.")},
        {"17 and 8", bundle({j17, j8}), Diagnosis::D3_LegacyOnly(j17)},
        {"11 then 17", bundle({j11, j17}), Diagnosis::D3_LegacyOnly(j17)},
        {"no digits and 11", bundle({noDigits, j11}), Diagnosis::D3_LegacyOnly(j11)},
        {"two unparsable", bundle({noDigits, noDigits2}), Diagnosis::D3_LegacyOnly(noDigits)},
        {"21 and 23, no JAVA_HOME", bundle({j21, j23}), Diagnosis::D2_HomeUnset(j23)},
        {"two of 21", bundle({j21, j21b}), Diagnosis::D2_HomeUnset(j21)},
        {"JAVA_HOME at the older modern JDK", bundle({j21, j23}, "/jvm/21"),
         Diagnosis::D4_ModernHomeSet(j21)},
        {"JAVA_HOME at a legacy JDK", bundle({j17, j21}, "/jvm/17"), Diagnosis::D2_HomeUnset(j21)},
        {"JAVA_HOME with a trailing slash", bundle({j21}, "/jvm/21/"),
         Diagnosis::D2_HomeUnset(j21)},
        {"JAVA_HOME elsewhere", bundle({j21}, "/opt/jdk"), Diagnosis::D2_HomeUnset(j21)},
        {"early access counts as 21", bundle({ea}), Diagnosis::D2_HomeUnset(ea)},
        {"1.21 counts as 21", bundle({old}, "/jvm/1.21"), Diagnosis::D4_ModernHomeSet(old)},
        {"entries do not matter once a JDK is found", bundle({j8}, std::nullopt, {"junk"}),
         Diagnosis::D3_LegacyOnly(j8)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JavaProfile().diagnose(c.bundle), c.expected) << c.name;
}

// A slash at the end of the JDK's own path does not prevent the match, whereas the table above
// shows that one at the end of JAVA_HOME does.
TEST(JavaProfile, MatchesAJDKWhosePathWasBuiltAsADirectory) {
    const auto j21 = jdk("21", "/jvm/21/");
    EXPECT_EQ(JavaProfile().diagnose(bundle({j21}, "/jvm/21")), Diagnosis::D4_ModernHomeSet(j21));
}

TEST(InertDiagnosisProfile, FindsNothingToReport) {
    const InertDiagnosisProfile inert;
    // Calls go through the base class, the way code that holds some DiagnosisProfile would make
    // them.
    const DiagnosisProfile& profile = inert;
    EXPECT_EQ(profile.diagnose(ProbeBundle{}), Diagnosis::noErrorsFound());
    // JavaProfile would report D3 for a lone version 8, so this shows that the bundle is not
    // judged at all.
    EXPECT_EQ(profile.diagnose(bundle({jdk("8", "/a")}, "/a")), Diagnosis::noErrorsFound());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
