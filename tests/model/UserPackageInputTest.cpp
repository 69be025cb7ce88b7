/*
 * Checks how text typed as a package name is judged: accepted as a cleaned name, together with
 * whether a brew prefix was typed, or rejected with a message that fits the mistake. One table
 * drives the whole validation and compares complete results, so the wording of a rejection counts
 * as much as the verdict. Smaller tests then pin the name predicates, the stored spelling of the
 * input form and the fixed word sets. The messages are written out here, so a change of wording
 * has to be made in both places.
 */
#include "model/UserPackageInput.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Form = UserPackageInput::InputForm;
using Result = UserPackageInput::Result;

const std::string typeName = "Type the name of a package to install.";
const std::string onePackage = "Type one package at a time.";
const std::string option =
    "That looks like an option, because it starts with a dash. Type just the name.";
const std::string tap = "That looks like a tap (a collection of packages), not a package. Type "
                        "the package name, or owner/tap/package to install it from that tap.";
const std::string pathOrAddress =
    "That looks like a file path or a web address, not a package name.";
const std::string badVersion = "That doesn't look like a package name. Package names look like "
                               "`ripgrep` or `node@22`.";
const std::string badName = "That doesn't look like a package name. Package names use lowercase "
                            "letters, numbers and hyphens.";

// The word is expected in lower case, whatever the user typed: "Brew UPGRADE" is answered with
// upgrade.
std::string command(const std::string& word) {
    return word + " is a Homebrew command, not a package. Type just the package name.";
}

TEST(UserPackageInput, ValidatesEveryKindOfInput) {
    // Order of checks decides many rows. A lone install is accepted as a name, but after brew it
    // is a command; cask and formula are refused even without the prefix. The prefixes inst and
    // instal count as install, while ins is taken for a package. With two words, the hint to start
    // with the first appears after install or inst and only if that word is a valid name, so
    // Ripgrep and --cask get none. homebrew/ has an empty second part and is therefore a path, not
    // a tap, and owner/tap/name@ is answered as a path rather than a bad version.
    struct Case {
        std::string input;
        Result expected;
    } cases[] = {
        {"", Result::rejected(typeName)},
        {"   ", Result::rejected(typeName)},
        {" \t\n", Result::rejected(typeName)},
        {"brew", Result::rejected(typeName)},
        {"BREW  ", Result::rejected(typeName)},
        {"brew install", Result::rejected(command("install"))},
        {"brew inst", Result::rejected(command("inst"))},
        {"brew instal", Result::rejected(command("instal"))},
        {"Brew UPGRADE", Result::rejected(command("upgrade"))},
        {"brew install cask", Result::rejected(command("cask"))},
        {"brew cask", Result::rejected(command("cask"))},
        {"brew ins", Result::accepted("ins", Form::withBrewPrefix)},
        {"cask", Result::rejected(command("cask"))},
        {"Formula", Result::rejected(command("formula"))},
        {"install", Result::accepted("install", Form::bare)},
        {"brew install ripgrep", Result::accepted("ripgrep", Form::withBrewPrefix)},
        {"  brew   install\tripgrep \n", Result::accepted("ripgrep", Form::withBrewPrefix)},
        {"ripgrep", Result::accepted("ripgrep", Form::bare)},
        {"brew install ripgrep fd", Result::rejected(onePackage + " Start with ripgrep.")},
        {"brew inst homebrew/core/wget fd",
         Result::rejected(onePackage + " Start with homebrew/core/wget.")},
        {"brew reinstall ripgrep fd", Result::rejected(onePackage)},
        {"ripgrep fd", Result::rejected(onePackage)},
        {"brew install --cask firefox", Result::rejected(onePackage)},
        {"brew install Ripgrep fd", Result::rejected(onePackage)},
        {"cask firefox", Result::rejected(onePackage)},
        {"-v", Result::rejected(option)},
        {"--help", Result::rejected(option)},
        {"brew install -v", Result::rejected(option)},
        {"homebrew/core", Result::rejected(tap)},
        {"homebrew/core/wget", Result::accepted("homebrew/core/wget", Form::bare)},
        {"homebrew/", Result::rejected(pathOrAddress)},
        {"https://example.com/pkg", Result::rejected(pathOrAddress)},
        {"~/Downloads/x.pkg", Result::rejected(pathOrAddress)},
        {"node@22", Result::accepted("node@22", Form::bare)},
        {"python@3.12", Result::accepted("python@3.12", Form::bare)},
        {"owner/tap/name@1.2", Result::accepted("owner/tap/name@1.2", Form::bare)},
        {"brew install node@22", Result::accepted("node@22", Form::withBrewPrefix)},
        {"node@", Result::rejected(badVersion)},
        {"node@lts", Result::rejected(badVersion)},
        {"a@b@1", Result::rejected(badVersion)},
        {"owner/tap/name@", Result::rejected(pathOrAddress)},
        {"@1", Result::rejected(badName)},
        {"Ripgrep", Result::rejected(badName)},
        {"my$pkg", Result::rejected(badName)},
        {"_foo", Result::rejected(badName)},
        {"foo_bar.baz-2", Result::accepted("foo_bar.baz-2", Form::bare)},
        {"caf\xC3\xA9", Result::rejected(badName)},   // precomposed é
        {"cafe\xCC\x81", Result::rejected(badName)},  // e + combining acute
        {"b\xCC\xA7rew", Result::rejected(badName)},  // b + combining cedilla
        {"\xEF\xBD\x92g", Result::rejected(badName)}, // full-width r
    };
    // The brackets in the message make leading and trailing blanks visible when a row fails.
    for (const auto& c : cases)
        EXPECT_EQ(UserPackageInput::validate(c.input), c.expected) << "input: [" << c.input << "]";
}

