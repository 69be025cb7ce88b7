/*
 * Checks the explanation shown when another tool already manages Python on the Mac.
 * CompetingOwnerCopy::copy looks up the owner's name and returns a full set of texts, or nothing
 * for a name it doesn't know.
 */
#include "model/CompetingOwnerCopy.h"

#include "services/DefaultAddresses.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(CompetingOwnerCopy, BuildsTheTextsForEachKnownOwner) {
    // Built from the shared site root, so the expected link follows if that root changes.
    const std::string article = DefaultAddresses::shared().guideSiteRoot + "python/uninstall";
    struct Case {
        std::string owner;
        std::string opening;
        std::string recommendation;
        // Only the owners whose recommendation is to uninstall, pyenv and rye, carry the link;
        // conda and asdf may be worth keeping, so theirs is empty.
        std::optional<std::string> link;
    } cases[] = {
        {"conda", "This Mac has conda, a Python setup made for data science.",
         "If you use conda for data science, keep it. It installs things beyond Python that uv "
         "does not replace.",
         std::nullopt},
        {"pyenv", "This Mac has pyenv, a tool for switching between several versions of Python.",
         "After Python is set up with uv, we recommend uninstalling pyenv, so only one tool "
         "manages Python.",
         article},
        {"asdf",
         "This Mac has asdf, a tool that manages versions of several languages, including Python.",
         "You may not need asdf for Python any more, but keep it if you use it for other "
         "languages.",
         std::nullopt},
        {"rye",
         "This Mac has rye, an older Python tool from the makers of uv. They no longer update it "
         "and now recommend uv.",
         "After Python is set up with uv, we recommend uninstalling rye, so only one tool manages "
         "Python.",
         article},
    };
    for (const auto& c : cases) {
        const auto copy = CompetingOwnerCopy::copy(c.owner);
        // Stops the test for an unknown owner before the optional is dereferenced below.
        ASSERT_TRUE(copy) << c.owner;
        // The title and the middle text are one template with the owner's name put in, so they are
        // built here and not repeated per case; for conda the title ends in "managed by conda".
        EXPECT_EQ(*copy, (CompetingOwnerCopy::Copy{
                             c.owner, "Python on this Mac is managed by " + c.owner, c.opening,
                             "When you type python, the version from " + c.owner +
                                 " runs, because its settings load after this app's. This app "
                                 "won't change or remove any of its settings.",
                             c.recommendation, c.link}));
    }
}

// Names must match exactly: a capital letter or a trailing space is enough to give no texts.
TEST(CompetingOwnerCopy, OtherNamesGiveNoTexts) {
    for (const auto* owner : {"Conda", "mise", "", "pyenv ", "uv"})
        EXPECT_EQ(CompetingOwnerCopy::copy(owner), std::nullopt) << owner;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
