#include "AutomationServer.h"
#include "MainWindow.h"
#include "RootView.h"

#include "composition/CompositionRoot.h"
#include "model/ProductConfig.h"
#include "views/ClickShield.h"
#include "views/CrayonButton.h"
#include "views/ScreenScaffold.h"
#include "views/StatusRow.h"
#include "views/ThemedText.h"
#include "views/WelcomeView.h"

#include "views/ControlTestSupport.h"
#include "views/RootTestSupport.h"
#include "views/ScreenTestSupport.h"
#include "views/FocusWalkSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(RootScreenChoice, ConsentFirstThenThePaperThenTheStopScreensThenWelcome) {
    struct Case {
        bool consented;
        std::optional<Architecture> architecture;
        int major;
        RootScreen expected;
    } cases[] = {
        {false, Architecture::intel, 14, RootScreen::consent},
        {false, Architecture::appleSilicon, 26, RootScreen::consent},
        {false, std::nullopt, 26, RootScreen::consent},
        {true, std::nullopt, 26, RootScreen::paper}, // still probing
        {true, std::nullopt, 14, RootScreen::paper},
        {true, Architecture::intel, 26, RootScreen::appleSiliconRequired},
        {true, Architecture::intel, 14, RootScreen::appleSiliconRequired},
        {true, Architecture::appleSilicon, 14, RootScreen::macOSUpgradeRequired},
        {true, Architecture::unknown, 14, RootScreen::macOSUpgradeRequired},
        {true, Architecture::appleSilicon, 15, RootScreen::welcome},
        {true, Architecture::unknown, 26, RootScreen::welcome},
        {true, Architecture::appleSilicon, 0, RootScreen::welcome}, // no version known
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseRootScreen(c.consented, c.architecture, c.major), c.expected)
            << c.consented << " " << (c.architecture ? int(*c.architecture) : -1) << " " << c.major;
}

class ApplicationWindowTest : public test::ControlTest {
protected:
    void SetUp() override { composeApplication(); }
    // The edition in force before the application was composed, put back after the test, so
    // that the tests run after it in the same program see the same edition as before.
    test::ScopedEdition edition_{ProductConfig::current()};

    std::string consentKey() const { return mac_.consentKey(); }

    // A window over the harness's settings on a Mac of these facts, shown, its probes answered,
    // with its automation channel.
    void open(test::MacFacts facts) {
        root_ = new RootView(mac_.environment(facts));
        window_ = std::make_unique<MainWindow>(root_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 5000));
        mac_.settle();
        automation_ = std::make_unique<AutomationServer>(*window_);
    }

    std::string ask(const std::string& line) { return automation_->answer(line); }

    test::RootHarness mac_;
    std::shared_ptr<test::RecordingKeyValueStore> store_ = mac_.store;
    RootView* root_ = nullptr;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<AutomationServer> automation_;
    int& quits_ = mac_.quits;
};

TEST_F(ApplicationWindowTest, ConsentRecordsTheFlagThenWelcomePushesTheWorkflowOnce) {
    open({Architecture::appleSilicon, 26});
    EXPECT_EQ(ask("current-screen"), "ok consent");
    EXPECT_EQ(ask("visible welcome-diagnose-button"), "ok false");
    // Under a raised click shield a button answers as a disabled one does: the driver asks again.
    auto* consentBody = window_->findChild<QWidget*>("consent-continue")->parentWidget();
    ClickShield::of(consentBody).setRaised(true);
    EXPECT_EQ(ask("click consent-continue"), "error consent-continue is disabled");
    ClickShield::of(consentBody).setRaised(false);
    EXPECT_EQ(ask("click consent-continue"), "ok");
    mac_.settle();
    EXPECT_TRUE(store_->boolean(consentKey()));
    EXPECT_EQ(ask("current-screen"), "ok welcome");
    auto* welcome = qobject_cast<WelcomeView*>(root_->currentScreen());
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->scaffold()->titleLabel()->text(), "Quorvane with free apps");
    ASSERT_NE(welcome->scaffold()->explainerLabel(), nullptr);
    EXPECT_EQ(window_->findChild<CrayonButton*>("welcome-diagnose-button")->title(), "Get started");

    // Two clicks before the screen changes (a double click) open one workflow screen.
    auto* button = window_->findChild<QAbstractButton*>("welcome-diagnose-button");
    ASSERT_NE(button, nullptr);
    button->click();
    button->click();
    EXPECT_EQ(ask("click welcome-diagnose-button"),
              "error no visible object named welcome-diagnose-button");
    EXPECT_EQ(root_->navigation().path(), std::vector<Screen>{Screen::setupWorkflow});
    // The workflow screen starts its run: the first question.
    EXPECT_EQ(ask("current-screen"), "ok question-experience");
    EXPECT_EQ(ask("visible experience-skip"), "ok true");
}

