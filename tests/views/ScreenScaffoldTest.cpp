/*
 * Builds ScreenScaffold pages from different options and checks their geometry, links, text
 * handling and colours. Tests go through the fixture's shown(), which wraps a content widget in a
 * scaffold, gives it a screen ID, shows it and processes events, so that measurements are taken on
 * a laid-out page. The links work against the fixture's recording opener and store, where a test
 * reads the opened addresses and records consent. The product config and the appearance are shared
 * state: the fixture swaps the config around each test, and tests that depend on colours set the
 * scheme before they build a page.
 */
#include "views/ScreenScaffold.h"

#include "fakes/RecordingKeyValueStore.h"
#include "fakes/RecordingURLOpener.h"
#include "fakes/TelemetryRecorder.h"
#include "model/ConsentFlags.h"
#include "model/ProductConfig.h"
#include "views/BalancedLabel.h"
#include "views/ControlTestSupport.h"
#include "views/CrayonButton.h"
#include "views/HelpLinkFocus.h"
#include "views/ScreenshotSupport.h"
#include "views/ThemedText.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

// The scaffold's options are written with designated initializers, the members left out taking
// their defaults; g++ would warn of each one left out (in this file only).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::TelemetryRecorder;

// Runs each test under the apps product and puts the earlier config back afterwards, so that tests
// elsewhere in the same process don't inherit it.
class ScreenScaffoldTest : public test::ControlTest {
protected:
    void SetUp() override {
        test::ControlTest::SetUp();
        // Must be read before the install below, which replaces the current config.
        saved_ = ProductConfig::current();
        ProductConfig::install(ProductConfig::apps());
    }
    void TearDown() override {
        // Undoes SetUp() in reverse: the config goes back first, then the base class cleans up.
        ProductConfig::install(saved_);
        test::ControlTest::TearDown();
    }

    // Gives each scaffold the same opener and store, so whatever a link does shows up in the
    // fixture's members.
    LinkServices links() const { return {opener, store, "guide.example"}; }

    // A scaffold shown at `size`, laid out.
    std::unique_ptr<ScreenScaffold> shown(ScreenScaffold::Options options, QSize size = {1000, 720},
                                          QWidget* content = nullptr) {
        if (!content)
            content = new QWidget;
        content->setObjectName("test-content");
        // A bare QWidget has no size hint and could collapse to nothing, so it gets a height to
        // measure. This overwrites a minimum height the caller set earlier; a test that wants
        // taller content sets it after shown() returns.
        content->setMinimumHeight(40);
        auto scaffold = std::make_unique<ScreenScaffold>(std::move(options), content, links());
        // The video link's telemetry reports this ID as its screen.
        setScreenID(scaffold.get(), "welcome");
        scaffold->resize(size);
        scaffold->show();
        // Layout requests are posted events, so they have to be processed before positions can be
        // measured.
        QApplication::processEvents();
        return scaffold;
    }

    // The title, the content and the bar sit at different depths, and geometry() is relative to
    // each one's own parent. Mapping them all to the scaffold makes their edges comparable.
    static QRect inScaffold(const ScreenScaffold& scaffold, const QWidget* widget) {
        return QRect(widget->mapTo(&scaffold, QPoint(0, 0)), widget->size());
    }

    std::shared_ptr<test::RecordingKeyValueStore> store =
        std::make_shared<test::RecordingKeyValueStore>();
    std::shared_ptr<test::RecordingURLOpener> opener = std::make_shared<test::RecordingURLOpener>();
    ProductConfig saved_;
};

TEST_F(ScreenScaffoldTest, TheMarginWidensAtNineHundredFortyPoints) {
    // The switch includes 940 itself, and 939.9 shows that the width isn't rounded up to it. A
    // width of zero still gets the narrow margin.
    const std::pair<double, int> cases[] = {{0, 26}, {939.9, 26}, {940, 48}, {1600, 48}};
    for (const auto& [width, margin] : cases)
        EXPECT_EQ(ScreenScaffold::pageMargin(width), margin) << width;
}

