/*
 * Wraps a label so that it can be reached and activated from the keyboard. Focus events record why
 * focus came and repaint the overlay, which asks focusRingShown() whether to draw; Space and a
 * left click both end in `activated`.
 */
#include "views/HelpLinkFocus.h"

#include "views/CrayonGeometry.h"
#include "views/FocusRingOverlay.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

namespace qrvn {

HelpLinkFocus::HelpLinkFocus(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    // The content gives up its own focus, leaving this wrapper as the one stop in the tab chain.
    content_->setFocusPolicy(Qt::NoFocus);
    ring_ = new FocusRingOverlay(
        this, [this] { return focusRingShown(); }, [this] { return controlRect(); }, kFocusRadius);
    setAccessibleName(content_->accessibleName());
}

QRect HelpLinkFocus::controlRect() const {
    return controlRectIn(content_->geometry());
}

void HelpLinkFocus::focusInEvent(QFocusEvent* event) {
    // The reason is stored before the ring is repainted, since focusRingShown() depends on it.
    keyboardFocus_.focusIn(event->reason());
    QWidget::focusInEvent(event);
    ring_->update();
}

void HelpLinkFocus::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    ring_->update();
}

void HelpLinkFocus::keyPressEvent(QKeyEvent* event) {
    // Space opens the link, as on every link; Return stays the screen's default action.
    if (event->key() == Qt::Key_Space) {
        emit activated();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpLinkFocus::mousePressEvent(QMouseEvent* event) {
    event->accept(); // the release that follows is ours
}

void HelpLinkFocus::mouseReleaseEvent(QMouseEvent* event) {
    // The release arrives here even when the pointer has left the widget, so dragging off before
    // letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
}

void HelpLinkFocus::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ring_->cover();
}

} // namespace qrvn
