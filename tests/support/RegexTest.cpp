/*
 * Checks Regex through small patterns whose results can be worked out by hand: match text, groups,
 * byte offsets, whole matches, replacement templates and option flags. A pattern that does not
 * compile still gives a usable object that finds nothing. The last test shares one const Regex
 * among eight threads, each counting its own results, and reads the counts once the threads have
 * been joined.
 */
#include "support/Regex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(Regex, FindsMatchesWithOptionalGroups) {
    const Regex pattern(R"(version\s+"(\d+)(?:\.(\d+))?)");
    ASSERT_TRUE(pattern.isValid());
    const auto match = pattern.firstMatch("é openjdk version \"17\" x");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->text(), "version \"17");
    EXPECT_EQ(match->group(1), "17");
    EXPECT_EQ(match->group(2), std::nullopt); // took no part
    EXPECT_EQ(match->group(9), std::nullopt); // does not exist
    EXPECT_EQ(match->begin, 11u);             // byte offsets: "é" is two bytes
    // The end is exclusive: the match takes 11 bytes from offset 11, so it ends at 22.
    EXPECT_EQ(match->end, 22u);
    EXPECT_FALSE(pattern.firstMatch("no version here").has_value());
}

TEST(Regex, AllMatchesWholeMatchesAndReplacement) {
    const Regex digits(R"(\d+)");
    const auto all = digits.allMatches("a1 b22 c333");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].text(), "333");
    EXPECT_TRUE(digits.matchesWhole("123"));
    EXPECT_FALSE(digits.matchesWhole("123a"));
    EXPECT_TRUE(digits.containsMatch("x9"));

    const Regex user("/Users/([^/]+)");
    // $1 in the template stands for the first group, while the angle brackets are plain text.
    EXPECT_EQ(user.replacingMatches("/Users/ada/x and /Users/bob", "/Users/<$1>"),
              "/Users/<ada>/x and /Users/<bob>");
    EXPECT_EQ(Regex("token=\\S+").replacingMatches("a token=abc b", "token=<redacted>"),
              "a token=<redacted> b");
}

TEST(Regex, Options) {
    EXPECT_TRUE(Regex("^brew$", Regex::caseInsensitive).matchesWhole("BREW"));
    EXPECT_FALSE(Regex("^brew$").matchesWhole("BREW"));
    EXPECT_TRUE(Regex("^b$", Regex::anchorsMatchLines).containsMatch("a\nb\nc"));
    EXPECT_TRUE(Regex("a.b", Regex::dotMatchesLineSeparators).containsMatch("a\nb"));
    EXPECT_TRUE(Regex("a.b", Regex::ignoreMetacharacters).containsMatch("xa.by"));
    EXPECT_FALSE(Regex("a.b", Regex::ignoreMetacharacters).containsMatch("axb"));
}

TEST(Regex, InvalidPatternMatchesNothing) {
    const Regex broken("(unclosed");
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.firstMatch("(unclosed").has_value());
    EXPECT_TRUE(broken.allMatches("x").empty());
    EXPECT_FALSE(broken.matchesWhole(""));
    // With nothing matched, the text comes back unchanged and the template "x" goes unused.
    EXPECT_EQ(broken.replacingMatches("keep", "x"), "keep");
}

TEST(Regex, OnePatternServesManyThreads) {
    static const Regex pattern(R"((\w+)@(\w+))");
    std::vector<std::jthread> threads;
    std::vector<int> found(8, 0);
    // Each thread adds to its own element of found, so no lock is needed; t is captured by value
    // because the loop goes on changing it.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                if (pattern.firstMatch("user" + std::to_string(t) + "@host")->group(1) ==
                    "user" + std::to_string(t))
                    ++found[t];
        });
    // Destroying a jthread joins it, so the counts are final before they are read below.
    threads.clear();
    for (int n : found)
        EXPECT_EQ(n, 200);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
