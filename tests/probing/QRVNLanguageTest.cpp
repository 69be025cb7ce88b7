/*
 * Checks the raw values and display texts of the language choices, and the exact ordered list of
 * install steps that a set of chosen languages turns into.
 */
#include "model/QRVNLanguageRemediations.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using L = QRVNLanguage;
using R = SetupRemediation;

TEST(QRVNLanguage, NamesAndRawValues) {
    ASSERT_EQ(allLanguages().size(), 5u);
    EXPECT_EQ(allLanguages().front(), L::python);
    EXPECT_EQ(allLanguages().back(), L::rust);
    EXPECT_EQ(displayName(L::node), "JavaScript (Node)");
    EXPECT_EQ(blurb(L::java), "large apps and Android. Asks for your Mac password.");
    EXPECT_EQ(fromRawValue<L>("ruby"), L::ruby);
    EXPECT_EQ(fromRawValue<L>("Ruby"), std::nullopt);
    EXPECT_EQ(fromRawValue<L>("javascript"), std::nullopt);
}

// Rust alone gets rustup, but beside another language it goes through mise: {python, rust} gives
// uv, mise, then Rust via mise. The mise step appears once, ahead of the installs that depend on
// it.
TEST(QRVNLanguage, RemediationsInstallTheChosenLanguagesInOrder) {
    struct Case {
        std::set<L> chosen;
        // Handed on to installUv as its argument. With no language chosen, a true value adds no
        // step of its own.
        bool refreshIndex;
        std::vector<R> expected;
    } cases[] = {
        {{}, true, {}},
        {{L::python}, true, {R::installUv(true)}},
        {{L::rust}, false, {R::installRustup()}},
        {{L::java}, false, {R::installTemurin()}},
        {{L::node}, false, {R::installMise(), R::installNodeViaMise()}},
        {{L::ruby}, false, {R::installMise(), R::installRubyViaMise()}},
        {{L::python, L::rust},
         false,
         {R::installUv(false), R::installMise(), R::installRustViaMise()}},
        {{L::java, L::python}, true, {R::installUv(true), R::installMise(), R::installTemurin()}},
        {{L::rust, L::ruby, L::node, L::java, L::python},
         false,
         {R::installUv(false), R::installMise(), R::installNodeViaMise(), R::installRubyViaMise(),
          R::installTemurin(), R::installRustViaMise()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remediations(c.chosen, c.refreshIndex), c.expected) << c.chosen.size();
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
