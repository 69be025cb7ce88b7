/*
 * Builds a progress panel once and then redraws it from a `StepProgressModel`. The constructor
 * lays out the title, output box, escalation card, running row and ended row; `render` then
 * compares the model with what was last drawn, replaces the lines, card or help link where they
 * differ, and switches between the two rows. `over` joins the panel to a `StepRunLoop`: loop
 * changes arrive through `onChange` and lead to `render`, while presses go back through `Actions`.
 * The state kept from the last drawing (`shown_`, `cardEscalation_`, `helpAddress_`, `running_`)
 * decides what the next one touches and how the keys behave.
 */
#include "views/SetupActionProgressView.h"

#include "progress/StepRunLoop.h"
#include "views/BusyIndicator.h"
#include "views/CrayonButton.h"
#include "views/CrayonPaint.h"
#include "views/CrayonWrap.h"
#include "views/OutsideFocusRing.h"
#include "views/QRVNTheme.h"
#include "views/StatusTile.h"
#include "views/SystemAppearance.h"
#include "views/ThemedScroll.h"
#include "views/ThemedText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qrvn {

namespace {

// A box filled with a theme colour and outlined with the crayon line.
class OutlinedBox : public QWidget {
public:
    // The fill is looked up for the current scheme at each paint, so an appearance change needs a
    // repaint and no new box.
    OutlinedBox(const ThemeColor& fill, double radius, double lineWidth)
        : fill_(fill), radius_(radius), lineWidth_(lineWidth) {
        Appearance::shared().repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme scheme = Appearance::shared().scheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        painter.fillPath(crayonRoundedRect(box, radius_), tokenAt(fill_, scheme));
        paintCrayonOutline(painter, box, radius_, lineWidth_, scheme);
    }

private:
    // A reference, not a copy: the colour passed in must outlive the box. The panel passes theme
    // constants, never a temporary.
    const ThemeColor& fill_;
    double radius_;
    double lineWidth_;
};

// One line of the output in the code font. It wraps at word boundaries, and anywhere inside a
// word wider than the box (an address, a path), so nothing runs past the box's edge; its colours
// are resolved while painting, so they follow the appearance. The mouse selects its text, and
// Copy puts the selection on the clipboard.
class OutputLine : public QLabel {
public:
    // Click focus lets a clicked line receive the Copy and Select All keys, while Tab does not
    // stop at every line of output.
    explicit OutputLine(const QString& text) : QLabel(text) {
        setFont(QRVNTheme::font(QRVNTheme::code));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setFocusPolicy(Qt::ClickFocus);
        setCursor(Qt::IBeamCursor);
        Appearance::shared().repaintOnChange(this);
    }

