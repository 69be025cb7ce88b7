#include "views/ClickShield.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

namespace qrvn {

ClickShield::ClickShield(QWidget* body) : QObject(body), body_(body) {
    setObjectName(QStringLiteral("click-shield"));
}

ClickShield& ClickShield::of(QWidget* body) {
    if (auto* shield = body->findChild<ClickShield*>(QStringLiteral("click-shield"),
                                                     Qt::FindDirectChildrenOnly))
        return *shield;
    return *new ClickShield(body);
}

bool ClickShield::shields(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (const auto* shield = widget->findChild<ClickShield*>(QStringLiteral("click-shield"),
                                                                 Qt::FindDirectChildrenOnly);
            shield && shield->isRaised())
            return true;
    return false;
}

void ClickShield::setRaised(bool raised) {
    if (raised == raised_)
        return;
    raised_ = raised;
    // Every event passes the application's filters first, so one filter sees the clicks and keys
    // meant for any widget inside the body, whichever of them has focus.
    if (raised)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool ClickShield::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Moving the focus is not a click: Tab still walks through the page.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return false;
        break;
    }
    default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && body_ && (widget == body_ || body_->isAncestorOf(widget));
}

} // namespace qrvn
