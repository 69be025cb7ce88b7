/*
 * Pins down which lines of a java_home listing parseJavaHomeListing accepts and how it splits
 * them. A whole listing is parsed first, to show that order and duplicates are kept while heading,
 * empty line and closing path are passed over. A table of single lines then marks the borders of
 * the format, and empty input must give an empty list.
 */
#include "probing/JavaHomeListing.h"
#include "probing/JdkPrinting.h"

#include <gtest/gtest.h>

namespace qrvn {

namespace QRVN_UNITY_ID {

const std::string temurin21 = "/Library/Java/JavaVirtualMachines/temurin-21.jdk/Contents/Home";

// The second entry has an empty vendor and is still a JDK, since the quotes are there. The display
// name is matched but not kept.
TEST(JavaHomeListing, ReadsTheJdkLinesOfTheListing) {
    const std::string listing =
        "Matching Java Virtual Machines (4):\n"
        "    21.0.2 (arm64) \"Eclipse Adoptium\" - \"OpenJDK 21.0.2\" " +
        temurin21 +
        "\n"
        "    17.0.10 (x86_64) \"\" - \"OpenJDK 17.0.10\" "
        "/Users/ada/Library/Java/JavaVirtualMachines/zulu-17.jdk/Contents/Home\n"
        "    1.8.0_402 (arm64) \"Oracle Corporation\" - \"Java SE 8\" "
        "/Library/Java/JavaVirtualMachines/jdk1.8.0_402.jdk/Contents/Home\n"
        "    21.0.2 (arm64) \"Eclipse Adoptium\" - \"OpenJDK 21.0.2\" " +
        temurin21 +
        "\n"
        "\n" +
        temurin21 + "\n";
    // The fields are version, vendor, architecture, path, while the listing puts the architecture
    // before the vendor.
    const std::vector<JDKInfo> expected = {
        {"21.0.2", "Eclipse Adoptium", "arm64", temurin21},
        {"17.0.10", "", "x86_64",
         "/Users/ada/Library/Java/JavaVirtualMachines/zulu-17.jdk/Contents/Home"},
        {"1.8.0_402", "Oracle Corporation", "arm64",
         "/Library/Java/JavaVirtualMachines/jdk1.8.0_402.jdk/Contents/Home"},
        {"21.0.2", "Eclipse Adoptium", "arm64", temurin21}, // duplicates stay
    };
    EXPECT_EQ(parseJavaHomeListing(listing), expected);
}

// An accepted line has leading white space, a version, a non-empty architecture in parentheses, a
// quoted vendor, a hyphen, a quoted display name and an absolute path longer than a slash.
TEST(JavaHomeListing, MatchesOnlyTheLineFormat) {
    struct Case {
        const char* name;
        std::string line;
        // Without a value, the line must give no JDK.
        std::optional<JDKInfo> expected;
    } cases[] = {
        {"tab indent", "\t21.0.2 (arm64) \"Vendor\" - \"Name\" " + temurin21,
         JDKInfo{"21.0.2", "Vendor", "arm64", temurin21}},
        {"trailing blanks and tabs trimmed from the path",
         "  21 (arm64) \"V\" - \"N\" " + temurin21 + "  \t",
         JDKInfo{"21", "V", "arm64", temurin21}},
        {"blanks inside the path stay",
         "  21 (arm64) \"V\" - \"N\" /Library/Java/JavaVirtualMachines/My JDK.jdk/Contents/Home",
         JDKInfo{"21", "V", "arm64", "/Library/Java/JavaVirtualMachines/My JDK.jdk/Contents/Home"}},
        {"hyphens and parentheses in the names",
         "  23-ea (aarch 64) \"A (B)\" - \"OpenJDK - 23 (early)\" /jdk",
         JDKInfo{"23-ea", "A (B)", "aarch 64", "/jdk"}},
        {"CR LF line end", "  21 (arm64) \"V\" - \"N\" /jdk\r\n",
         JDKInfo{"21", "V", "arm64", "/jdk"}},
        {"no leading white space", "21.0.2 (arm64) \"V\" - \"N\" " + temurin21, std::nullopt},
        {"no display name", "  21.0.2 (arm64) \"V\" - " + temurin21, std::nullopt},
        {"unquoted display name", "  21.0.2 (arm64) \"V\" - N " + temurin21, std::nullopt},
        {"relative path", "  21.0.2 (arm64) \"V\" - \"N\" Library/Java/x", std::nullopt},
        {"a slash alone", "  21.0.2 (arm64) \"V\" - \"N\" /", std::nullopt},
        {"empty architecture", "  21.0.2 () \"V\" - \"N\" /jdk", std::nullopt},
        {"unquoted vendor", "  21.0.2 (arm64) V - \"N\" /jdk", std::nullopt},
        {"heading", "Matching Java Virtual Machines (1):", std::nullopt},
        {"bare path", temurin21, std::nullopt},
        {"message", "Unable to find any JVMs matching version \"(null)\".", std::nullopt},
        {"indented message", "    No Java runtime present, try --request to install.",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto jdks = parseJavaHomeListing(c.line);
        // Comparing whole lists also catches a line that is read twice.
        if (c.expected)
            EXPECT_EQ(jdks, std::vector<JDKInfo>{*c.expected}) << c.name;
        else
            EXPECT_TRUE(jdks.empty()) << c.name;
    }
}

TEST(JavaHomeListing, NothingGivesNothing) {
    EXPECT_TRUE(parseJavaHomeListing("").empty());
    // Empty lines must not turn into JDKs with empty fields.
    EXPECT_TRUE(parseJavaHomeListing("\n\n").empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
