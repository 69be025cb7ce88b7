/*
 * Builds a page whose column scrolls above fixed strips, and moves the caller's action row between
 * the column and a strip as the room allows. The constructor assembles the widgets once, then sets
 * margins and colours through the two functions that later resizes and appearance changes call
 * again. Showing, resizing and layout changes inside the page all lead to placeActions, which
 * measures and moves the row if needed. The pinned strip's hidden flag is the record of where the
 * row sits, so the strip's visibility and the row's parent must change together.
 */
#include "views/ScreenScaffold.h"

#include <QVBoxLayout>

#include "model/ConsentFlags.h"
#include "model/ProductConfig.h"
#include "telemetry/TelemetryEvents.h"
#include "views/BalancedLabel.h"
#include "views/CrayonPaint.h"
#include "views/CrayonWrap.h"
#include "views/HelpLinkFocus.h"
#include "views/HelpLinkLabel.h"
#include "views/LinkedText.h"
#include "views/QRVNTheme.h"
#include "views/ThemedScroll.h"
#include "views/ThemedText.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>

namespace qrvn {

namespace {

// The strip under a bottom bar: the shaded paper with a 2-point ink rule along its top.
class BottomBarStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colours are looked up at paint time and not stored, so a scheme change needs nothing
    // more than a repaint. The rule is drawn second because the fill covers the whole strip.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const auto scheme = Appearance::shared().scheme();
        painter.fillRect(rect(), QRVNTheme::paperShade.resolved(scheme));
        const double opacity = scheme == ColorScheme::dark ? 0.7 : 1.0;
        painter.fillRect(QRect(0, 0, width(), 2), tokenAt(QRVNTheme::ink, scheme, opacity));
    }
};

} // namespace

// The limit itself counts as wide: 939 gives 26 and 940 gives 48.
int ScreenScaffold::pageMargin(double width) {
    return width < kWideWidth ? kNarrowMargin : kWideMargin;
}

