#include "views/ConsentView.h"

#include "fakes/RecordingKeyValueStore.h"
#include "fakes/RecordingURLOpener.h"
#include "fakes/TelemetryRecorder.h"
#include "model/ProductConfig.h"
#include "views/CrayonButton.h"
#include "views/FeldrakeLinks.h"
#include "views/FocusWalkSupport.h"
#include "views/ScreenTestSupport.h"
#include "views/ThemedText.h"

#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

ProductConfig editionWithConsentTexts(std::vector<std::string> what,
                                      std::vector<std::string> privacy) {
    ProductConfig config = ProductConfig::apps();
    config.consent.whatBullets = std::move(what);
    config.consent.privacyBullets = std::move(privacy);
    return config;
}

class ConsentViewTest : public test::ControlTest {
protected:
    std::shared_ptr<test::RecordingKeyValueStore> store =
        std::make_shared<test::RecordingKeyValueStore>();
    std::shared_ptr<test::RecordingURLOpener> opener = std::make_shared<test::RecordingURLOpener>();
    LinkServices services() const { return {opener, store, "guide.example"}; }

    // The texts of the ThemedText children of `widget`, in layout order.
    static std::vector<QString> texts(QWidget* widget) {
        std::vector<QString> out;
        for (auto* text : widget->findChildren<ThemedText*>())
            out.push_back(text->text());
        return out;
    }
};

TEST_F(ConsentViewTest, ContinueRecordsConsentThenReportsThenMovesOnOnce) {
    test::ScopedEdition edition(ProductConfig::apps());
    const std::string key = ProductConfig::current().userDefaultsPrefix + ".consented";
    ASSERT_TRUE(key.ends_with(".qrvn.apps.consented"));

    enum class Press { click, returnKey, keypadEnter };
    for (Press press : {Press::click, Press::returnKey, Press::keypadEnter}) {
        test::TelemetryRecorder telemetry;
        store = std::make_shared<test::RecordingKeyValueStore>();
        int continued = 0;
        bool flagSetFirst = false;
        ConsentView view(services(), [&] {
            ++continued;
            flagSetFirst = store->boolean(key);
        });
        view.resize(1000, 720);
        view.show();
        auto* button = view.findChild<CrayonButton*>("consent-continue");
        ASSERT_NE(button, nullptr);
        switch (press) {
        case Press::click:
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        case Press::returnKey:
            // With the focus on the button, which a default button would take itself.
            QTest::keyClick(button, Qt::Key_Return);
            break;
        case Press::keypadEnter:
            QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        }
        EXPECT_EQ(continued, 1) << int(press);
        EXPECT_TRUE(flagSetFirst) << "the flag is written before the host moves on";
        EXPECT_EQ(store->changes(),
                  (std::vector<test::RecordingKeyValueStore::Change>{{key, KeyValue(true)}}));
        const auto events = telemetry.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events.at(0).name, "consent_given");
        EXPECT_TRUE(events.at(0).data.empty());
    }
}

TEST_F(ConsentViewTest, ShowsTheHeadingTheSectionsAndThePrivacyLink) {
    test::ScopedEdition edition(editionWithConsentTexts({"Checks your Mac", "Installs apps"}, {}));
    const ProductConfig config = ProductConfig::current();
    ConsentView view(services(), {});
    auto* heading = view.findChild<ThemedText*>("consent-heading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), "Welcome");
    EXPECT_EQ(texts(view.findChild<QWidget*>("consent-what")),
              (std::vector<QString>{QString::fromStdString(config.consent.whatTitle), "•",
                                    "Checks your Mac", "•", "Installs apps"}));
    // An empty list leaves the title alone.
    EXPECT_EQ(texts(view.findChild<QWidget*>("consent-privacy")),
              (std::vector<QString>{QString::fromStdString(config.consent.privacyTitle)}));

    auto* link = view.findChild<FeldrakeLink*>("consent-privacy-link");
    ASSERT_NE(link, nullptr);
    const QUrl privacy(QString::fromStdString(config.urls.privacy));
    EXPECT_EQ(link->destination(), privacy);
    EXPECT_EQ(link->role(), FeldrakeLinks::Role::inScreen);
    auto* label = qobject_cast<ThemedText*>(link->label());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), privacy.host() + privacy.path());
    EXPECT_TRUE(label->text().endsWith("/quorvane/privacy")) << label->text().toStdString();
}

TEST_F(ConsentViewTest, ThePrivacyLinkReadsHostAndPathWithoutTheScheme) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://guide.example/quorvane/privacy", "guide.example/quorvane/privacy"},
        {"https://guide.example", "guide.example"},
        {"file:///quorvane/privacy", "/quorvane/privacy"},
        {"http://guide.example:8080/a/b?x=1", "guide.example/a/b"},
    };
    for (const auto& [url, shown] : cases)
        EXPECT_EQ(ConsentView::privacyLinkText(QUrl(url)), shown) << url;
}

TEST_F(ConsentViewTest, TabWalksFromThePrivacyLinkToContinueWithAVisibleRingAndReturnContinues) {
    int continued = 0;
    ConsentView view(services(), [&] { ++continued; });
    view.resize(1000, 720);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto* link = view.findChild<FeldrakeLink*>("consent-privacy-link");
    auto* button = view.findChild<CrayonButton*>("consent-continue");
    ASSERT_TRUE(link && button);

    button->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(button, Qt::Key_Backtab);
    ASSERT_TRUE(link->hasFocus()) << "the privacy link is a stop before Continue";
    EXPECT_TRUE(link->focusRingShown());
    QTest::keyClick(link, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus()) << "the next stop in reading order";
    EXPECT_TRUE(button->focusRingShown());

    QTest::keyClick(link, Qt::Key_Return); // the focused link leaves Return to the screen
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(opener->opened().empty());
}

// The root view gives the screen the focus; Tab then follows reading order, each stop with its
// ring, in both looks.
TEST_F(ConsentViewTest, TabStartsAtThePrivacyLinkThenContinueEachWithItsRing) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        ConsentView view(services(), {});
        view.resize(1000, 720);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.setFocus(Qt::OtherFocusReason);
        const auto stops = test::walkTabStops(view);
        EXPECT_EQ(test::stopNames(stops),
                  (std::vector<std::string>{"consent-privacy-link", "consent-continue"}));
        EXPECT_EQ(test::unseenStops(stops), std::vector<std::string>{});
    }
}

TEST_F(ConsentViewTest, ClickingThePrivacyLinkOpensIt) {
    test::ScopedEdition edition(ProductConfig::apps());
    ConsentView view(services(), {});
    view.resize(1000, 720);
    view.show();
    auto* link = view.findChild<FeldrakeLink*>("consent-privacy-link");
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    EXPECT_EQ(opener->opened(), std::vector<std::string>{ProductConfig::current().urls.privacy});
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
