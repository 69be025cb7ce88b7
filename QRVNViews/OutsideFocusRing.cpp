/*
 * An event filter on the control feeds focus changes into the keyboard-focus state, and `refresh`
 * then works out the rectangles and either hides the overlay or lays it over the page. While the
 * ring shows, the same filter also sits on the widgets between control and page, so a move of one
 * of them leads back to `refresh`; when the ring goes, those filters come off. The overlay does
 * the painting and knows just the rectangles it was last given.
 */
#include "views/OutsideFocusRing.h"

#include "views/CrayonGeometry.h"
#include "views/QRVNTheme.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollArea>
#include <QWidget>

namespace qrvn {

namespace {

// Draws the rings it holds, in its own coordinates; clicks pass through it.
class RingOverlay : public QWidget {
public:
    explicit RingOverlay(QWidget* page) : QWidget(page) {
        setObjectName(QStringLiteral("focus-ring-overlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        Appearance::shared().repaintOnChange(this);
    }

    void setRings(QList<QRect> rings, double radius) {
        rings_ = std::move(rings);
        radius_ = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (const QRect& ring : rings_)
            paintFocusRing(painter, ring, radius_, Appearance::shared().scheme());
    }

private:
    QList<QRect> rings_;
    double radius_ = 0;
};

// Room around a control's rectangle for its ring and the antialiasing beside it.
constexpr QMargins kRingRoom(kRingMargin + 1, kRingMargin + 1, kRingMargin + 1, kRingMargin + 1);

} // namespace

OutsideFocusRing* OutsideFocusRing::attach(QWidget* control, double radius, Shape shape) {
    return new OutsideFocusRing(control, radius, std::move(shape));
}

OutsideFocusRing::OutsideFocusRing(QWidget* control, double radius, Shape shape)
    : QObject(control), control_(control), radius_(radius), shape_(std::move(shape)) {
    control_->installEventFilter(this);
}

// The overlay is a child of the page, not of the control, so it would outlive the control if it
// were not deleted here. If the page went first, the QPointer is null and the delete does nothing.
OutsideFocusRing::~OutsideFocusRing() {
    watchPath(false);
    delete overlay_.data();
}

bool OutsideFocusRing::shown() const {
    return control_->isVisible() && keyboardFocus_.ringShown(*control_);
}

QList<QRect> OutsideFocusRing::ringRects() const {
    if (!shown())
        return {};
    return shape_ ? shape_() : QList<QRect>{control_->rect()};
}

// A scroll area's content is a child of the viewport, whose parent is the area, hence the look two
// parents up. Comparing with `area->widget()` passes over other children of the viewport.
QWidget* OutsideFocusRing::page() const {
    for (QWidget* widget = control_->parentWidget(); widget; widget = widget->parentWidget()) {
        if (widget->isWindow())
            return widget;
        QWidget* viewport = widget->parentWidget();
        auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
        if (area && area->widget() == widget)
            return widget;
    }
    return control_->window();
}

// Old filters come off before new ones go on, so no widget is left watched from an earlier path.
// The control is not in this list: its own filter stays from the constructor on.
void OutsideFocusRing::watchPath(bool watch) {
    for (const auto& widget : watched_)
        if (widget)
            widget->removeEventFilter(this);
    watched_.clear();
    if (!watch)
        return;
    // The widgets between the control and the page: moving any of them moves the ring.
    const QWidget* host = page();
    for (QWidget* widget = control_->parentWidget(); widget && widget != host;
         widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        watched_.append(widget);
    }
}

void OutsideFocusRing::showFromKeyboard() {
    keyboardFocus_.focusIn(Qt::TabFocusReason);
    refresh();
}

void OutsideFocusRing::refresh() {
    const QList<QRect> rects = ringRects();
    if (rects.isEmpty()) {
        if (overlay_)
            overlay_->hide();
        watchPath(false);
        return;
    }
    QWidget* host = page();
    // The control may have moved to another page. Deleting the overlay clears the QPointer, so the
    // next test makes a new one on the right host.
    if (overlay_ && overlay_->parentWidget() != host)
        delete overlay_.data();
    if (!overlay_)
        overlay_ = new RingOverlay(host);
    // With room r, a rectangle at (0, 0) in a control at (30, 40) on the page gives bounds
    // starting at (30 - r, 40 - r), and its ring lands at (r, r) inside the overlay.
    const QPoint offset = control_->mapTo(host, QPoint(0, 0));
    QRect bounds;
    for (const QRect& rect : rects)
        bounds |= rect.translated(offset).marginsAdded(kRingRoom);
    QList<QRect> rings;
    for (const QRect& rect : rects)
        rings.append(rect.translated(offset - bounds.topLeft()));
    overlay_->setGeometry(bounds);
    static_cast<RingOverlay*>(overlay_.data())->setRings(std::move(rings), radius_);
    overlay_->show();
    overlay_->raise();
    if (watched_.isEmpty())
        watchPath(true);
}

// Focus and hide events count only from the control; moves and resizes also come from the watched
// path. The base class's answer is returned, so the widget still gets its event.
bool OutsideFocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == control_) {
            keyboardFocus_.focusIn(static_cast<QFocusEvent*>(event)->reason());
            refresh();
        }
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
        if (watched == control_)
            refresh();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        if (overlay_ && overlay_->isVisible())
            refresh();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qrvn
