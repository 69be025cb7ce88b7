/*
 * Draws a gallery of controls in one window, grabs it as an image in light and then in dark, and
 * compares single pixels with colours blended from the theme's tokens. Each sampled point is
 * worked out from a control's rectangle mapped into the gallery, so a failure points at a fill, an
 * outline or a shadow edge. A paint-counting event filter watches the controls while the
 * appearance switches. The appearance is shared by the whole process, and the fixture's base class
 * sets it back to light after each test. Within a pass the order counts: set the scheme, let the
 * repaints run, then grab.
 */
#include "views/ControlGallery.h"

#include "views/CheckRow.h"
#include "views/CrayonButton.h"
#include "views/GroupCard.h"
#include "views/HelpLinkLabel.h"
#include "views/MonoChip.h"
#include "views/StatusTile.h"
#include "views/ThemedText.h"

#include "views/ControlTestSupport.h"

#include <QDir>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

class ControlGalleryTest : public test::ControlTest {};

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    // A watched widget has an entry from the start, so one that never paints shows up as 0 instead
    // of being absent from the loop that checks the counts.
    std::map<const QObject*, int> paints;

    // Sets the widget's count back to 0 as well as installing the filter, so paints from before
    // this call are not counted.
    void watch(QWidget* widget) {
        paints[widget] = 0;
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        // Returning false passes the event on to the widget. Returning true would swallow the
        // paint and leave the control undrawn in the grabbed image.
        return false;
    }
};