TEST(UserPackageInput, NamePredicates) {
    EXPECT_TRUE(UserPackageInput::isNameStart("a"));
    EXPECT_TRUE(UserPackageInput::isNameStart("9"));
    EXPECT_FALSE(UserPackageInput::isNameStart("A"));
    EXPECT_FALSE(UserPackageInput::isNameStart("-"));
    // An empty segment passes here, so a caller that needs a non-empty part must check that
    // itself; a//c is refused further down.
    EXPECT_TRUE(UserPackageInput::isNameSegment(""));
    EXPECT_TRUE(UserPackageInput::isNameSegment("_a.b-c"));
    EXPECT_FALSE(UserPackageInput::isNameSegment("a/b"));
    // Looks at the version alone, so passing this predicate does not make a valid name: isBareName
    // refuses the same "@1", whose name part is empty.
    EXPECT_TRUE(UserPackageInput::isVersionedName("@1")); // the part before "@" is not looked at
    EXPECT_FALSE(UserPackageInput::isVersionedName("node@v"));
    EXPECT_FALSE(UserPackageInput::isVersionedName("node"));
    EXPECT_FALSE(UserPackageInput::isBareName("@1"));
    EXPECT_TRUE(UserPackageInput::isBareName("openssl@3"));
    // A qualified name needs exactly three non-empty parts, with at most one version on the last.
    // These four fail in turn for two parts, an empty middle, four parts, and a second @.
    EXPECT_FALSE(UserPackageInput::isTapQualifiedName("a/b"));
    EXPECT_FALSE(UserPackageInput::isTapQualifiedName("a//c"));
    EXPECT_FALSE(UserPackageInput::isTapQualifiedName("a/b/c/d"));
    EXPECT_FALSE(UserPackageInput::isTapQualifiedName("a/b/c@1@2"));
}

TEST(UserPackageInput, InputFormRoundTripsItsStringValue) {
    EXPECT_EQ(rawValue(Form::withBrewPrefix), "with_brew_prefix");
    EXPECT_EQ(fromRawValue<Form>("bare"), Form::bare);
    // The stored value is with_brew_prefix, and the enumerator's own spelling is not an
    // alternative for it. Unknown text gives nullopt rather than a default form.
    EXPECT_EQ(fromRawValue<Form>("withBrewPrefix"), std::nullopt);
}

TEST(UserPackageInput, FixedWordSets) {
    // Pins just the number of words, so adding or removing a command means updating this count,
    // while replacing one word by another would go unnoticed here.
    EXPECT_EQ(UserPackageInput::homebrewCommandWords().size(), 40u);
    EXPECT_EQ(UserPackageInput::formulaKindWords(), (std::set<std::string>{"cask", "formula"}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