// Configures the label it is given and returns that same label, so a caller can create and set up
// a text in one expression. The label has no parent yet; adding it to a layout gives it one.
QLabel* ScreenScaffold::makeText(QLabel* label, const QString& text, const TextStyle& style,
                                 Qt::TextFormat format) {
    label->setTextFormat(format);
    label->setText(text);
    label->setFont(QRVNTheme::font(style));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // Selectable with the mouse; the keyboard stops only on a text's links (LinkedText).
    if (auto* linked = qobject_cast<LinkedText*>(label))
        linked->setLinkedText(text, format, true);
    else
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

ScreenScaffold::ScreenScaffold(Options options, QWidget* content, LinkServices links,
                               QWidget* parent)
    : QWidget(parent), options_(std::move(options)), links_(std::move(links)), content_(content) {
    setObjectName("screen-scaffold");

    // The column: title, explainer, content, then the flexible space.
    column_ = new QWidget;
    column_->setObjectName("screen-column");
    // Past this width the spare room goes to the stretch after the column, so the column stays at
    // the leading side. With 1000 for the page, 48 off each side leaves 904: the column takes 660
    // and the stretch 244.
    column_->setMaximumWidth(kColumnWidth);
    allowTextSelection(column_); // every text on the page, as the title and explainer
    auto* columnLayout = new QVBoxLayout(column_);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(kItemSpacing);
    // A wrapped title is balanced, so its last line never holds a single word.
    title_ = makeText(new BalancedLabel, options_.title,
                      options_.largeTitle ? QRVNTheme::largeTitle : QRVNTheme::screenTitle,
                      Qt::PlainText);
    title_->setObjectName(options_.titleAccessibilityIdentifier.value_or("screen-title"));
    columnLayout->addWidget(title_);
    if (!options_.explainer.isEmpty()) {
        explainer_ =
            makeText(new LinkedText, options_.explainer, QRVNTheme::body, Qt::MarkdownText);
        // QLabel emits linkActivated only while it does not open links itself, so this must stay
        // off for the handler below to run.
        explainer_->setOpenExternalLinks(false);
        explainer_->setObjectName(
            options_.explainerAccessibilityIdentifier.value_or("screen-explainer"));
        connect(explainer_, &QLabel::linkActivated, this,
                [this](const QString& link) { openWebLink(QUrl(link), links_); });
        columnLayout->addWidget(explainer_);
    }
    if (content_)
        columnLayout->addWidget(content_);
    // The page's own actions follow the content until the page overflows (placeActions).
    if (options_.pinnedActions)
        columnLayout->addWidget(options_.pinnedActions);
    // This stretch must stay the last item of the column: placeActions finds the place for
    // returning actions by counting back one from the end.
    columnLayout->addStretch(1);
    columnLayout_ = columnLayout;

    page_ = new QWidget;
    page_->setObjectName("screen-page");
    pageLayout_ = new QHBoxLayout(page_);
    pageLayout_->setSpacing(0);
    pageLayout_->addWidget(column_, 1);
    pageLayout_->addStretch(0);

    scroll_ = themedScrollArea("screen-scroll", page_);
    // Tab goes from control to control; the page itself is no stop (it would show no ring).
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The filter watches the page and not the scaffold, because a change in the content's size
    // reaches the page as a layout request and need not resize the scaffold.
    page_->installEventFilter(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The scroll area alone has a stretch factor, so it takes the height left over by the strips
    // and footer below it.
    outer->addWidget(scroll_, 1);

    if (options_.pinnedActions) {
        pinnedStrip_ = new BottomBarStrip;
        pinnedStrip_->setObjectName("screen-pinned-actions");
        pinnedLayout_ = new QVBoxLayout(pinnedStrip_);
        // Hidden explicitly, to match the actions' starting place in the column; actionsPinned
        // reads this flag even before the window is shown.
        pinnedStrip_->hide();
        outer->addWidget(pinnedStrip_);
        Appearance::shared().repaintOnChange(pinnedStrip_);
    }
    if (options_.bottomBar) {
        bottomBarStrip_ = new BottomBarStrip;
        bottomBarStrip_->setObjectName("screen-bottom-bar");
        bottomBarLayout_ = new QVBoxLayout(bottomBarStrip_);
        bottomBarLayout_->setSpacing(12);
        bottomBarLayout_->addWidget(options_.bottomBar);
        outer->addWidget(bottomBarStrip_);
        Appearance::shared().repaintOnChange(bottomBarStrip_);
    } else if (options_.videoURL || options_.showsArticleLink) {
        footer_ = new QWidget;
        footer_->setObjectName("screen-footer");
        footerLayout_ = new QVBoxLayout(footer_);
        // This local hides the constructor's parameter of the same name, which has already been
        // moved from. The link services must be taken from links_ from here on.
        auto* links = new QWidget;
        auto* wrap = new CrayonWrap(12, 12, links);
        if (options_.videoURL) {
            videoLink_ = new HelpLinkFocus(new HelpLinkLabel(
                QStringLiteral("play.fill"), QStringLiteral("Watch the YouTube explainer video")));
            videoLink_->setObjectName("help-video-link");
            connect(videoLink_, &HelpLinkFocus::activated, this, &ScreenScaffold::openVideo);
            wrap->addWidget(videoLink_);
        }
        if (options_.showsArticleLink) {
            const QUrl article = options_.articleURL.value_or(
                QUrl(QString::fromStdString(ProductConfig::current().urls.troubleshooting)));
            articleLink_ = new FeldrakeLink(
                article, FeldrakeLinks::Role::footer,
                new HelpLinkFocus(new HelpLinkLabel(
                    QStringLiteral("book"), QStringLiteral("Learn more on the Feldrake web page"))),
                links_);
            wrap->addWidget(articleLink_);
        }
        footerLayout_->addWidget(links);
        outer->addWidget(footer_);
    }

    // Runs after the layouts exist, since it skips those that are still null.
    applyMargins();
    applyColors();
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        applyColors();
        update();
    });
}

// Consent governs the report and not the opening: with no store, or without consent, the video
// still opens and nothing is reported.
void ScreenScaffold::openVideo() {
    if (!options_.videoURL)
        return;
    const QUrl url = *options_.videoURL;
    if (links_.store && ConsentFlags::hasConsented(*links_.store))
        TelemetryEvents::videoLinkOpened(screenIDFor(this).toStdString(),
                                         url.toString(QUrl::FullyEncoded).toStdString());
    openWebLink(url, links_);
}

void ScreenScaffold::applyMargins() {
    const int margin = pageMargin(width());
    pageLayout_->setContentsMargins(margin, kTopSpace, margin, kBottomSpace);
    if (footerLayout_)
        footerLayout_->setContentsMargins(margin, 12, margin, 16);
    if (bottomBarLayout_)
        bottomBarLayout_->setContentsMargins(margin, 18, margin, 26);
    if (pinnedLayout_)
        pinnedLayout_->setContentsMargins(margin, 14, margin, 12);
}