TEST_F(ScreenScaffoldTest, TheColumnSitsAtTheMarginsAndIsAtMostSixHundredSixtyWide) {
    for (const auto& [size, margin] :
         {std::pair{QSize(1000, 720), 48}, std::pair{QSize(800, 720), 26}}) {
        auto scaffold = shown({.title = "Title", .explainer = "Words"}, size);
        const QRect title = inScaffold(*scaffold, scaffold->titleLabel());
        EXPECT_EQ(title.left(), margin) << size.width();
        // The title is the first item in the column, so its top-left corner gives both the side
        // margin and the space above the column.
        EXPECT_EQ(title.top(), ScreenScaffold::kTopSpace);
        EXPECT_LE(scaffold->column()->width(), ScreenScaffold::kColumnWidth);
        // The space between the margins is 1000 - 96 = 904 in the first case and 800 - 52 = 748 in
        // the second. The column takes that space, but never more than kColumnWidth.
        const int narrowColumn = size.width() - 2 * margin;
        EXPECT_EQ(scaffold->column()->width(),
                  std::min(ScreenScaffold::kColumnWidth, narrowColumn));
    }
}

TEST_F(ScreenScaffoldTest, ItemsAreTwentyApartAndAnEmptyExplainerLeavesNoGap) {
    // The explainer is long enough to wrap because a wrapped label's height depends on its width.
    // A height worked out for another width would leave slack and spoil the gaps measured below.
    auto with = shown({.title = "Title",
                       .explainer = "Some *words* that run over more than one line of the "
                                    "column, so that the explainer wraps onto a second line "
                                    "and its height depends on the width it is given."});
    ASSERT_NE(with->explainerLabel(), nullptr);
    for (QLabel* label : {with->titleLabel(), with->explainerLabel()})
        EXPECT_EQ(label->height(), label->heightForWidth(label->width()))
            << "a text is as tall as its lines at its width, leaving no slack below it";
    const QRect title = inScaffold(*with, with->titleLabel());
    const QRect explainer = inScaffold(*with, with->explainerLabel());
    const QRect content = inScaffold(*with, with->content());
    // QRect::bottom() is the last row inside the rectangle, hence the extra one: a bottom of 99
    // and a next top of 120 leave 20 free rows.
    EXPECT_EQ(explainer.top() - title.bottom() - 1, 20);
    EXPECT_EQ(content.top() - explainer.bottom() - 1, 20);

    auto without = shown({.title = "Title"});
    // No label is made at all. An empty one would still be an item in the column and could bring a
    // second gap with it.
    EXPECT_EQ(without->explainerLabel(), nullptr);
    // Counts the labels as well, so an unnamed or hidden leftover would be noticed.
    EXPECT_EQ(without->findChildren<QLabel*>().size(), 1);
    const QRect bareTitle = inScaffold(*without, without->titleLabel());
    EXPECT_EQ(inScaffold(*without, without->content()).top() - bareTitle.bottom() - 1, 20);
}

TEST_F(ScreenScaffoldTest, AShortPageKeepsItsContentAtTheTopAndFillsTheVisibleHeight) {
    auto scaffold = shown({.title = "Title"});
    // The widget around the column is at least as tall as the viewport, while the content stays
    // near the top: the spare height goes below the content, not above it or between the items.
    EXPECT_GE(scaffold->column()->parentWidget()->height(),
              scaffold->scrollArea()->viewport()->height());
    EXPECT_LT(inScaffold(*scaffold, scaffold->content()).top(), 200);
}

TEST_F(ScreenScaffoldTest, TitleSizesAndSelectableTexts) {
    auto large = shown({.title = "Big", .largeTitle = true, .explainer = "E"});
    auto regular = shown({.title = "Small", .largeTitle = false});
    EXPECT_EQ(large->titleLabel()->font(), QRVNTheme::font(QRVNTheme::largeTitle));
    EXPECT_EQ(regular->titleLabel()->font(), QRVNTheme::font(QRVNTheme::screenTitle));
    EXPECT_EQ(large->explainerLabel()->font(), QRVNTheme::font(QRVNTheme::body));
    // Only the large page was given an explainer, so both labels are taken from it.
    for (QLabel* label : {large->titleLabel(), large->explainerLabel()}) {
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_TRUE(label->wordWrap());
    }
    // With plain text, characters that look like markup show as typed, unlike in the explainer,
    // where they are turned into formatting and links.
    EXPECT_EQ(regular->titleLabel()->textFormat(), Qt::PlainText) << "the title is verbatim";
}

