/*
 * These tests check how setDefaultApp rewrites the per-user list that says which app opens which
 * content type. The fixture gives an in-memory file system an app with a bundle identifier. A test
 * may seed the handler list with the small plist builders, then calls setDefaultApp and parses the
 * stored list back into pairs to compare. The last test covers input that can't be carried out in
 * full: the call must throw PlatformError and leave the stored list exactly as it was.
 */
#include "downloads/LiveDefaultAppSetting.h"

#include "fakes/InMemoryFileSystem.h"
#include "support/PlatformError.h"
#include "support/PropertyList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::InMemoryFileSystem;
using ::testing::ElementsAre;

const std::string app = "/Applications/Foo.app";
const std::string handlers = "/Users/tester/Library/Preferences/com.apple.LaunchServices/"
                             "com.apple.launchservices.secure.plist";

std::string infoPlist(const std::string& identifier) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" +
           identifier + "</string></dict></plist>\n";
}

// The "Other" key sits beside LSHandlers so that a test can see whether rewriting the list keeps
// the rest of the dictionary.
std::string handlerList(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>Other</key><integer>7</integer><key>LSHandlers</key><array>" +
           entries + "</array></dict></plist>\n";
}

std::string entry(const std::string& type, const std::string& identifier) {
    return "<dict><key>LSHandlerContentType</key><string>" + type +
           "</string><key>LSHandlerRoleAll</key><string>" + identifier + "</string></dict>";
}

// The handler list as (content type, app) pairs, in order.
std::vector<std::pair<std::string, std::string>> readHandlers(const InMemoryFileSystem& fs) {
    // A missing file gives the same empty result as an empty list. An entry that lacks a string
    // shows up as "?" and isn't dropped, so it still breaks a comparison.
    std::vector<std::pair<std::string, std::string>> result;
    const auto text = fs.contents(handlers);
    if (!text)
        return result;
    const auto root = parsePropertyList(*text);
    // The list and its items are nodes inside the tree that root owns, so root has to outlive the
    // loop.
    plist_t list = plist_dict_get_item(root.get(), "LSHandlers");
    for (uint32_t i = 0; i < plist_array_get_size(list); ++i) {
        plist_t item = plist_array_get_item(list, i);
        result.emplace_back(propertyListString(item, "LSHandlerContentType").value_or("?"),
                            propertyListString(item, "LSHandlerRoleAll").value_or("?"));
    }
    return result;
}

struct DefaultAppFixture : ::testing::Test {
    DefaultAppFixture() { fs->addFile(app + "/Contents/Info.plist", infoPlist("com.example.foo")); }
    // This must stay above setting: members are built in the order they are declared, and setting
    // is built from fs. The constructor's body runs after both.
    std::shared_ptr<InMemoryFileSystem> fs = std::make_shared<InMemoryFileSystem>();
    LiveDefaultAppSetting setting{fs};
};

TEST(ContentTypes, TheMarkdownExtensionsShareOneTypeAndUndeclaredOnesHaveNone) {
    for (const auto* extension : {"md", "markdown", "mdown", "mkd", "MD"})
        EXPECT_EQ(LiveDefaultAppSetting::contentType(extension), "net.daringfireball.markdown")
            << extension;
    EXPECT_EQ(LiveDefaultAppSetting::contentType("txt"), "public.plain-text");
    // ".md" and "md " have no type, so a caller has to pass the bare extension without its dot or
    // spaces.
    for (const auto* extension : {"foo", "", ".md", "md "})
        EXPECT_EQ(LiveDefaultAppSetting::contentType(extension), std::nullopt) << extension;
}

TEST_F(DefaultAppFixture, EachDistinctTypeGetsOneEntryAndUndeclaredExtensionsAreSkipped) {
    // Six extensions come down to two entries: md, markdown, mdown and mkd share one type, zzq has
    // none, and txt adds the second. The entries follow the order in which their types first
    // appear.
    setting.setDefaultApp(app, {"md", "markdown", "zzq", "mdown", "txt", "mkd"});
    EXPECT_THAT(
        readHandlers(*fs),
        ElementsAre(
            std::pair<std::string, std::string>{"net.daringfireball.markdown", "com.example.foo"},
            std::pair<std::string, std::string>{"public.plain-text", "com.example.foo"}));
    EXPECT_EQ(fs->attributesOfItem(handlers).posixPermissions, 0600u);
}

TEST_F(DefaultAppFixture, AnExistingEntryForTheTypeIsRepointedAndOthersAreKept) {
    // The stored type differs from contentType("md") only in letter case. It has to count as the
    // same type, so its app changes in place, its spelling stays, and no second entry is added.
    fs->addFile(handlers, handlerList(entry("public.html", "com.example.browser") +
                                      entry("NET.daringfireball.MARKDOWN", "com.example.old")));
    setting.setDefaultApp(app, {"md"});
    EXPECT_THAT(
        readHandlers(*fs),
        ElementsAre(
            std::pair<std::string, std::string>{"public.html", "com.example.browser"},
            std::pair<std::string, std::string>{"NET.daringfireball.MARKDOWN", "com.example.foo"}));
    const auto root = parsePropertyList(*fs->contents(handlers));
    // Starting from 0 makes a lost "Other" key fail the comparison with 7.
    uint64_t other = 0;
    plist_get_uint_val(plist_dict_get_item(root.get(), "Other"), &other);
    EXPECT_EQ(other, 7u);
}

TEST_F(DefaultAppFixture, NothingIsWrittenWhenTheChangeCannotBeMadeWhole) {
    // Without an existingList there is no handler file at the start. Without an info the app gets
    // a valid Info.plist, so each case spoils one thing only.
    struct Case {
        std::string name;
        std::vector<std::string> extensions;
        std::optional<std::string> existingList;
        std::optional<std::string> info;
    };
    const std::vector<Case> cases{
        {"no extension has a declared type", {"zzq", "qqz"}, std::nullopt, std::nullopt},
        {"no extensions at all", {}, std::nullopt, std::nullopt},
        {"a damaged handler list", {"md"}, "<plist><dict><key>LSHandlers", std::nullopt},
        {"a handler list that is no dictionary",
         {"md"},
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>",
         std::nullopt},
        {"handlers that are no list",
         {"md"},
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>LSHandlers</key>"
         "<string>x</string></dict></plist>",
         std::nullopt},
        {"an app without a bundle identifier",
         {"md"},
         std::nullopt,
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"},
        {"an app whose information is no property list", {"md"}, std::nullopt, "garbage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file system, hiding the fixture's, so that nothing written in one
        // case reaches the next.
        auto fs = std::make_shared<InMemoryFileSystem>();
        fs->addFile(app + "/Contents/Info.plist", c.info.value_or(infoPlist("com.example.foo")));
        if (c.existingList)
            fs->addFile(handlers, *c.existingList);
        LiveDefaultAppSetting setting(fs);
        EXPECT_THROW(setting.setDefaultApp(app, c.extensions), PlatformError);
        // This compares optionals: an empty one means that no file was created, and a text means
        // that the old file is unchanged to the byte.
        EXPECT_EQ(fs->contents(handlers), c.existingList);
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