    // The width asked for is that of the unwrapped text, but the height is for the width the line
    // has now, so a long line already counts with its wrapped rows.
    QSize sizeHint() const override {
        return QSize(QFontMetrics(font()).horizontalAdvance(text()), heightForWidth(width()));
    }
    // A minimum width of zero lets the layout make the line narrower than its text. Without it a
    // long path could hold the whole column wide and nothing would wrap.
    QSize minimumSizeHint() const override { return QSize(0, QFontMetrics(font()).lineSpacing()); }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same `lay` that painting and hit testing use, so the height given to the
    // layout fits the rows that get drawn.
    int heightForWidth(int width) const override {
        QTextLayout layout;
        return lay(layout, width);
    }
    // The selection runs from the smaller end up to, but not including, the larger, whichever way
    // the mouse was dragged. With the anchor at 7 and the cursor at 3 this is `mid(3, 4)`; equal
    // ends give an empty string.
    QString selectedText() const {
        return text().mid(std::min(anchor_, cursor_), std::abs(cursor_ - anchor_));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme scheme = Appearance::shared().scheme();
        QTextLayout layout;
        lay(layout, width());
        QList<QTextLayout::FormatRange> selections;
        // Equal ends mean no selection, so no format range is handed to the layout. Otherwise the
        // range covers the same characters that `selectedText` returns, so what is tinted is what
        // gets copied.
        if (anchor_ != cursor_) {
            QTextLayout::FormatRange range;
            range.start = std::min(anchor_, cursor_);
            range.length = std::abs(cursor_ - anchor_);
            range.format.setBackground(tokenAt(QRVNTheme::blueTint, scheme));
            range.format.setForeground(tokenAt(QRVNTheme::ink, scheme));
            selections << range;
        }
        QPainter painter(this);
        painter.setPen(tokenAt(QRVNTheme::inkSecondary, scheme));
        layout.draw(&painter, QPointF(0, 0), selections);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QLabel::mousePressEvent(event);
        // Both ends move to the pressed character, which drops the old selection. Dragging then
        // moves `cursor_` alone and leaves the anchor where the press was.
        anchor_ = cursor_ = position(event->position());
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton))
            return QLabel::mouseMoveEvent(event);
        cursor_ = position(event->position());
        update();
    }
    // The selection is already complete from the moves, so a release changes nothing; accepting it
    // keeps it from going on to the parent.
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void keyPressEvent(QKeyEvent* event) override {
        // Copy with nothing selected falls through to the base class, so the clipboard keeps what
        // it had.
        if (event->matches(QKeySequence::Copy) && anchor_ != cursor_) {
            QGuiApplication::clipboard()->setText(selectedText());
            return;
        }
        if (event->matches(QKeySequence::SelectAll)) {
            anchor_ = 0;
            cursor_ = static_cast<int>(text().size());
            update();
            return;
        }
        QLabel::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        // Losing the focus drops the selection, so clicking another line does not leave two lines
        // tinted when Copy can act on just one of them.
        anchor_ = cursor_ = 0;
        update();
        QLabel::focusOutEvent(event);
    }

private:
    // Lays the text out `width` wide; returns its height.
    int lay(QTextLayout& layout, int width) const {
        // Breaks at word boundaries where it can and inside a word where it must. Painting,
        // measuring and hit testing all come through here, so a change to the wrapping or row
        // height reaches all three together.
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setText(text());
        layout.setFont(font());
        layout.setTextOption(option);
        const QFontMetricsF metrics(font());
        // Before the widget has a usable width, the text's own width plus one pixel stands in, so
        // the measure is that of the unwrapped text and not of a column one character wide.
        const double available = width > 0 ? width : metrics.horizontalAdvance(text()) + 1;
        double y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the next `createLine`, because it decides how many
            // characters this row takes and so where the next row starts.
            line.setLineWidth(available);
            line.setPosition(QPointF(0, y));
            y += metrics.lineSpacing();
        }
        layout.endLayout();
        // Rounds up so that the last row is not cut: three rows at a spacing of 16.5 give 49.5,
        // hence 50. The lower bound keeps an empty output line one row high.
        return std::max(static_cast<int>(std::ceil(y)), QFontMetrics(font()).lineSpacing());
    }
    // The character position under `point`.
    int position(QPointF point) const {
        // Lays the text out again at the present width and walks down the rows until one ends
        // below the point. At a spacing of 20, y = 45 fails against 20 and 40 and passes against
        // 60, so the third row answers. A point above the text falls in the first row, and one
        // below it in the last.
        QTextLayout layout;
        lay(layout, width());
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (point.y() < line.y() + QFontMetricsF(font()).lineSpacing() ||
                i + 1 == layout.lineCount())
                return line.xToCursor(point.x());
        }
        return 0;
    }

    // The two ends of the selection as character positions in `text()`: `anchor_` stays where the
    // press began and `cursor_` follows the mouse. Either may be the larger.
    int anchor_ = 0;
    int cursor_ = 0;
};

