/*
 * Checks links that report their opening to telemetry and hand the address to a URL opener, both
 * replaced by recording fakes. A report needs recorded consent and an address on the guide site,
 * while opening the page needs neither. The tests go from the role names and the reporting
 * function alone, through whole link widgets driven by mouse and keyboard, to the plain function
 * for links inside text. Consent lives in the fixture's key-value store and the services share
 * that store, so a change made by a test takes effect at the next activation.
 */
#include "views/FeldrakeLinks.h"

#include "fakes/RecordingKeyValueStore.h"
#include "fakes/RecordingURLOpener.h"
#include "fakes/TelemetryRecorder.h"
#include "model/ConsentFlags.h"
#include "model/ProductConfig.h"
#include "views/HelpLinkFocus.h"
#include "views/HelpLinkLabel.h"
#include "views/QRVNTheme.h"
#include "views/ThemedText.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::TelemetryRecorder;

class FeldrakeLinksTest : public ::testing::Test {
protected:
    // The current configuration is shared by the whole process. It is saved here and put back in
    // TearDown, so tests that run later do not inherit this edition.
    void SetUp() override {
        saved_ = ProductConfig::current();
        ProductConfig::install(ProductConfig::apps());
    }
    void TearDown() override { ProductConfig::install(saved_); }

    void consent() { ConsentFlags::recordConsent(*store); }
    // The services hold the same store and opener as the fixture, so a test can change consent or
    // read the opened addresses after a link was built. The last value is the guide host that
    // addresses are matched against.
    LinkServices services() const { return {opener, store, "guide.example"}; }

    std::shared_ptr<test::RecordingKeyValueStore> store =
        std::make_shared<test::RecordingKeyValueStore>();
    std::shared_ptr<test::RecordingURLOpener> opener = std::make_shared<test::RecordingURLOpener>();
    ProductConfig saved_;
};

TEST_F(FeldrakeLinksTest, RolesRoundTripThroughTheirRawValues) {
    const std::pair<FeldrakeLinks::Role, std::string> expected[] = {
        {FeldrakeLinks::Role::footer, "footer"},
        {FeldrakeLinks::Role::inScreen, "in_screen"},
        {FeldrakeLinks::Role::failure, "failure"},
    };
    // Comparing the sizes first makes a newly added role fail here until it gets a row, and keeps
    // the indexing below in range.
    ASSERT_EQ(FeldrakeLinks::allRoles.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(FeldrakeLinks::allRoles[i], expected[i].first);
        EXPECT_EQ(FeldrakeLinks::rawValue(expected[i].first), expected[i].second);
        EXPECT_EQ(FeldrakeLinks::roleFromRawValue(expected[i].second), expected[i].first);
    }
    // Near misses must give no role: an empty text, another letter case, the enumerator's spelling
    // in place of the raw value, and a trailing blank.
    for (const char* other : {"", "Footer", "inScreen", "in_screen "})
        EXPECT_EQ(FeldrakeLinks::roleFromRawValue(other), std::nullopt) << other;
}

TEST_F(FeldrakeLinksTest, OnlyGuideSiteAddressesAfterConsentAreReported) {
    struct Case {
        const char* url;
        bool consented;
        std::optional<std::string> path; // none: nothing is reported
    };
    // The host matches in any letter case, with a port, or as a subdomain behind a dot, so
    // docs.guide.example counts and notguide.example does not. The reported path drops the query
    // and the fragment, as in /a/b?q=1#top giving /a/b, and an address without a path is reported
    // as "/".
    const Case cases[] = {
        {"https://GUIDE.EXAMPLE/x", true, "/x"},
        {"https://docs.guide.example/a/b?q=1#top", true, "/a/b"},
        {"https://guide.example", true, "/"},
        {"http://guide.example:8080/p", true, "/p"},
        {"https://notguide.example/x", true, std::nullopt},
        {"https://guide.example.evil.test/x", true, std::nullopt},
        {"https://elsewhere.test/x", true, std::nullopt},
        {"mailto:help@guide.example", true, std::nullopt},
        {"https://guide.example/x", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        TelemetryRecorder recorder;
        // The store outlives the loop, so consent is set anew for each row. Otherwise the last row
        // would still have the consent of the rows before it.
        store->set(c.consented ? std::optional<KeyValue>(true) : std::nullopt,
                   ConsentFlags::consentedKey());
        FeldrakeLinks::open(QUrl(QString::fromUtf8(c.url)), FeldrakeLinks::Role::footer, "welcome",
                            *store, "guide.example");
        const auto events = recorder.events();
        if (!c.path) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, "fdk_link_opened");
        // The whole property set is compared, so an additional property such as the query would
        // fail the test.
        EXPECT_EQ(events[0].data, (JSONProperties{{"screen", JSONValue::string("welcome")},
                                                  {"link_role", JSONValue::string("footer")},
                                                  {"path", JSONValue::string(*c.path)}}));
    }
    EXPECT_TRUE(opener->requested().empty()) << "open only reports";
}