TEST_F(ScreenScaffoldTest, ABottomBarReplacesTheFooter) {
    auto* bar = new CrayonButton("Quit", CrayonButton::Style::secondary,
                                 CrayonButton::Size::regular, true, std::nullopt, {});
    // Both links are asked for as well, so the missing footer is down to the bar and not to a lack
    // of links.
    auto scaffold = shown({.title = "T",
                           .showsArticleLink = true,
                           .videoURL = QUrl("https://video.example/v"),
                           .bottomBar = bar});
    EXPECT_EQ(scaffold->footer(), nullptr);
    EXPECT_EQ(scaffold->findChild<HelpLinkFocus*>(), nullptr);
    ASSERT_NE(scaffold->bottomBarStrip(), nullptr);
    EXPECT_TRUE(bar->isVisible());
    const QRect strip = inScaffold(*scaffold, scaffold->bottomBarStrip());
    // Rows count from 0, so the strip's last row is the height less one.
    EXPECT_EQ(strip.bottom(), scaffold->height() - 1) << "the bar stays at the bottom";
    // The bar keeps to the page margin, which is 48 at the default width of 1000.
    EXPECT_EQ(inScaffold(*scaffold, bar).left(), 48);
}

TEST_F(ScreenScaffoldTest, TheFooterHoldsTheLinksAskedFor) {
    struct Case {
        bool video;
        bool article;
        std::optional<QUrl> articleURL;
    };
    // All four combinations of the two links. The article appears once with its own address and
    // once without, to reach the fallback.
    const Case cases[] = {
        {true, true, QUrl("https://guide.example/a")},
        {true, false, std::nullopt},
        {false, true, std::nullopt},
        {false, false, std::nullopt},
    };
    const QUrl troubleshooting(QString::fromStdString(ProductConfig::apps().urls.troubleshooting));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "video " << c.video << " article " << c.article);
        ScreenScaffold::Options options{
            .title = "T", .articleURL = c.articleURL, .showsArticleLink = c.article};
        if (c.video)
            options.videoURL = QUrl("https://video.example/v");
        auto scaffold = shown(options);
        // With neither link there is no footer widget at all, not an empty one.
        EXPECT_EQ(scaffold->footer() != nullptr, c.video || c.article);
        EXPECT_EQ(scaffold->findChild<HelpLinkFocus*>("help-video-link") != nullptr, c.video);
        EXPECT_EQ(scaffold->articleLink() != nullptr, c.article);
        if (c.article) {
            // Without an address of its own, the article link leads to the current product's
            // troubleshooting page.
            EXPECT_EQ(scaffold->articleLink()->destination(),
                      c.articleURL.value_or(troubleshooting));
        }
        if (c.video && c.article) {
            EXPECT_LT(scaffold->videoLink()->x(), scaffold->articleLink()->x()) << "video first";
        }
    }
}

TEST_F(ScreenScaffoldTest, TheVideoLinkOpensAlwaysAndReportsOnlyAfterConsent) {
    TelemetryRecorder recorder;
    auto scaffold = shown({.title = "T", .videoURL = QUrl("https://video.example/watch?v=1")});
    auto* video = scaffold->videoLink();
    ASSERT_NE(video, nullptr);

    // The first click comes before consent: it opens the address but sends nothing.
    QTest::mouseClick(video, Qt::LeftButton, {}, video->rect().center());
    EXPECT_TRUE(recorder.events().empty());
    // The scaffold isn't rebuilt after this, so consent has to be looked up at the time of the
    // click and not when the page is made.
    ConsentFlags::recordConsent(*store);
    QTest::mouseClick(video, Qt::LeftButton, {}, video->rect().center());

    // Two clicks give two openings but a single event, which carries the full address including
    // its query.
    EXPECT_EQ(opener->opened(), std::vector<std::string>(2, "https://video.example/watch?v=1"));
    EXPECT_EQ(recorder.only("video_link_opened"),
              (JSONProperties{{"screen", JSONValue::string("welcome")},
                              {"video", JSONValue::string("https://video.example/watch?v=1")}}));
}

