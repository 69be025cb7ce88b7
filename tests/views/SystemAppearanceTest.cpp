/*
 * Checks how the light or dark look and the reduced-motion setting are read from two property
 * lists in the home folder. The tests build such files in memory, write them into a temporary home
 * and compare what is read back. Anything but the exact text "Dark" must come out as light, and so
 * must a file that is damaged, nested too deeply or too large. One test carries the values on into
 * an Appearance, and the last one points HOME at the account's own folder to read the look of the
 * Mac it runs on.
 */
#include "views/SystemAppearance.h"

#include "fakes/DeepPropertyList.h"
#include "fakes/TemporaryHome.h"
#include "support/PropertyList.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// A property list whose root dictionary holds one item, as XML or binary.
std::string plistWith(const char* key, plist_t value, bool binary = false) {
    // The dictionary takes ownership of the value, so freeing the root frees both. The caller must
    // not free the value or put it into a second list.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, key, value);
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(root, &bytes, &length);
    else
        plist_to_xml(root, &bytes, &length);
    // Built from the length and not from a terminator, since the binary form can hold zero bytes.
    std::string result(bytes, length);
    // The library allocates the buffer and leaves it to the caller, so it is freed once the string
    // has its copy.
    std::free(bytes);
    plist_free(root);
    return result;
}

using Form = test::DeepPropertyList::Form;

// A dark style beside arrays nested 100,000 levels deep: damage, read as light.
std::string darkDeeplyNested(Form form) {
    // The style is the very text that gives dark in a plain file, so a light result shows that the
    // nesting made the reader turn the file down.
    return test::DeepPropertyList{
        .form = form, .texts = {{"AppleInterfaceStyle", "Dark"}}, .levels = 100000}
        .bytes();
}

// Both paths are relative to the home folder. The first file holds the interface style, the second
// the reduced-motion setting.
const char* const kGlobal = "Library/Preferences/.GlobalPreferences.plist";
const char* const kAccess = "Library/Preferences/com.apple.universalaccess.plist";

TEST(SystemAppearanceTest, OnlyTheDarkInterfaceStyleIsDark) {
    struct Case {
        const char* name;
        std::optional<std::string> style;
        ColorScheme scheme;
    };
    // The comparison is exact: a different case or a longer name that begins with "Dark" is light,
    // just like an absent or empty style.
    const Case cases[] = {{"dark", "Dark", ColorScheme::dark},
                          {"absent", std::nullopt, ColorScheme::light},
                          {"light", "Light", ColorScheme::light},
                          {"lower case", "dark", ColorScheme::light},
                          {"empty", "", ColorScheme::light},
                          {"high contrast name", "DarkAqua", ColorScheme::light}};
    for (const auto& c : cases)
        EXPECT_EQ(colorSchemeForInterfaceStyle(c.style), c.scheme) << c.name;
}

