/*
 * Checks the welcome screen: its texts for the installed edition, the button that pushes the
 * workflow screen, the article link and the look in both colour schemes. The fixture installs the
 * apps edition, and shown() builds a view wired to the fixture's navigation, opener and store, so
 * a test acts on the view and then reads what those recorded. A test that needs another edition,
 * recorded consent or a colour scheme sets it before it calls shown().
 */
#include "views/WelcomeView.h"

#include "fakes/RecordingKeyValueStore.h"
#include "fakes/RecordingURLOpener.h"
#include "fakes/TelemetryRecorder.h"
#include "model/ConsentFlags.h"
#include "model/ProductConfig.h"
#include "views/ControlTestSupport.h"
#include "views/CrayonButton.h"
#include "views/HelpLinkFocus.h"
#include "views/ScreenScaffold.h"
#include "views/ScreenshotSupport.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

class WelcomeViewTest : public test::ControlTest {
protected:
    void SetUp() override {
        test::ControlTest::SetUp();
        // The configuration is shared by the whole program, so the current one is saved before it
        // is replaced, and TearDown() puts it back in the reverse order. A test can then install
        // its own edition without restoring anything.
        saved_ = ProductConfig::current();
        ProductConfig::install(ProductConfig::apps());
    }
    void TearDown() override {
        ProductConfig::install(saved_);
        test::ControlTest::TearDown();
    }

    // The view is handed the fixture's navigation, so the caller should let it go before the test
    // ends. Events are processed before it is returned, which gives the button and the link their
    // places for clicks at their centre.
    std::unique_ptr<WelcomeView> shown() {
        auto view = std::make_unique<WelcomeView>(
            navigation, LinkServices{opener, store, FeldrakeLinks::defaultGuideDomain()});
        view->resize(1000, 720);
        view->show();
        QApplication::processEvents();
        return view;
    }

    AppNavigation navigation;
    std::shared_ptr<test::RecordingKeyValueStore> store =
        std::make_shared<test::RecordingKeyValueStore>();
    std::shared_ptr<test::RecordingURLOpener> opener = std::make_shared<test::RecordingURLOpener>();
    ProductConfig saved_;
};

TEST_F(WelcomeViewTest, ShowsTheEditionsHeadlineExplainerAndButton) {
    auto view = shown();
    const auto config = ProductConfig::apps();
    EXPECT_EQ(view->scaffold()->titleLabel()->text(), "Quorvane with free apps");
    EXPECT_EQ(view->scaffold()->titleLabel()->font(), QRVNTheme::font(QRVNTheme::largeTitle));
    ASSERT_NE(view->scaffold()->explainerLabel(), nullptr);
    // Compared with the edition's own copy, while the title is spelled out above, so a change of
    // headline has to be made here as well.
    EXPECT_EQ(view->scaffold()->explainerLabel()->text().toStdString(),
              config.copy.welcomeExplainer);
    auto* button = view->findChild<CrayonButton*>("welcome-diagnose-button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->title(), "Get started");
    EXPECT_EQ(button->style(), CrayonButton::Style::primary);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(view->scaffold()->videoLink(), nullptr);
    EXPECT_EQ(view->scaffold()->bottomBarStrip(), nullptr);
}

TEST_F(WelcomeViewTest, AnEditionWithoutAHeadlineShowsItsName) {
    auto config = ProductConfig::apps();
    // Without a headline the title falls back to the display name, which is set to a text no other
    // field would give.
    config.copy.welcomeHeadline.reset();
    config.displayName = "Plain Name";
    ProductConfig::install(config);
    EXPECT_EQ(shown()->scaffold()->titleLabel()->text(), "Plain Name");
}

TEST_F(WelcomeViewTest, ClicksPushTheWorkflowScreenOnlyOnce) {
    auto view = shown();
    auto* button = view->diagnoseButton();
    int changes = 0;
    // Counts the signals as well, because the final path alone couldn't show that it had been set
    // to the same value more than once.
    QObject::connect(&navigation, &AppNavigation::pathChanged, [&] { ++changes; });

    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // A double click and one more click follow the first one while the workflow screen is already
    // on the path, and must add neither a second entry nor a signal.
    QTest::mouseDClick(button, Qt::LeftButton, {}, button->rect().center());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());

    EXPECT_EQ(navigation.path(), std::vector<Screen>{Screen::setupWorkflow});
    EXPECT_EQ(changes, 1);

    navigation.removeLast(); // back on the welcome screen: the button works again
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(navigation.path(), std::vector<Screen>{Screen::setupWorkflow});
}

TEST_F(WelcomeViewTest, TheArticleLinkOpensTheEditionsPageAndReportsTheWelcomeScreen) {
    // Recorded in the store that the view's link services also hold, before the view is built.
    ConsentFlags::recordConsent(*store);
    test::TelemetryRecorder recorder;
    auto view = shown();
    auto* article = view->scaffold()->articleLink();
    ASSERT_NE(article, nullptr);

    QTest::mouseClick(article->label(), Qt::LeftButton, {}, article->label()->rect().center());

    const std::string page = ProductConfig::apps().urls.welcome;
    EXPECT_EQ(opener->opened(), std::vector<std::string>{page});
    const auto data = recorder.only("fdk_link_opened");
    EXPECT_EQ(data.at("screen"), JSONValue::string("welcome"));
    EXPECT_EQ(data.at("link_role"), JSONValue::string("footer"));
    // The event carries just the path of the page's address, without the scheme and host, so the
    // expected value is cut from the full address in the same way.
    EXPECT_EQ(data.at("path"),
              JSONValue::string(QUrl(QString::fromStdString(page)).path().toStdString()));
}

TEST_F(WelcomeViewTest, Screenshots) {
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Set before the view is made, and a new view is made for each scheme, so nothing is
        // carried over from the other look.
        Appearance::shared().setScheme(scheme);
        auto view = shown();
        test::saveScreenshot(*view, scheme == ColorScheme::dark ? "welcome-dark" : "welcome-light");
        // The pixel at 2, 2 lies in the corner, away from text and buttons, so it must show the
        // bare paper colour of the scheme.
        EXPECT_TRUE(
            test::pixelIs(view->grab().toImage(), {2, 2}, QRVNTheme::paper.resolved(scheme)));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