TEST_F(ScreenScaffoldTest, ExplainerLinksOpenOnlyWebAddresses) {
    auto scaffold = shown({.title = "T", .explainer = "[guide](https://guide.example/g)"});
    // The signal is emitted by hand so that an address the explainer's text doesn't contain can be
    // tried as well.
    emit scaffold->explainerLabel()->linkActivated("file:///etc/passwd");
    emit scaffold->explainerLabel()->linkActivated("https://guide.example/g");
    EXPECT_EQ(opener->opened(), std::vector<std::string>{"https://guide.example/g"});
    EXPECT_EQ(opener->requested().size(), 1u) << "other schemes never reach the opener";
}

TEST_F(ScreenScaffoldTest, APageTallerThanTheWindowScrollsWithABarInTheAppearancesColours) {
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        // Made here rather than by shown(), so that the test keeps a pointer and can make it grow
        // afterwards.
        auto* content = new QWidget;
        auto scaffold = shown({.title = "A long page"}, {800, 600}, content);
        // Set only now because shown() sets the minimum height to 40. At 2400 the content is four
        // times the window's height, so the page must scroll.
        content->setMinimumHeight(2400);
        // Each layout passes the new height one level up, in an event of its own.
        for (int level = 0; level < 5; ++level)
            QApplication::processEvents();
        auto* scroll = scaffold->findChild<QScrollArea*>("screen-scroll");
        ASSERT_NE(scroll, nullptr);
        QScrollBar* bar = scroll->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        ASSERT_GT(bar->maximum(), 0);
        const QImage image = scaffold->grab().toImage();
        const QColor paper = QRVNTheme::paper.resolved(scheme);
        // At the top of the page the thumb is at the top of the track: the track's lower end
        // shows the page's paper, the thumb stands out from it.
        const QPoint track =
            bar->mapTo(scaffold.get(), QPoint(bar->width() / 2, bar->height() - 4));
        // A few points above the track's lower end, well away from a thumb that sits at the top.
        EXPECT_PIXEL(image, track, paper);
        const QColor thumb =
            image.pixelColor(bar->mapTo(scaffold.get(), QPoint(bar->width() / 2, 12)));
        // Lightness runs from 0 to 255. The absolute difference lets one check serve both schemes,
        // whether the thumb is darker or lighter than the paper.
        EXPECT_GT(std::abs(thumb.lightness() - paper.lightness()), 30);
    }
}

TEST_F(ScreenScaffoldTest, Screenshots) {
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setScheme(scheme);
        // Made anew for each scheme, because a bar belongs to the scaffold it is given to and goes
        // away with it.
        auto* bar = new CrayonButton("Continue", CrayonButton::Style::primary,
                                     CrayonButton::Size::regular, true, std::nullopt, {});
        const QString look = scheme == ColorScheme::dark ? "dark" : "light";
        auto footer = shown({.title = "A page title",
                             .explainer = "An explainer with **bold** words and a "
                                          "[link](https://guide.example/x).",
                             .showsArticleLink = true,
                             .videoURL = QUrl("https://video.example/v")});
        test::saveScreenshot(*footer, "scaffold-footer-" + look);
        auto barred =
            shown({.title = "A page with a bar", .largeTitle = true, .bottomBar = bar}, {800, 600});
        const QImage image = barred->grab().toImage();
        test::saveScreenshot(*barred, "scaffold-bar-" + look);
        // The corner lies inside the page margin, so nothing but paper should be drawn there.
        EXPECT_TRUE(test::pixelIs(image, {2, 2}, QRVNTheme::paper.resolved(scheme)));
    }
}

