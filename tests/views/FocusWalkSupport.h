#pragma once
// Walking a window's Tab chain as a keyboard user does, to catch a stop that cannot be seen:
// for each Tab, the window is drawn before and after, and the stop counts as seen when the
// picture changed around it (its rectangle and the ring's reach beyond it, leaving out where
// the stop before it was, whose own ring goes away). A text with several links is a stop per
// link, the same widget each time.

#include "views/ControlTestSupport.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace qrvn::test {

struct TabStop {
    QWidget* widget;
    bool seen;

    // The widget's name, else its class, for messages.
    std::string name() const {
        return widget->objectName().isEmpty() ? widget->metaObject()->className()
                                              : widget->objectName().toStdString();
    }
};

// The widget's rectangle in `window`, grown by `by` on every side.
inline QRect rectIn(const QWidget& window, const QWidget* widget, int by) {
    return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()).adjusted(-by, -by, by, by);
}

// Whether `after` differs from `before` anywhere in `area` outside `ignored`.
inline bool changedIn(const QImage& before, const QImage& after, const QRect& area,
                      const QRect& ignored) {
    const QRect clipped = area & before.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (!ignored.contains(x, y) && before.pixel(x, y) != after.pixel(x, y))
                return true;
    return false;
}

// Presses Tab from where the focus is now until the focus comes back to the first stop (at most
// `limit` presses) and returns the stops in order. `window` must be the active window. A stop
// whose ring goes around a larger widget (a scrolling area inside its box) names it through
// `ringHolder`, which gives null for the others.
inline std::vector<TabStop>
walkTabStops(QWidget& window, int limit = 80,
             const std::function<const QWidget*(const QWidget*)>& ringHolder = {}) {
    std::vector<TabStop> stops;
    QImage before = snapshot(window);
    QWidget* previous = nullptr;
    for (int press = 0; press < limit; ++press) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from ? from : &window, Qt::Key_Tab);
        QApplication::processEvents();
        QWidget* stop = QApplication::focusWidget();
        if (!stop)
            break;
        if (!stops.empty() && stop == stops.front().widget && previous != stop)
            break; // round the chain
        const QImage after = snapshot(window);
        const QRect ignored = previous && previous != stop ? rectIn(window, previous, 3) : QRect();
        const QWidget* holder = ringHolder ? ringHolder(stop) : nullptr;
        const QRect area = holder ? rectIn(window, holder, 4) : rectIn(window, stop, 2);
        stops.push_back({stop, changedIn(before, after, area, ignored)});
        before = after;
        previous = stop;
    }
    return stops;
}

// The names of the stops that showed nothing when focus came to them.
inline std::vector<std::string> unseenStops(const std::vector<TabStop>& stops) {
    std::vector<std::string> unseen;
    for (const auto& stop : stops)
        if (!stop.seen)
            unseen.push_back(stop.name());
    return unseen;
}

// The stops' names in order.
inline std::vector<std::string> stopNames(const std::vector<TabStop>& stops) {
    std::vector<std::string> names;
    for (const auto& stop : stops)
        names.push_back(stop.name());
    return names;
}

} // namespace qrvn::test
