// The record of the user's choices on the catalogue stages, through the category-choice hook.

#include "editions/apps/AppsChoiceRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Action = TelemetryEvents::CategoryChoiceAction;
using Choice = AppsChoiceRecord::Choice;
using Strings = std::vector<std::string>;

// Each test gets a fresh fixture, so its record starts empty. The tests write through the hook and
// read the record directly, which also checks that the hook updates the record it was given.
class AppsChoiceRecordTest : public ::testing::Test {
protected:
    void choose(const std::string& domainID, Action action, const Strings& ids) {
        hook(domainID, action, ids);
    }

    // Must stay declared before the hook: members are initialised in order of declaration, and the
    // hook is made from this record.
    AppsChoiceRecord record;
    std::function<void(const std::string&, Action, const Strings&)> hook =
        makeCategoryChoiceHook(record);
};

// Selections are replaced but slugs accumulate. The second install drops brave-browser from the
// choice, yet its slug stays; firefox, chosen twice, keeps its first place and is not repeated.
TEST_F(AppsChoiceRecordTest, SecondInstallInACategoryReplacesItsSelectionAndKeepsSlugOrder) {
    choose("browsers", Action::install, {"brew:firefox", "brew:brave-browser"});
    choose("browsers", Action::install, {"brew:google-chrome", "brew:firefox"});
    EXPECT_EQ(record.slugs(), (Strings{"firefox", "brave", "google-chrome"}));
    EXPECT_EQ(record.choices(),
              (std::vector<Choice>{{"browsers", {"brew:google-chrome", "brew:firefox"}}}));
}

// The skip passes an ID, but the stage's selection must still end up empty.
TEST_F(AppsChoiceRecordTest, SkipEmptiesTheSelectionAndKeepsTheSlugs) {
    choose("browsers", Action::install, {"brew:firefox", "download:brave"});
    choose("media", Action::install, {"brew:vlc"});
    choose("browsers", Action::skip, {"brew:firefox"});
    EXPECT_EQ(record.slugs(), (Strings{"firefox", "brave", "vlc"}));
    EXPECT_EQ(record.choices(), (std::vector<Choice>{{"browsers", {}}, {"media", {"brew:vlc"}}}))
        << "the skipped stage keeps its place";
}

// Only browsers contributes a slug here; the other two stages record their selection alone.
TEST_F(AppsChoiceRecordTest, SecondPartStagesAreRecordedWithoutSlugs) {
    choose("browsers", Action::install, {"brew:firefox"});
    choose("terminal", Action::install, {"brew:warp"});
    choose("image_video", Action::install, {"brew:handbrake-app"});
    EXPECT_EQ(record.slugs(), Strings{"firefox"});
    EXPECT_EQ(record.choices(), (std::vector<Choice>{{"browsers", {"brew:firefox"}},
                                                     {"terminal", {"brew:warp"}},
                                                     {"image_video", {"brew:handbrake-app"}}}));
}

// Stage IDs match by exact case, so "Browsers" is ignored altogether. A known stage such as notes
// does record IDs the catalogue lacks, only without slugs.
TEST_F(AppsChoiceRecordTest, StagesOutsideTheCatalogueAndUnknownIdsChangeNothing) {
    choose("homebrew", Action::install, {"homebrew"});
    choose("Browsers", Action::install, {"brew:firefox"});
    choose("homebrew", Action::skip, {});
    EXPECT_TRUE(record.slugs().empty());
    EXPECT_TRUE(record.choices().empty());

    choose("notes", Action::install, {"example:knowledgebase", "brew:not-in-catalogue"});
    EXPECT_TRUE(record.slugs().empty());
    EXPECT_EQ(record.choices(),
              (std::vector<Choice>{{"notes", {"example:knowledgebase", "brew:not-in-catalogue"}}}));
}

// Eight threads make 200 calls each, 1,600 in all, for three slugs. Each call names them in the
// same order, so the result reads the same whichever thread gets in first.
TEST_F(AppsChoiceRecordTest, AddingSlugsFromManyThreadsKeepsEachOnce) {
    const std::map<std::string, std::string> map{{"a", "one"}, {"b", "two"}, {"c", "three"}};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 200; ++n)
                record.addChosenSlugs({"a", "b", "c"}, map);
        });
    // All threads must finish before the read, and before the map they capture by reference goes
    // away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(record.slugs(), (Strings{"one", "two", "three"}));
}

TEST(AppsChoiceRecordShared, IsOneRecordForTheProcess) {
    EXPECT_EQ(&AppsChoiceRecord::shared(), &AppsChoiceRecord::shared());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