TEST_F(ScreenScaffoldTest, ContentTextIsSelectableAndControlsKeepTheirClicks) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* words =
        new ThemedText("Homebrew is installed and ready.", QRVNTheme::body, QRVNTheme::ink);
    words->setObjectName("content-words");
    layout->addWidget(words);
    int clicks = 0;
    auto* button =
        new CrayonButton("Continue", CrayonButton::Style::primary, CrayonButton::Size::regular,
                         true, std::nullopt, [&clicks] { ++clicks; });
    layout->addWidget(button);
    ScreenScaffold::Options options;
    options.title = "Homebrew";
    auto scaffold = shown(std::move(options), {1000, 720}, content);

    ASSERT_TRUE(words->isSelectable());
    const int middle = words->height() / 2;
    // Drags from the first column to the last at mid-height, so the selection should take in the
    // whole line.
    QTest::mousePress(words, Qt::LeftButton, {}, QPoint(1, middle));
    // The event has no button of its own but names the left one as held, which is what makes a
    // move a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(words->width() - 1, middle),
                     words->mapToGlobal(QPointF(words->width() - 1, middle)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(words, &move);
    QTest::mouseRelease(words, Qt::LeftButton, {}, QPoint(words->width() - 1, middle));
    EXPECT_EQ(words->selectedText(), "Homebrew is installed and ready.");
    // Qt maps ControlModifier to the Command key on macOS, so this is the usual copy shortcut
    // there too.
    QTest::keyClick(words, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Homebrew is installed and ready.");

    // The button's caption is a ThemedText as well. If it were selectable, it would take the mouse
    // press for itself and the button could miss the click.
    for (auto* text : button->findChildren<ThemedText*>())
        EXPECT_FALSE(text->isSelectable());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScreenScaffoldTest, AWrappedTitleIsBalancedSoNoLineHoldsOneWord) {
    const QString titles[] = {"This app needs macOS 15 Sequoia or later",
                              "Your Command Line Tools need reinstalling"};
    for (const QString& title : titles) {
        // Steps of 23 give 26 widths, from 420 to 995, so the titles wrap at many different
        // places.
        for (int width = 420; width <= 1000; width += 23) {
            SCOPED_TRACE(title.toStdString() + " at " + std::to_string(width));
            ScreenScaffold::Options options;
            options.title = title;
            options.largeTitle = true;
            auto scaffold = shown(std::move(options), {width, 720});
            QLabel* label = scaffold->titleLabel();
            const QFont font = label->font();
            // The title is wrapped inside the label's contents rectangle, which may be narrower
            // than the label. Narrowing evens out the lines but mustn't add one, so the line
            // counts at both widths have to agree.
            const int full = wrappedLineCount(title, font, label->width());
            const int used = label->contentsRect().width();
            EXPECT_EQ(wrappedLineCount(title, font, used), full) << "no extra line";
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            // A title on one line has nothing to balance, and its last line could rightly be a
            // single word.
            if (full < 2)
                continue;
            // The last line holds more than one word.
            QTextLayout layout(title, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine last;
            // Wraps the title again at the width in use, as the label doesn't expose its lines.
            // createLine() returns an invalid line once the text is used up, so the last valid one
            // is kept aside.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(used);
                last = line;
            }
            layout.endLayout();
            // A wrapped line can keep the space at its end. Trimming removes it, so a space that
            // remains stands between two words.
            const QString tail = title.mid(last.textStart(), last.textLength()).trimmed();
            EXPECT_TRUE(tail.contains(' ')) << tail.toStdString();
        }
    }
}

TEST_F(ScreenScaffoldTest, TabSkipsAnExplainerWithoutLinks) {
    ScreenScaffold::Options plain;
    plain.title = "Welcome";
    // The bold word shows that formatting alone doesn't make the explainer a Tab stop; it takes a
    // link.
    plain.explainer = "We check your Mac **first**.";
    auto scaffold = shown(std::move(plain));
    // Only the Tab bit is tested, which leaves the label free to take focus in other ways, such as
    // by a click.
    EXPECT_EQ(scaffold->explainerLabel()->focusPolicy() & Qt::TabFocus, 0);

    ScreenScaffold::Options linked;
    linked.title = "Welcome";
    linked.explainer = "Read [the guide](https://guide.example/start).";
    auto withLink = shown(std::move(linked));
    EXPECT_NE(withLink->explainerLabel()->focusPolicy() & Qt::TabFocus, 0);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
