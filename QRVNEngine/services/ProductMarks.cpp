/*
 * Keeps the process's product marks in one mutex-guarded slot that starts out with plain defaults.
 * Callers get a copy, so the functions in it run outside the lock.
 */
#include "services/ProductMarks.h"

#include <memory>
#include <mutex>

namespace qrvn {

namespace {

ProductMarks plainMarks() {
    return ProductMarks{
        [] { return std::string(); },
        [](const std::string& label, std::chrono::system_clock::time_point) {
            return "# " + label;
        },
    };
}

struct InstalledSlot {
    std::mutex mutex;
    ProductMarks marks = plainMarks();
};

InstalledSlot& installedSlot() {
    // Built on the first call, so the plain marks are there however early that comes.
    static InstalledSlot slot;
    return slot;
}

} // namespace

ProductMarks ProductMarks::installed() {
    auto& slot = installedSlot();
    std::lock_guard lock(slot.mutex);
    return slot.marks;
}

void ProductMarks::install(ProductMarks marks) {
    // An absent function is filled in here, since calling an empty std::function throws.
    const ProductMarks plain = plainMarks();
    if (!marks.dialogTitle)
        marks.dialogTitle = plain.dialogTitle;
    if (!marks.markerComment)
        marks.markerComment = plain.markerComment;
    auto& slot = installedSlot();
    std::lock_guard lock(slot.mutex);
    std::swap(slot.marks, marks); // the replaced functions are released after the lock
}

} // namespace qrvn