// Changes the label in place and returns the same pointer, so a new label can be made and styled
// in one expression. Ownership does not change.
QLabel* styledCodeLabel(QLabel* label) {
    label->setFont(QRVNTheme::font(QRVNTheme::code));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     tokenAt(QRVNTheme::inkSecondary, Appearance::shared().scheme()));
    label->setPalette(palette);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// A command on one line, shortened in the middle when the row is too narrow, so its start and
// end both show; selectable, and its accessible name is the whole command.
class MiddleElidedLabel : public QLabel {
public:
    // The ignored width policy and the minimum of one pixel stop a long command from widening its
    // row; the label takes what is left beside the Copy button. The accessible name is set from
    // the full text and is not touched when the shown text is shortened.
    explicit MiddleElidedLabel(const QString& text) : full_(text) {
        setAccessibleName(full_);
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(full_);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Shortens from `full_`, not from the text now shown, so characters come back when the row
        // widens. The base `setText` leaves `full_` alone.
        QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width()));
    }

private:
    QString full_;
};

// Empties a layout but keeps the layout itself for reuse. Deleting an item does not delete its
// widget, so widgets are dealt with first. A nested layout is emptied before its item goes,
// because its widgets belong to the surrounding widget and would otherwise stay on screen.
// Stretches are simply deleted, so a caller that relies on one must add it again.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once (it may be running the click that redrew it).
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

} // namespace