TEST_F(ApplicationWindowTest, ReturnContinuesFromConsentAndAConsentedUserSkipsIt) {
    open({Architecture::appleSilicon, 15});
    EXPECT_EQ(ask("key Return"), "ok");
    mac_.settle();
    EXPECT_EQ(ask("current-screen"), "ok welcome");
    EXPECT_EQ(store_->changes().size(), 1u);

    window_.reset();
    open({Architecture::appleSilicon, 15}); // the next launch, over the same settings
    EXPECT_EQ(ask("current-screen"), "ok welcome");
}

// In the application's window, as in the view alone, the first Tab goes to the screen's first
// control with its ring: none holds the focus unseen when the window becomes active.
TEST_F(ApplicationWindowTest, TheFirstTabGoesToTheFirstControlWithItsRing) {
    const struct {
        bool consented;
        const char* first;
    } cases[] = {{false, "consent-privacy-link"}, {true, "welcome-diagnose-button"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        if (c.consented)
            mac_.consent();
        open({Architecture::appleSilicon, 26});
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        const auto stops = test::walkTabStops(*window_);
        ASSERT_EQ(stops.size(), 2u) << ::testing::PrintToString(test::stopNames(stops));
        EXPECT_EQ(stops.front().name(), c.first);
        EXPECT_EQ(test::unseenStops(stops), std::vector<std::string>{});
        window_.reset();
    }
}

TEST_F(ApplicationWindowTest, StopScreensQuitThroughTheHook) {
    struct Case {
        test::MacFacts facts;
        const char* screen;
        const char* quit;
    } cases[] = {
        {{Architecture::intel, 15}, "ok apple-silicon-required", "click apple-silicon-quit"},
        {{Architecture::appleSilicon, 14}, "ok macos-upgrade-required", "click macos-upgrade-quit"},
    };
    store_->seed(consentKey(), true);
    for (const auto& c : cases) {
        quits_ = 0;
        open(c.facts);
        EXPECT_EQ(ask("current-screen"), c.screen);
        EXPECT_EQ(ask(c.quit), "ok");
        EXPECT_EQ(quits_, 1) << c.screen;
        window_.reset();
    }
}

TEST_F(ApplicationWindowTest, WindowStartsAtItsSizeAndIsNeverSmallerThanItsContent) {
    open({Architecture::appleSilicon, 26});
    EXPECT_EQ(window_->size(), QSize(1000, 720));
    const QSize content = root_->minimumSizeHint();
    EXPECT_GE(window_->minimumSize().width(), content.width());
    EXPECT_GE(window_->minimumSize().height(), content.height());
    window_->resize(10, 10);
    EXPECT_GE(window_->width(), content.width());
    EXPECT_GE(window_->height(), content.height());
}

TEST_F(ApplicationWindowTest, ScreenshotsArePaintedInTheAppearancesPaper) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    open({Architecture::appleSilicon, 26});
    for (const auto& [scheme, paper] : {std::pair{ColorScheme::light, QColor(0xFF, 0xFA, 0xF1)},
                                        std::pair{ColorScheme::dark, QColor(0x1F, 0x1B, 0x16)}}) {
        Appearance::shared().setScheme(scheme);
        const std::string path =
            folder.filePath(scheme == ColorScheme::dark ? "d.png" : "l.png").toStdString();
        EXPECT_EQ(ask("screenshot " + path), "ok " + path);
        const QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixelColor(0, 0).rgb(), paper.rgb());
    }
    EXPECT_EQ(ask("screenshot /nonexistent-folder/x.png"),
              "error cannot write /nonexistent-folder/x.png");
}

