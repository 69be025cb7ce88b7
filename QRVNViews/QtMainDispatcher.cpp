#include "views/QtMainDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace qrvn {

void QtMainDispatcher::post(std::function<void()> work) {
    auto* app = QCoreApplication::instance();
    if (!app || !work)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void QtMainDispatcher::postAfter(std::chrono::nanoseconds delay, std::function<void()> work) {
    auto* app = QCoreApplication::instance();
    if (!app || !work)
        return;
    auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(
        std::max(delay, std::chrono::nanoseconds::zero()));
    // A timer belongs to the thread that starts it, and only a thread with an event loop can
    // start one: from any other thread, the timer is started on the application's thread.
    auto start = [milliseconds, work = std::move(work)]() mutable {
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(work));
    };
    if (QThread::currentThread() == app->thread())
        start();
    else
        QMetaObject::invokeMethod(app, std::move(start), Qt::QueuedConnection);
}

} // namespace qrvn