// Creates the parts that last for the panel's whole life. The running row starts visible and the
// card, the ended row, the failure row and the defer button start hidden, which matches `running_`
// being true until the first `render`. The actions may be empty functions.
SetupActionProgressWidget::SetupActionProgressWidget(Actions actions, LinkServices links,
                                                     QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), links_(std::move(links)) {
    setObjectName("setup-action-progress");
    // It takes the focus for its keys (Return, Escape), but Tab goes to its controls.
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    Appearance::shared().repaintOnChange(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(14);

    title_ = new ThemedText(QString(), QRVNTheme::title, QRVNTheme::ink);
    title_->setObjectName("setup-action-title");
    layout->addWidget(title_);

    // The output box.
    auto* box = new OutlinedBox(QRVNTheme::inkWash, 9, 1.5);
    box->setObjectName("setup-action-output-box");
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(14, 12, 14, 12);
    linesHost_ = new QWidget;
    linesLayout_ = new QVBoxLayout(linesHost_);
    linesLayout_->setContentsMargins(0, 0, 0, 0);
    linesLayout_->setSpacing(2);
    // This stretch keeps a few lines at the top of the box and must stay the last item:
    // `renderLines` inserts at `count() - 1`, just before it.
    linesLayout_->addStretch(1);
    scroll_ = themedScrollArea("setup-action-output", linesHost_, Qt::ScrollBarAlwaysOn);
    scroll_->setMinimumHeight(170);
    boxLayout->addWidget(scroll_);
    // The keyboard scrolls the lines: the box wears the ring while the scrolling area has focus.
    OutsideFocusRing::attach(scroll_, 9, [scroll = scroll_, box] {
        // The box's rectangle expressed in the scrolling area's coordinates. The area sits inside
        // margins of 14 and 12, so the corner comes out near (-14, -12) and the ring goes round
        // the box, not the area.
        return QList<QRect>{QRect(scroll->mapFrom(box, QPoint(0, 0)), box->size())};
    });
    QScrollBar* bar = scroll_->verticalScrollBar();
    // A relayout after the last change (the ended row, a wrapped line, a resize) moves the end
    // down: the box follows it while it showed the end.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (followsEnd_)
            bar->setValue(maximum);
    });
    // `actionTriggered` comes from the user's scrolling and not from `setValue`, so the panel's
    // own jumps cannot switch following off. At this moment `value()` is still the old one, hence
    // `sliderPosition()`. With a maximum of 300, paging up to 220 stops the following and
    // returning to 300 resumes it.
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int) {
        followsEnd_ = bar->sliderPosition() >= bar->maximum();
    });
    // The stretch gives the output box all the spare height, so the card and rows below it take
    // just what they need.
    layout->addWidget(box, 1);

    // The escalation card.
    card_ = new OutlinedBox(QRVNTheme::amberTint, 12, 2);
    card_->setObjectName("install-escalation-card");
    // The layout stays while its contents come and go: `renderEscalation` empties and refills it
    // when the escalation or the command changes.
    cardLayout_ = new QVBoxLayout(card_);
    cardLayout_->setContentsMargins(16, 14, 16, 14);
    cardLayout_->setSpacing(12);
    card_->hide();
    layout->addWidget(card_);

    // The running row.
    runningRow_ = new QWidget;
    runningRow_->setObjectName("setup-action-running-row");
    auto* running = new QHBoxLayout(runningRow_);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(12);
    auto* busy = new BusyIndicator;
    busy->setObjectName("setup-action-busy");
    running->addWidget(busy, 0, Qt::AlignVCenter);
    // The text is passed with its length, so the conversion does not depend on a terminating zero.
    auto* status = new ThemedText(QString::fromUtf8(StepProgressModel::statusText.data(),
                                                    int(StepProgressModel::statusText.size())),
                                  QRVNTheme::bodyRelaxed, QRVNTheme::ink);
    status->setObjectName("setup-action-status");
    running->addWidget(status, 1, Qt::AlignVCenter);
    defer_ = new CrayonButton(QString::fromUtf8(StepProgressModel::deferTitle.data(),
                                                int(StepProgressModel::deferTitle.size())),
                              CrayonButton::Style::secondary, CrayonButton::Size::regular, true,
                              std::nullopt, [this] {
                                  // Calling an empty `std::function` throws, so every button tests
                                  // its action first. An action left unset makes the press do
                                  // nothing.
                                  if (actions_.deferSignIn)
                                      actions_.deferSignIn();
                              });
    defer_->setObjectName("setup-action-defer");
    defer_->hide();
    running->addWidget(defer_, 0, Qt::AlignVCenter);
    auto* cancel = new CrayonButton(tr("Cancel"), CrayonButton::Style::secondary,
                                    CrayonButton::Size::regular, true, std::nullopt, [this] {
                                        if (actions_.cancel)
                                            actions_.cancel();
                                    });
    cancel->setObjectName("setup-action-cancel");
    running->addWidget(cancel, 0, Qt::AlignVCenter);
    layout->addWidget(runningRow_);

    // The ended row.
    endedRow_ = new QWidget;
    endedRow_->setObjectName("setup-action-ended-row");
    auto* ended = new QHBoxLayout(endedRow_);
    ended->setContentsMargins(0, 0, 0, 0);
    ended->setSpacing(12);
    // The left column of the ended row: the failure row comes first, and `render` adds the help
    // link beneath it. Its stretch keeps Continue at the right edge even when the column shows
    // nothing.
    endedLinkSlot_ = new QVBoxLayout;
    endedLinkSlot_->setContentsMargins(0, 0, 0, 0);
    endedLinkSlot_->setSpacing(6);
    // A failed run says so at a glance: a failure mark beside the failure's own sentence.
    failureRow_ = new QWidget;
    failureRow_->setObjectName("setup-action-failure");
    auto* failure = new QHBoxLayout(failureRow_);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(10);
    failure->addWidget(new StatusTile(StatusTile::State::failed), 0, Qt::AlignTop);
    failureText_ = new ThemedText(QString(), QRVNTheme::bodyRelaxed, QRVNTheme::ink);
    failureText_->setObjectName("setup-action-failure-text");
    failure->addWidget(failureText_, 1);
    failureRow_->hide();
    endedLinkSlot_->addWidget(failureRow_);
    ended->addLayout(endedLinkSlot_, 1);
    auto* continueButton =
        new CrayonButton(tr("Continue"), CrayonButton::Style::primary, CrayonButton::Size::regular,
                         true, std::nullopt, [this] {
                             if (actions_.pressContinue)
                                 actions_.pressContinue();
                         });
    continueButton->setObjectName("setup-action-continue");
    ended->addWidget(continueButton, 0, Qt::AlignVCenter);
    endedRow_->hide();
    layout->addWidget(endedRow_);
}