TEST_F(FeldrakeLinksTest, ALinkReportsWithItsScreenAndRoleThenOpens) {
    consent();
    TelemetryRecorder recorder;
    QWidget screen;
    // The name sits on the outer widget and the link on a nameless one inside it, so the link has
    // to look further up than its direct parent.
    setScreenID(&screen, "welcome");
    auto* inner = new QWidget(&screen);
    auto* link =
        new FeldrakeLink(QUrl("https://guide.example/x"), FeldrakeLinks::Role::inScreen,
                         new HelpLinkFocus(new HelpLinkLabel("book", "Read")), services(), inner);
    link->resize(link->sizeHint());
    screen.show();

    // The click lands on the label, not on the link widget around it, as a user's click would.
    QTest::mouseClick(link->label(), Qt::LeftButton, {}, link->label()->rect().center());

    EXPECT_EQ(opener->opened(), std::vector<std::string>{"https://guide.example/x"});
    const auto data = recorder.only("fdk_link_opened");
    EXPECT_EQ(data.at("screen"), JSONValue::string("welcome"));
    EXPECT_EQ(data.at("link_role"), JSONValue::string("in_screen"));
}

TEST_F(FeldrakeLinksTest, ALinkOutsideAnyScreenReportsUnknownAndOpensBeforeConsentToo) {
    TelemetryRecorder recorder;
    // Without a parent there is no screen to find, and the link falls back to the name "unknown".
    FeldrakeLink orphan(QUrl("https://guide.example/y"), FeldrakeLinks::Role::footer, new QWidget,
                        services());
    EXPECT_EQ(orphan.screenID(), "unknown");

    // The same link is activated before and after consent, which shows that consent is looked up
    // at each activation and not when the link is built.
    orphan.activate();
    EXPECT_TRUE(recorder.events().empty()) << "no consent, no report";
    consent();
    orphan.activate();
    EXPECT_EQ(recorder.only("fdk_link_opened").at("screen"), JSONValue::string("unknown"));
    EXPECT_EQ(opener->opened().size(), 2u) << "the page opens either way";
}

TEST_F(FeldrakeLinksTest, APlainLinkIsReachedByTabShowsItsRingAndOpensOnSpace) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* before = new QPushButton("Before");
        layout->addWidget(before);
        auto* link = new FeldrakeLink(
            QUrl("https://guide.example/privacy"), FeldrakeLinks::Role::inScreen,
            new ThemedText("guide.example/privacy", QRVNTheme::caption, QRVNTheme::blue),
            services());
        layout->addWidget(link);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        // Focus is placed on the button before the picture is taken, so `unfocused` is the link
        // without its ring and can be compared after Tab.
        before->setFocus(Qt::OtherFocusReason);
        const QImage unfocused = link->grab().toImage();

        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(link->hasFocus()) << "Tab reaches the link";
        EXPECT_TRUE(link->focusRingShown());
        EXPECT_NE(link->grab().toImage(), unfocused) << "the ring is drawn";
        // The ring needs two pixels around the label. If the link were no larger than its label,
        // the ring would be cut off at the widget's edge.
        const QRect label = link->label()->geometry();
        EXPECT_TRUE(link->rect().contains(label.adjusted(-2, -2, 2, 2))) << "room for the ring";

        // The opener is shared by both rounds of the loop, so the count before the keys is the
        // baseline rather than zero.
        const auto opened = opener->opened().size();
        QTest::keyClick(link, Qt::Key_Return);
        EXPECT_EQ(opener->opened().size(), opened) << "Return is the screen's default action";
        QTest::keyClick(link, Qt::Key_Space);
        EXPECT_EQ(opener->opened().size(), opened + 1);
    }
    // The appearance is shared by the process, so the light look is restored for the tests that
    // follow.
    Appearance::shared().setScheme(ColorScheme::light);
}

TEST_F(FeldrakeLinksTest, TextLinksOpenOnlyWebAddresses) {
    // An address off the guide site still opens here, since the limit is the kind of address and
    // not the host. A file address, a settings address and a bare path are refused before the
    // opener is asked, as its request list shows.
    EXPECT_TRUE(openWebLink(QUrl("https://elsewhere.test/"), services()));
    EXPECT_FALSE(openWebLink(QUrl("file:///etc/passwd"), services()));
    EXPECT_FALSE(openWebLink(QUrl("x-apple.systempreferences:com.apple"), services()));
    EXPECT_FALSE(openWebLink(QUrl("/Applications/Calculator.app"), services()));
    EXPECT_EQ(opener->requested(), std::vector<std::string>{"https://elsewhere.test/"});
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
