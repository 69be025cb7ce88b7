/*
 * Keeps the stack of pushed screens and emits pathChanged after a real change; setting an equal
 * path or popping an empty stack stays silent.
 */
#include "views/AppNavigation.h"

namespace qrvn {

void AppNavigation::setPath(std::vector<Screen> path) {
    if (path == path_)
        return;
    path_ = std::move(path);
    emit pathChanged();
}

void AppNavigation::append(Screen screen) {
    path_.push_back(screen);
    emit pathChanged();
}

void AppNavigation::removeLast() {
    if (path_.empty())
        return;
    path_.pop_back();
    emit pathChanged();
}

} // namespace qrvn