// The callback is cleared before `disappear`, so a change reported while the loop stops cannot
// draw into a panel that is being destroyed. The loop is shared and may live on afterwards. A
// panel built without `over` has no loop and skips this.
SetupActionProgressWidget::~SetupActionProgressWidget() {
    if (loop_) {
        loop_->onChange = nullptr;
        loop_->disappear();
    }
}

// Wires the two directions with different ownership: the panel holds the loop strongly, while the
// button actions hold it weakly and the loop's callback holds a guarded pointer to the panel.
// `onChange` is a single slot, so a handler set earlier on this loop is replaced. With a null
// parent the caller owns the returned panel.
SetupActionProgressWidget* SetupActionProgressWidget::over(std::shared_ptr<StepRunLoop> loop,
                                                           LinkServices links, QWidget* parent) {
    std::weak_ptr<StepRunLoop> weak = loop;
    // Turns a member function of the loop into a button action. The locked pointer keeps the loop
    // alive until the call returns, even if the call leads to the panel and its own reference
    // going away; when the loop is already gone, the press does nothing.
    auto call = [weak](auto member) {
        return [weak, member] {
            if (auto held = weak.lock())
                ((*held).*member)();
        };
    };
    Actions actions{
        .cancel = call(&StepRunLoop::cancel),
        .deferSignIn = call(&StepRunLoop::deferSignIn),
        .pressContinue = call(&StepRunLoop::pressContinue),
        .chooseOption =
            [weak](InstallEscalation::Option option) {
                if (auto held = weak.lock())
                    held->chooseEscalationOption(option);
            },
        .copyCommand = call(&StepRunLoop::copyRevealedCommand),
    };
    auto* view = new SetupActionProgressWidget(std::move(actions), std::move(links), parent);
    view->loop_ = std::move(loop);
    // Turns null when the panel is deleted, so a late change from the loop is dropped and does not
    // reach a dead widget.
    QPointer<SetupActionProgressWidget> guard(view);
    view->loop_->onChange = [guard] {
        if (guard && guard->loop_)
            guard->render(guard->loop_->model());
    };
    // `onChange` reports later changes, so the state the loop is already in has to be drawn here.
    view->render(view->loop_->model());
    return view;
}

QStringList SetupActionProgressWidget::shownLines() const {
    QStringList lines;
    for (const auto& line : shown_)
        lines << QString::fromStdString(line);
    return lines;
}

// Can be called with the same model again and again: lines, card and link are rebuilt when they
// differ from what is shown, which keeps scroll position and focus steady during a run.
void SetupActionProgressWidget::render(const StepProgressModel& model) {
    title_->setText(QString::fromStdString(model.title));
    renderLines(model);
    renderEscalation(model);

    // Stored and not just used, because the keys consult it: Return is Continue once a run that
    // has ended has been drawn.
    running_ = model.isRunning();
    runningRow_->setVisible(running_);
    defer_->setVisible(running_ && model.showsDeferButton());
    endedRow_->setVisible(!running_);
    const auto failure = model.failureSentence();
    // The failure row sits inside the ended row, so its sentence appears only when the run is also
    // over. Without a failure the text is emptied, leaving no old sentence behind.
    failureRow_->setVisible(failure.has_value());
    failureText_->setText(QString::fromStdString(failure.value_or(std::string())));

    // While running the address counts as absent, so a link left from an earlier end is removed
    // when a run starts again. The comparison below keeps the existing link widget, and any focus
    // on it, while the address stays the same.
    const auto link = running_ ? std::nullopt : model.helpLink();
    if (link != helpAddress_) {
        helpAddress_ = link;
        if (helpLink_) {
            // Hiding and detaching take effect now, but the memory is freed from the event loop,
            // because this drawing may have been started from the link itself.
            helpLink_->hide();
            helpLink_->setParent(nullptr);
            helpLink_->deleteLater();
            helpLink_ = nullptr;
        }
        if (link) {
            auto* label =
                new ThemedText(QString::fromUtf8(StepProgressModel::helpLinkText.data(),
                                                 int(StepProgressModel::helpLinkText.size())),
                               QRVNTheme::caption, QRVNTheme::blue);
            label->setSingleLine(true);
            auto* anchor = new FeldrakeLink(QUrl(QString::fromStdString(*link)),
                                            FeldrakeLinks::Role::failure, label, links_);
            anchor->setObjectName("setup-action-help-link");
            endedLinkSlot_->addWidget(anchor);
            helpLink_ = anchor;
        }
    }
}

