/*
 * Checks two screens that tell the user this Mac can't be set up, one for an Intel processor and
 * one for a macOS that is too old. The fixture owns what the screens talk to: an opener that
 * records addresses, a telemetry recorder, a quit counter and the flags for events already
 * reported. A test builds its screens from these, clicks or shows them, and then reads what was
 * recorded. Since the screens of a test share one flags object, a test behaves like one process,
 * and what one screen has reported counts for the next of its kind.
 */
#include "views/AppleSiliconRequiredView.h"
#include "views/MacOSUpgradeRequiredView.h"

#include "fakes/RecordingKeyValueStore.h"
#include "fakes/RecordingURLOpener.h"
#include "fakes/TelemetryRecorder.h"
#include "model/ProductConfig.h"
#include "views/CrayonButton.h"
#include "views/ScreenTestSupport.h"
#include "views/ThemedText.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

class StopScreensTest : public test::ControlTest {
protected:
    // A member, so it is in force before a test body builds its screens; articleBase() then reads
    // the expected addresses from the current configuration.
    test::ScopedEdition edition{ProductConfig::apps()};
    test::TelemetryRecorder telemetry;
    StopScreenFlags flags; // fresh for each test, as a new process
    std::shared_ptr<test::RecordingURLOpener> opener = std::make_shared<test::RecordingURLOpener>();
    int quits = 0;

    // Each call makes a new key-value store but hands out the same opener, so the addresses opened
    // by both screens of a test land in one list, in the order of the clicks.
    LinkServices services() const {
        return {opener, std::make_shared<test::RecordingKeyValueStore>(), "guide.example"};
    }
    // The hook captures the fixture and counts for both screens, so a screen holding it must not
    // outlive the test.
    std::function<void()> quit() {
        return [this] { ++quits; };
    }
    static std::string articleBase() { return ProductConfig::current().urls.articleBase; }
};

TEST_F(StopScreensTest, EachScreenHasItsTextsOnALargeTitledPageWithoutFooter) {
    AppleSiliconRequiredView intel(services(), quit(), flags);
    MacOSUpgradeRequiredView old(14, services(), quit(), flags);
    // The title label is found by its object name, while the explainer, footer and bottom bar are
    // reached through the scaffold inside the screen.
    struct Case {
        QWidget* screen;
        const char* titleIdentifier;
        QString title;
        QString explainer;
    } cases[] = {
        {&intel, "apple-silicon-required", "This app needs a Mac with Apple Silicon",
         "This Mac has an Intel processor. Since September 2026, Homebrew, the tool these apps "
         "use to install software, can't be installed on Intel Macs. So this app can't set up "
         "this Mac."},
        {&old, "macos-upgrade-required", "This app needs macOS 15 Sequoia or later",
         "This Mac has macOS 14. Since September 2026, Homebrew, the tool these apps use to "
         "install software, no longer supports that version."},
    };
    for (const auto& c : cases) {
        auto* scaffold = c.screen->findChild<ScreenScaffold*>();
        ASSERT_NE(scaffold, nullptr);
        auto* title = c.screen->findChild<QLabel*>(c.titleIdentifier);
        ASSERT_NE(title, nullptr) << c.titleIdentifier;
        EXPECT_EQ(title->text(), c.title);
        EXPECT_EQ(title->font().pointSizeF(), QRVNTheme::largeTitle.font().pointSizeF());
        ASSERT_NE(scaffold->explainerLabel(), nullptr);
        EXPECT_EQ(scaffold->explainerLabel()->text(), c.explainer);
        // Null means the part was not made at all, which is stricter than hidden.
        EXPECT_EQ(scaffold->footer(), nullptr) << c.titleIdentifier;
        EXPECT_EQ(scaffold->bottomBarStrip(), nullptr) << c.titleIdentifier;
    }
    // The first 22 characters include the space after the full stop. With 9 in place of 14, the
    // check shows that the number comes from the argument and that one digit works too.
    EXPECT_EQ(MacOSUpgradeRequiredCopy::explainer(9).left(22), "This Mac has macOS 9. ");
}

TEST_F(StopScreensTest, EachScreenReportsBeingShownOncePerProcess) {
    {
        // Three shows over two instances must give one event: the first screen is shown, hidden
        // and shown again, then a second one is built with the same flags. The flag therefore has
        // to live outside the screen.
        MacOSUpgradeRequiredView first(14, services(), quit(), flags);
        first.show();
        first.hide();
        first.show();
        MacOSUpgradeRequiredView second(14, services(), quit(), flags);
        second.show();
    }
    // The other kind of screen still reports after the first has used up its own event, so the
    // flags keep the two apart. Five shows in all give two events.
    AppleSiliconRequiredView intel(services(), quit(), flags);
    intel.show();
    intel.hide();
    intel.show();

    const auto events = telemetry.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.at(0).name, "macos_upgrade_required_shown");
    // 14 is the number given to the constructor and 15 the version the screen's title asks for.
    // The Intel screen's event carries no data.
    EXPECT_EQ(events.at(0).data, (JSONProperties{{"macos_major", JSONValue::integer(14)},
                                                 {"required_major", JSONValue::integer(15)}}));
    EXPECT_EQ(events.at(1).name, "apple_silicon_required_shown");
    EXPECT_TRUE(events.at(1).data.empty());
}