// Searches the whole tree below the gallery by object name. A missing widget only records a
// failure and returns null, so the caller has to stop before using the pointer.
template <typename W> W* child(QWidget& gallery, const char* name) {
    W* widget = gallery.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// A widget's drawn control, in the gallery's coordinates.
template <typename W> QRect controlIn(QWidget& gallery, W* widget) {
    // The control's rectangle is in the widget's own coordinates and leaves out room kept for the
    // shadow. mapTo needs the gallery to be an ancestor of the widget.
    return widget->controlRect().translated(widget->mapTo(&gallery, QPoint(0, 0)));
}

// The widget's full rectangle, for those sampled without a separate control rectangle.
QRect rectIn(QWidget& gallery, QWidget* widget) {
    return QRect(widget->mapTo(&gallery, QPoint(0, 0)), widget->size());
}

TEST_F(ControlGalleryTest, EveryControlDrawsItsTokensInBothAppearances) {
    ControlGallery gallery;
    // A fixed size, which the image size checked below must equal.
    gallery.resize(1000, 720);
    gallery.show();
    // Settles the geometry now, as positions are read before any event loop has run.
    gallery.layout()->activate();

    auto* primary = child<CrayonButton>(gallery, "primaryRegular");
    auto* disabled = child<CrayonButton>(gallery, "primaryRegularDisabled");
    auto* help = child<CrayonButton>(gallery, "helpRegular");
    auto* chip = child<CrayonButton>(gallery, "primaryChip");
    auto* checked = child<CheckRow>(gallery, "checkChecked");
    auto* tile = child<StatusTile>(gallery, "tileReady");
    auto* mono = child<MonoChip>(gallery, "monoChip");
    auto* card = child<GroupCard>(gallery, "cardWithHeader");
    // The lookups above only record a miss, so this stops the test before a null pointer is used.
    ASSERT_FALSE(HasFailure());
    ASSERT_LE(card->geometry().bottom(), 720) << "everything fits the page";

    PaintCounter counter;
    // For the check row it is the inner box that is watched, since that child paints the tick box.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{primary, disabled, help, chip, tile, mono, card,
                                         checked->findChild<QWidget*>(QStringLiteral("checkBox"))})
        counter.watch(widget);

    const QDir screenshots(QStringLiteral(QRVN_SCREENSHOT_DIR));
    ASSERT_TRUE(screenshots.mkpath(QStringLiteral(".")));

    // The appearance may already be light when the test starts, so the first pass need not change
    // anything. Repaint counts are therefore read only in the dark pass.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const bool dark = scheme == ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        // Widgets repaint through posted events, which have to be delivered before the counts are
        // read.
        QCoreApplication::processEvents();
        if (dark) {
            for (const auto& [widget, paints] : counter.paints)
                EXPECT_GT(paints, 0) << widget->objectName().toStdString()
                                     << " repaints when the appearance changes";
        }

        // RGB32 has no alpha, so every pixel read below is an opaque colour that can be compared
        // channel by channel.
        const QImage image = gallery.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString file = screenshots.filePath(dark ? QStringLiteral("gallery-dark.png")
                                                       : QStringLiteral("gallery-light.png"));
        EXPECT_TRUE(image.save(file)) << file.toStdString();
        // This also shows that one image pixel stands for one widget point. At a device pixel
        // ratio of 2 the image would be 2000 by 1440, and the points below would land in the wrong
        // places.
        EXPECT_EQ(image.size(), QSize(1000, 720));

        // Ties each lookup to the scheme of this pass, so the checks below are written once for
        // both appearances.
        auto token = [scheme](const ThemeColor& t, double opacity = 1.0) {
            return tokenAt(t, scheme, opacity);
        };
        const QColor paper = token(QRVNTheme::paper);
        const QColor green = token(QRVNTheme::green);
        // Predicts a translucent token as it looks on the page; the image holds only the blended
        // result.
        auto onPaper = [&](const QColor& color) { return test::over(color, paper); };
        // In dark the outline is drawn at 0.7, so the fill shows through it. Outline pixels are
        // therefore expected as this ink over the fill, not as the ink alone.
        const QColor outlineInk = token(QRVNTheme::ink, dark ? 0.7 : 1.0);

        // The primary button: its fill, the 2-point outline, height 44, the shadow at (3, 3).
        {
            // QRect's right() and bottom() are the last column and row inside the control, so
            // right() + 1 is the first column outside it.
            const QRect c = controlIn(gallery, primary);
            const int y = c.center().y();
            const int x = c.right() - 15; // between the title and the corner
            EXPECT_EQ(c.height(), 44);
            EXPECT_PIXEL(image, QPoint(c.left() + 8, y), green);
            EXPECT_PIXEL(image, QPoint(c.left(), y), test::over(outlineInk, green));
            EXPECT_PIXEL(image, QPoint(c.left() + 1, y), test::over(outlineInk, green));
            EXPECT_PIXEL(image, QPoint(c.left() + 2, y), green);
            EXPECT_PIXEL(image, QPoint(c.left() - 1, y), paper) << "no ring without focus";
            EXPECT_PIXEL(image, QPoint(x, c.top() - 1), paper);
            EXPECT_PIXEL(image, QPoint(x, c.top()), test::over(outlineInk, green));
            // With a height of 44 the rows run from top to top + 43, which makes this the last row
            // of the bottom outline.
            EXPECT_PIXEL(image, QPoint(x, c.top() + 43), test::over(outlineInk, green));
            const QColor shadow = onPaper(token(QRVNTheme::ink, dark ? 0.45 : 0.28));
            // A shadow moved by 3 shows in columns right + 1 to right + 3. The two ends of that
            // strip are sampled here, and right + 4 must be paper again.
            for (int d : {1, 3}) {
                EXPECT_PIXEL(image, QPoint(c.right() + d, y), shadow);
                EXPECT_PIXEL(image, QPoint(x, c.bottom() + d), shadow);
            }
            EXPECT_PIXEL(image, QPoint(c.right() + 4, y), paper);
            EXPECT_PIXEL(image, QPoint(x, c.bottom() + 4), paper);
        }
        // A button held down has sunk (2, 2) onto its shadow, one point of which shows.
        {
            // Looked up inside the loop, so it needs its own null check before use.
            auto* held = child<CrayonButton>(gallery, "primaryRegularPressed");
            ASSERT_NE(held, nullptr);
            const QRect c = controlIn(gallery, held);
            const int y = c.center().y();
            // Columns left and left + 1 are bare once the content has moved by 2, and the outline
            // now starts at left + 2.
            EXPECT_PIXEL(image, QPoint(c.left(), y), paper);
            EXPECT_PIXEL(image, QPoint(c.left() + 2, y), test::over(outlineInk, green));
            EXPECT_PIXEL(image, QPoint(c.right() + 2, y), test::over(outlineInk, green));
            // The shadow's far edge stays where it was at rest, at right + 3. The content now
            // reaches right + 2, so a single column of shadow is left.
            EXPECT_PIXEL(image, QPoint(c.right() + 3, y),
                         onPaper(token(QRVNTheme::ink, dark ? 0.45 : 0.28)));
            EXPECT_PIXEL(image, QPoint(c.right() + 4, y), paper);
        }
        // A disabled button: the disabled fill and the small shadow at (2, 2).
        {
            const QRect c = controlIn(gallery, disabled);
            const int y = c.center().y();
            const QColor fill = onPaper(token(QRVNTheme::disabledFill));
            // Pins the blended colour to a literal. The other expectations are computed from the
            // same tokens the controls use, so a changed token value would move both sides
            // together.
            if (!dark) {
                EXPECT_EQ(fill, QColor(0xA8, 0xBF, 0xAE));
            }
            EXPECT_PIXEL(image, QPoint(c.left() + 8, y), fill);
            EXPECT_PIXEL(image, QPoint(c.right() + 2, y),
                         onPaper(token(QRVNTheme::ink, dark ? 0.45 : 0.16)));
            // The shadow's offset is 2 here, so paper begins one column sooner than beside the
            // enabled button.
            EXPECT_PIXEL(image, QPoint(c.right() + 3, y), paper);
        }
        // A help button is outlined in blue on the blue tint.
        {
            const QRect c = controlIn(gallery, help);
            const QColor fill = onPaper(token(QRVNTheme::blueTint));
            EXPECT_PIXEL(image, QPoint(c.left() + 8, c.center().y()), fill);
            // The outline is blended over the tint as already mixed with the paper, the same order
            // in which the layers are drawn.
            EXPECT_PIXEL(image, QPoint(c.left(), c.center().y()),
                         test::over(token(QRVNTheme::blue), fill));
        }
        // A chip button is its text's height plus 14.
        {
            const QRect c = controlIn(gallery, chip);
            const QFontMetricsF metrics(QRVNTheme::font(QRVNTheme::chipLabel));
            // Font heights can be fractional and are rounded up before the padding is added: a
            // height of 16.2 would give 17 + 14 = 31.
            const int height = static_cast<int>(std::ceil(metrics.height())) + 14;
            EXPECT_EQ(c.height(), height);
            const int x = c.right() - 12;
            EXPECT_PIXEL(image, QPoint(x, c.top() - 1), paper);
            EXPECT_PIXEL(image, QPoint(x, c.top()), test::over(outlineInk, green));
            EXPECT_PIXEL(image, QPoint(x, c.top() + height - 1), test::over(outlineInk, green));
            EXPECT_PIXEL(image, QPoint(x, c.top() + height / 2), green);
        }
        // A ticked box is green on the card; the ready tile its tint on the paper; the
        // monospaced chip the ink tint; the card header the paper shade.
        {
            QWidget* box = checked->findChild<QWidget*>(QStringLiteral("checkBox"));
            EXPECT_PIXEL(image, rectIn(gallery, box).topLeft() + QPoint(4, 4), green);
            EXPECT_PIXEL(image, rectIn(gallery, tile).topLeft() + QPoint(4, 12),
                         onPaper(token(QRVNTheme::greenTint)));
            const QRect m = rectIn(gallery, mono);
            EXPECT_PIXEL(image, m.topLeft() + QPoint(3, m.height() / 2),
                         onPaper(token(QRVNTheme::inkTint)));
            // The header's rectangle is in the card's coordinates and is moved into the gallery's
            // like the others.
            const QRect band = card->headerRect().translated(card->mapTo(&gallery, QPoint(0, 0)));
            EXPECT_PIXEL(image, QPoint(band.right() - 20, band.top() + 4),
                         token(QRVNTheme::paperShade));
            // The rule is the row just below the band and is blended over the header's shade, not
            // over the card's or the page's colour.
            EXPECT_PIXEL(
                image, QPoint(band.right() - 20, band.bottom() + 1),
                test::over(token(QRVNTheme::ink, dark ? 0.7 : 1.0), token(QRVNTheme::paperShade)))
                << "the rule under the header";
        }
    }
}