// Works from two separate changes: the lines to display decide which labels exist, and the count
// of the model's own lines decides whether to scroll.
void SetupActionProgressWidget::renderLines(const StepProgressModel& model) {
    auto lines = model.displayLines();
    // The length is tested first, or the comparison could read past the end of a shorter new list.
    // With a, b shown, a, b, c keeps both labels and starts at index 2; b, c does not begin with
    // the old lines, so the box is emptied and filled from 0.
    if (lines != shown_) {
        // Only appended lines are added; anything else redraws the box.
        const bool appended = lines.size() >= shown_.size() &&
                              std::equal(shown_.begin(), shown_.end(), lines.begin());
        std::size_t from = shown_.size();
        if (!appended) {
            clearLayout(linesLayout_);
            // `clearLayout` took the stretch away with the labels, and the insert position below
            // counts on it being there.
            linesLayout_->addStretch(1);
            from = 0;
        }
        for (std::size_t i = from; i < lines.size(); ++i) {
            auto* label = new OutputLine(QString::fromStdString(lines[i]));
            label->setObjectName(QStringLiteral("setup-action-line-%1").arg(i));
            linesLayout_->insertWidget(linesLayout_->count() - 1, label);
        }
        shown_ = std::move(lines);
    }
    // A new count brings the end back into view and turns following on again, even after the user
    // scrolled up. A redraw with the same count leaves the position to the user.
    if (model.lines.size() != lineCount_) {
        lineCount_ = model.lines.size();
        if (!shown_.empty())
            scrollToEnd();
    }
}