TEST(SystemAppearanceTest, ThePreferenceFilesOfTheHomeFolderGiveTheAppearance) {
    struct Case {
        const char* name;
        std::optional<std::string> global;
        std::optional<std::string> access;
        ColorScheme scheme;
        bool reduceMotion;
    };
    // No value for a file means it isn't written at all. Types count as much as values: a style
    // stored as a number is light, and reduced motion stored as the text "1" is off. The damaged
    // file is given its length, 8 + 2 + 7 = 17 bytes, so the string is taken by count.
    const Case cases[] = {
        {"no preference files", std::nullopt, std::nullopt, ColorScheme::light, false},
        {"dark, as XML", plistWith("AppleInterfaceStyle", plist_new_string("Dark")), std::nullopt,
         ColorScheme::dark, false},
        {"dark, as the binary form macOS writes",
         plistWith("AppleInterfaceStyle", plist_new_string("Dark"), true), std::nullopt,
         ColorScheme::dark, false},
        {"light named", plistWith("AppleInterfaceStyle", plist_new_string("Light")), std::nullopt,
         ColorScheme::light, false},
        {"style not text", plistWith("AppleInterfaceStyle", plist_new_uint(1)), std::nullopt,
         ColorScheme::light, false},
        {"other keys only", plistWith("AppleLocale", plist_new_string("en_GB")), std::nullopt,
         ColorScheme::light, false},
        {"damaged file", std::string("bplist00\x01\x02garbage", 17), std::nullopt,
         ColorScheme::light, false},
        {"root not a dictionary", std::string("<plist><string>Dark</string></plist>"), std::nullopt,
         ColorScheme::light, false},
        {"reduce motion on", std::nullopt, plistWith("reduceMotion", plist_new_bool(1)),
         ColorScheme::light, true},
        {"reduce motion off", std::nullopt, plistWith("reduceMotion", plist_new_bool(0)),
         ColorScheme::light, false},
        {"reduce motion as text", std::nullopt, plistWith("reduceMotion", plist_new_string("1")),
         ColorScheme::light, false},
        {"dark with reduced motion", plistWith("AppleInterfaceStyle", plist_new_string("Dark")),
         plistWith("reduceMotion", plist_new_bool(1), true), ColorScheme::dark, true},
        {"dark, nested 100,000 levels deep as XML", darkDeeplyNested(Form::xml), std::nullopt,
         ColorScheme::light, false},
        {"dark, nested 100,000 levels deep, binary", darkDeeplyNested(Form::binary), std::nullopt,
         ColorScheme::light, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so a case that writes no file can't pick up the one before it.
        test::TemporaryHome home;
        if (c.global)
            home.write(kGlobal, *c.global);
        if (c.access)
            home.write(kAccess, *c.access);
        auto appearance = readSystemAppearance();
        EXPECT_EQ(appearance.scheme, c.scheme);
        EXPECT_EQ(appearance.reduceMotion, c.reduceMotion);
    }
}

TEST(SystemAppearanceTest, AnOversizedPreferenceFileIsNotRead) {
    test::TemporaryHome home;
    std::string xml = plistWith("AppleInterfaceStyle", plist_new_string("Dark"));
    // Valid, and dark, but past the cap: padded with white space inside the document.
    auto at = xml.find("<dict>");
    // The padding alone is as long as the cap, so the file exceeds it by the length of the
    // original text. Spaces before the dictionary mean nothing in XML, which leaves size as the
    // one reason to turn the file down. The tag has to be found, as insert() throws on a position
    // past the end.
    xml.insert(at, std::string(kMaxPropertyListBytes, ' '));
    home.write(kGlobal, xml);
    EXPECT_EQ(readSystemAppearance().scheme, ColorScheme::light);
}

TEST(SystemAppearanceTest, FollowingTheSystemSetsTheAppearance) {
    test::TemporaryHome home;
    home.write(kGlobal, plistWith("AppleInterfaceStyle", plist_new_string("Dark")));
    home.write(kAccess, plistWith("reduceMotion", plist_new_bool(1)));
    // A local object and not the shared one, so the look used by other tests stays as it is.
    Appearance appearance;
    followSystemAppearance(appearance);
    EXPECT_TRUE(appearance.isDark());
    EXPECT_TRUE(appearance.reduceMotion());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn

namespace qrvn {
namespace QRVN_UNITY_ID {

// Run inside a simulated Mac by CTest (label simmac), which names the look the Mac was built
// with in QRVN_EXPECTED_APPEARANCE; skipped elsewhere.
TEST(SystemAppearanceInMacTest, ReadsTheLookOfTheMacItRunsIn) {
    const char* expected = std::getenv("QRVN_EXPECTED_APPEARANCE");
    // Without the variable there is no known look to compare with, so the test skips before it
    // touches HOME.
    if (!expected)
        GTEST_SKIP() << "runs inside a simulated Mac";
    // The Mac user's own home, not the private one this test program gives its run.
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    // Copied into a string because a later setenv may invalidate the pointer getenv returned.
    const std::string runHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", account->pw_dir, 1);
    // The read is the one step done under the account's home. HOME goes back before the checks, so
    // a failing one doesn't leave later tests pointed at the user's own files.
    auto appearance = readSystemAppearance();
    ::setenv("HOME", runHome.c_str(), 1);
    // The value "dark" expects dark; any other value expects light.
    EXPECT_EQ(appearance.scheme,
              std::string(expected) == "dark" ? ColorScheme::dark : ColorScheme::light);
    EXPECT_FALSE(appearance.reduceMotion);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