TEST_F(ApplicationWindowTest, ChannelLabelsAreWhatTheScreenShowsAndNeverAMaskedFieldsText) {
    open({Architecture::appleSilicon, 26});
    const auto place = [this](QWidget* widget, const char* name) {
        widget->setParent(root_);
        widget->setObjectName(QString::fromLatin1(name));
        widget->show();
    };
    auto* key = new QLineEdit(QStringLiteral("xoxb-secret-key"));
    key->setEchoMode(QLineEdit::Password);
    place(key, "key-field");
    place(new QLineEdit(QStringLiteral("Dana Developer")), "name-field");
    place(new QLabel(QStringLiteral("Your Mac")), "plain-label");
    place(new ThemedText(QStringLiteral("Install ripgrep"), QRVNTheme::title, QRVNTheme::ink),
          "themed-text");
    place(new StatusRow(StatusTile::State::ready, QStringLiteral("ripgrep"), std::nullopt),
          "status-row");
    place(new QWidget, "blank-box");

    const struct {
        const char* line;
        std::string answer;
    } cases[] = {
        {"label key-field", "ok " + key->displayText().toStdString()},
        {"label name-field", "ok Dana Developer"},
        {"label plain-label", "ok Your Mac"},
        {"label themed-text", "ok Install ripgrep"},
        {"label status-row", "ok Ready: ripgrep"},
        {"label blank-box", "error blank-box shows no text"},
        {"label consent-heading", "ok Welcome"}, // drawn by the widget itself
        {"label consent-continue", "ok Continue"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(c.line), c.answer) << c.line;
    EXPECT_EQ(ask("label key-field").find("secret"), std::string::npos);
    EXPECT_EQ(key->displayText().size(), key->text().size()) << "one mask character a letter";
}

TEST_F(ApplicationWindowTest, ChannelAnswersBadLinesWithErrorsAndDoesNothing) {
    open({Architecture::appleSilicon, 26});
    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"touch /tmp/x", "error unknown command"},
        {"click", "error click needs an object name"},
        {"click no-such-thing", "error no visible object named no-such-thing"},
        {"key F13", "error unknown key F13"},
        {"visible no-such-thing", "ok false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(c.line), c.answer) << c.line;
    EXPECT_EQ(ask("current-screen"), "ok consent");
    EXPECT_TRUE(store_->changes().empty());
}

TEST_F(ApplicationWindowTest, LinkActivatesOnlyALinkTheLabelHolds) {
    open({Architecture::appleSilicon, 26});
    // A box on the screen with a rich-text label of two links and a plain one showing an address.
    auto* box = new QWidget(root_->currentScreen());
    box->setObjectName("link-box");
    auto* links = new QLabel("Open <a href=\"qrvn-open-app://app?bundle=A%20B.app\">A B</a> or "
                             "<a href=\"https://example.test/x?y=1&amp;z=2\">the page</a>.",
                             box);
    links->setTextFormat(Qt::RichText);
    links->setObjectName("links");
    auto* plain = new QLabel("https://example.test/plain", box);
    plain->setTextFormat(Qt::PlainText);
    plain->setObjectName("plain");
    plain->move(0, 40);
    box->show();
    std::vector<QString> activated;
    for (QLabel* label : {links, plain})
        QObject::connect(label, &QLabel::linkActivated,
                         [&activated](const QString& href) { activated.push_back(href); });

    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"link link-box qrvn-open-app://app?bundle=A%20B.app", "ok"},
        {"link links https://example.test/x?y=1&z=2", "ok"},
        {"link links qrvn-open-app://app?bundle=C.app",
         "error links holds no link qrvn-open-app://app?bundle=C.app"},
        {"link plain https://example.test/plain",
         "error plain holds no link https://example.test/plain"},
        {"link no-such-thing https://example.test/", "error no visible object named no-such-thing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(c.line), c.answer) << c.line;
    EXPECT_EQ(activated, (std::vector<QString>{"qrvn-open-app://app?bundle=A%20B.app",
                                               "https://example.test/x?y=1&z=2"}));

    // A hidden label's links are out of reach.
    links->hide();
    EXPECT_EQ(ask("link link-box qrvn-open-app://app?bundle=A%20B.app"),
              "error link-box holds no link qrvn-open-app://app?bundle=A%20B.app");
    EXPECT_EQ(activated.size(), 2u);
}

} // namespace QRVN_UNITY_ID

} // namespace qrvn