// Scrolls twice, since the labels just added may not have their final heights yet. Setting the
// flag first lets range changes caused by `adjustSize` move the bar as well.
void SetupActionProgressWidget::scrollToEnd() {
    followsEnd_ = true;
    linesHost_->adjustSize();
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Again once the box has laid out its new lines; later range changes follow on their own.
    QTimer::singleShot(0, this, [guard = QPointer<SetupActionProgressWidget>(this)] {
        // The user may have scrolled away between the two jumps; the second one then leaves the
        // bar where it is.
        if (!guard || !guard->followsEnd_)
            return;
        QScrollBar* bar = guard->scroll_->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

// Reduces the model to an escalation and a command, both absent when no escalation shows, and
// rebuilds the card when either differs. Output lines arriving meanwhile leave the buttons, and
// the focus on one of them, in place.
void SetupActionProgressWidget::renderEscalation(const StepProgressModel& model) {
    const bool shows = model.showsEscalation();
    const auto escalation = shows ? model.watch.escalation : std::nullopt;
    const auto command = shows ? model.revealedCommand : std::nullopt;
    if (escalation != cardEscalation_ || command != cardCommand_) {
        cardEscalation_ = escalation;
        cardCommand_ = command;
        clearLayout(cardLayout_);
        // The card has been emptied by now, so without an escalation it stays empty. A command on
        // its own draws nothing.
        if (escalation) {
            auto* header = new QWidget;
            header->setObjectName("install-escalation");
            auto* headerLayout = new QHBoxLayout(header);
            headerLayout->setContentsMargins(0, 0, 0, 0);
            headerLayout->setSpacing(12);
            headerLayout->addWidget(new StatusTile(StatusTile::State::needsFix), 0, Qt::AlignTop);
            const auto causeText = StepProgressModel::causeText(escalation->cause);
            auto* cause = new ThemedText(QString::fromUtf8(causeText.data(), int(causeText.size())),
                                         QRVNTheme::body, QRVNTheme::ink);
            QFont bold = cause->font();
            bold.setBold(true);
            cause->setFont(bold);
            cause->setObjectName("install-escalation-cause");
            headerLayout->addWidget(cause, 1, Qt::AlignTop);
            header->setAccessibleName(cause->text());
            cardLayout_->addWidget(header);

            if (escalation->restartWarning) {
                auto* warning = new ThemedText(QString::fromStdString(*escalation->restartWarning),
                                               QRVNTheme::caption, QRVNTheme::inkSecondary);
                warning->setObjectName("install-escalation-restart-warning");
                cardLayout_->addWidget(warning);
            }
            if (command) {
                // A layout inside the card's layout, not a widget; `clearLayout` reaches its label
                // and button by recursion.
                auto* row = new QHBoxLayout;
                row->setSpacing(8);
                auto* text =
                    styledCodeLabel(new MiddleElidedLabel(QString::fromStdString(*command)));
                text->setObjectName("install-escalation-command");
                row->addWidget(text, 1, Qt::AlignVCenter);
                auto* copy =
                    new CrayonButton(tr("Copy"), CrayonButton::Style::primary,
                                     CrayonButton::Size::regular, true, std::nullopt, [this] {
                                         if (actions_.copyCommand)
                                             actions_.copyCommand();
                                     });
                copy->setObjectName("install-escalation-copy");
                row->addWidget(copy, 0, Qt::AlignVCenter);
                cardLayout_->addLayout(row);
            }
            auto* options = new QWidget;
            auto* wrap = new CrayonWrap(12, 12, options);
            // The order of the options sets their weight: the first gets the primary style and the
            // others the secondary, so three options give one primary and two secondary buttons.
            bool first = true;
            for (const auto option : escalation->options) {
                const auto title = StepProgressModel::optionTitle(option);
                // The option is captured by value, because the loop variable is gone when the
                // button is pressed.
                auto* button = new CrayonButton(
                    QString::fromUtf8(title.data(), int(title.size())),
                    first ? CrayonButton::Style::primary : CrayonButton::Style::secondary,
                    CrayonButton::Size::regular, true, std::nullopt, [this, option] {
                        if (actions_.chooseOption)
                            actions_.chooseOption(option);
                    });
                button->setObjectName(
                    QString::fromStdString(StepProgressModel::optionIdentifier(option)));
                wrap->addWidget(button);
                first = false;
            }
            cardLayout_->addWidget(options);
        }
    }
    // Set on every call from the stored escalation, so the card also hides when it has just been
    // emptied.
    card_->setVisible(cardEscalation_.has_value());
}

void SetupActionProgressWidget::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Accepted even while the run goes on, when the key does nothing, so that it does not
        // travel up to the widget behind the panel.
        event->accept();
        if (!running_ && actions_.pressContinue)
            actions_.pressContinue();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SetupActionProgressWidget::paintEvent(QPaintEvent*) {
    // A card with an edge, so the panel stands apart from the dimmed page around it.
    const ColorScheme scheme = Appearance::shared().scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    painter.fillPath(crayonRoundedRect(box, kCornerRadius), tokenAt(QRVNTheme::paper, scheme));
    paintCrayonOutline(painter, box, kCornerRadius, 2, scheme);
}

} // namespace qrvn