TEST_F(StopScreensTest, LinksReportTheirCaseAndOpenTheirArticle) {
    AppleSiliconRequiredView intel(services(), quit(), flags);
    MacOSUpgradeRequiredView old(14, services(), quit(), flags);
    struct Case {
        QWidget* screen;
        const char* identifier;
        const char* title;
        const char* path;
        const char* event;
        const char* link;
    } cases[] = {
        {&intel, "apple-silicon-link-clt",
         "Install Apple's Command Line Tools (free developer tools)", "commandlinetools/4",
         "apple_silicon_required_link_opened", "clt"},
        {&intel, "apple-silicon-link-macports",
         "Install MacPorts, a software installer that works on Intel Macs", "homebrew/macports",
         "apple_silicon_required_link_opened", "macports"},
        {&old, "macos-upgrade-link", "How to upgrade macOS", "macos/upgrade",
         "macos_upgrade_required_link_opened", "upgrade"},
    };
    for (const auto& c : cases) {
        // A recorder of its own for each case, so that events from earlier links don't count
        // towards the one expected.
        test::TelemetryRecorder recorder;
        c.screen->resize(1000, 720);
        // Shown and sized before the click, because the click goes to the middle of the link's
        // rectangle and needs the layout done.
        c.screen->show();
        auto* link = c.screen->findChild<TextLink*>(c.identifier);
        ASSERT_NE(link, nullptr) << c.identifier;
        EXPECT_EQ(link->title(), c.title);
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        // The opener's list grows through the loop, so the newest entry is the one to compare. For
        // the second case that is the article base followed by "homebrew/macports".
        EXPECT_EQ(opener->opened().back(), articleBase() + c.path);
        std::vector<test::TelemetryRecorder::Recorded> linkEvents;
        // Showing a screen can report an event too, as the first case does for the Intel screen,
        // so the link events are picked out by the end of their name.
        for (auto& event : recorder.events())
            if (event.name.ends_with("_link_opened"))
                linkEvents.push_back(event);
        ASSERT_EQ(linkEvents.size(), 1u) << c.identifier;
        EXPECT_EQ(linkEvents.at(0).name, c.event);
        EXPECT_EQ(linkEvents.at(0).data, (JSONProperties{{"link", JSONValue::string(c.link)}}));
    }
}

TEST_F(StopScreensTest, AnAddressOfNoLinkOpensWithoutAnEvent) {
    AppleSiliconRequiredView intel(services(), quit(), flags);
    MacOSUpgradeRequiredView old(14, services(), quit(), flags);
    // The path is that of a real link but the host is not, and the next address is a real article
    // with one more part after it. Both must open, yet neither counts as a known link, so neither
    // the path alone nor a matching beginning is enough.
    intel.openLink(QUrl("https://elsewhere.example/homebrew/macports"));
    old.openLink(QUrl(QString::fromStdString(articleBase() + "macos/upgrade/more")));
    EXPECT_EQ(opener->opened().size(), 2u);
    // Can be empty only because neither screen is shown in this test; showing one would report it.
    EXPECT_TRUE(telemetry.events().empty());
}

TEST_F(StopScreensTest, LinksComeInOrderAndQuitIsTheLastItemAndCallsTheHook) {
    AppleSiliconRequiredView intel(services(), quit(), flags);
    MacOSUpgradeRequiredView old(14, services(), quit(), flags);
    for (QWidget* screen : std::initializer_list<QWidget*>{&intel, &old}) {
        screen->resize(1000, 720);
        screen->show();
    }
    // Positions are mapped to the screen so that widgets with different parents can be compared by
    // height on the page.
    auto top = [](QWidget* screen, const char* name) {
        auto* widget = screen->findChild<QWidget*>(name);
        return widget ? widget->mapTo(screen, QPoint(0, 0)).y() : -1;
    };
    EXPECT_LT(top(&intel, "apple-silicon-link-clt"), top(&intel, "apple-silicon-link-macports"));
    EXPECT_LT(top(&intel, "apple-silicon-link-macports"), top(&intel, "apple-silicon-quit"));
    EXPECT_LT(top(&old, "macos-upgrade-link"), top(&old, "macos-upgrade-quit"));
    // The raw value must match to the letter: "macports" gives the link, "MacPorts" gives nothing.
    EXPECT_EQ(AppleSiliconRequiredCopy::linkFromRawValue("macports"),
              AppleSiliconRequiredCopy::Link::macports);
    EXPECT_EQ(AppleSiliconRequiredCopy::linkFromRawValue("MacPorts"), std::nullopt);
    EXPECT_EQ(MacOSUpgradeRequiredCopy::linkFromRawValue("upgrade"),
              MacOSUpgradeRequiredCopy::Link::upgrade);

    QTest::mouseClick(intel.findChild<CrayonButton*>("apple-silicon-quit"), Qt::LeftButton);
    QTest::mouseClick(old.findChild<CrayonButton*>("macos-upgrade-quit"), Qt::LeftButton);
    // One click on each screen's button, both through the fixture's hook, take the counter from 0
    // to 2.
    EXPECT_EQ(quits, 2);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