// Each label's own palette is copied and three roles replaced, so its other roles survive. The
// explainer's entry is null when there is no explainer text.
void ScreenScaffold::applyColors() {
    const auto scheme = Appearance::shared().scheme();
    const std::pair<QLabel*, const ThemeColor*> texts[] = {{title_, &QRVNTheme::ink},
                                                           {explainer_, &QRVNTheme::inkSecondary}};
    for (const auto& [label, token] : texts) {
        if (!label)
            continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, token->resolved(scheme));
        palette.setColor(QPalette::Text, token->resolved(scheme));
        palette.setColor(QPalette::Link, QRVNTheme::blue.resolved(scheme));
        label->setPalette(palette);
    }
}

void ScreenScaffold::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QRVNTheme::paper.resolved(Appearance::shared().scheme()));
}

// Margins come first because they set the width at which the text wraps, and so the page height
// that placeActions measures.
void ScreenScaffold::resizeEvent(QResizeEvent* event) {
    applyMargins();
    QWidget::resizeEvent(event);
    placeActions();
}

// placeActions does nothing while the scaffold is invisible, so resizes before the first show are
// skipped and the placement is made up for here.
void ScreenScaffold::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeActions();
}

bool ScreenScaffold::eventFilter(QObject* watched, QEvent* event) {
    // The page's content changed its size: placed again once the layouts have settled.
    if (watched == page_ && event->type() == QEvent::LayoutRequest && options_.pinnedActions &&
        !placementQueued_) {
        // The flag folds a burst of layout requests into one queued placement. It is cleared
        // before placeActions runs, so requests caused by the move can queue another pass; that
        // pass ends early once the choice is unchanged.
        placementQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                placementQueued_ = false;
                placeActions();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Asks isHidden and not isVisible, because isVisible is also false whenever a parent is hidden,
// which would misreport pinned actions.
bool ScreenScaffold::actionsPinned() const {
    return pinnedStrip_ && !pinnedStrip_->isHidden();
}

void ScreenScaffold::placeActions() {
    QWidget* actions = options_.pinnedActions;
    if (!actions || !isVisible())
        return;
    // Wrapped text grows taller as it gets narrower, so the height is asked for at a given width
    // where the layout or widget supports that; the size hint is the fallback.
    const auto heightAt = [](const QWidget* widget, int width) {
        const QLayout* layout = widget->layout();
        if (layout && layout->hasHeightForWidth())
            return layout->totalHeightForWidth(width);
        if (widget->hasHeightForWidth())
            return widget->heightForWidth(width);
        return layout ? layout->totalSizeHint().height() : widget->sizeHint().height();
    };
    // The page's height with the actions in the column, against the room the page has without
    // the strip: the same sum whichever way the actions sit now, so the choice never flips back.
    const bool pinned = actionsPinned();
    // Suppose the page is 500 high without its actions, the actions are 60, and the scroll area
    // and strip share 570. Unpinned, the page measures 500 + 20 + 60 = 580; pinned, it measures
    // 500 and the next step adds the same 80. Either way 580 exceeds 570, so the actions are
    // pinned. At 580 or more they would follow the content.
    int needed = heightAt(page_, scroll_->viewport()->width());
    if (pinned)
        needed += kItemSpacing + heightAt(actions, column_->width());
    // The strip's height counts only while it is shown; a hidden strip takes no room from the
    // scroll area.
    const int room = scroll_->height() + (pinned ? pinnedStrip_->height() : 0);
    const bool overflows = needed > room;
    if (overflows == pinned)
        return;

    // Moving keeps a focused action focused.
    QWidget* focus = QApplication::focusWidget();
    // Noted before the move, because giving a widget a new parent hides it and takes the focus
    // from its children.
    const bool holdsFocus = focus && actions->isAncestorOf(focus);
    if (overflows) {
        columnLayout_->removeWidget(actions);
        pinnedLayout_->addWidget(actions);
    } else {
        pinnedLayout_->removeWidget(actions);
        // With title, explainer, content and stretch the count is 4, so the actions go in at index
        // 3 and the stretch moves to 4.
        columnLayout_->insertWidget(columnLayout_->count() - 1, actions); // before the stretch
    }
    // Needed because the change of parent hid the actions. When pinning, they appear once the
    // strip itself is shown, so the focus is restored only after both steps.
    actions->show();
    pinnedStrip_->setVisible(overflows);
    if (holdsFocus && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
}

// The widget owns the returned layout and must not have one already, since Qt does not install a
// second. The caller adds the items.
QVBoxLayout* contentStack(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return layout;
}

} // namespace qrvn