// Each control repaints itself on a change, not only when a screen around it does.
TEST_F(ControlGalleryTest, EachControlRepaintsItselfWhenTheAppearanceChanges) {
    test::PaperHost host(QSize(900, 300)); // follows no appearance change itself
    auto* layout = new QHBoxLayout(&host);
    auto* card = new GroupCard(QStringLiteral("Header"));
    auto* text = new ThemedText(QStringLiteral("Text"), QRVNTheme::body, QRVNTheme::ink);
    card->addContent(text);
    auto* row = new CheckRow(
        {.state = CheckRow::State::checked, .title = QStringLiteral("Row"), .action = [] {}});
    // The text and the tick box are listed beside the card and the row that contain them, so the
    // inner widgets are counted separately.
    const std::vector<QWidget*> controls{
        new CrayonButton(QStringLiteral("Go"), CrayonButton::Style::primary,
                         CrayonButton::Size::regular, true, std::nullopt, [] {}),
        new HelpLinkLabel(QStringLiteral("book"), QStringLiteral("Guide")),
        new StatusTile(StatusTile::State::info),
        new MonoChip(QStringLiteral("ls")),
        card,
        text,
        row->findChild<QWidget*>(QStringLiteral("checkBox")),
    };
    // Only outer widgets go into the layout, which gives them to the host to own. Adding the text
    // or the tick box would pull it out of its card or row.
    for (QWidget* control : {controls[0], controls[1], controls[2], controls[3],
                             static_cast<QWidget*>(card), static_cast<QWidget*>(row)})
        layout->addWidget(control);
    host.show();
    // Lets the first paints after showing happen before counting starts; otherwise they would
    // satisfy the check without any change of appearance.
    QCoreApplication::processEvents();

    PaintCounter counter;
    for (QWidget* control : controls)
        counter.watch(control);
    Appearance::shared().setScheme(ColorScheme::dark);
    QCoreApplication::processEvents();
    for (const auto& [control, paints] : counter.paints)
        EXPECT_GT(paints, 0) << control->metaObject()->className();
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
