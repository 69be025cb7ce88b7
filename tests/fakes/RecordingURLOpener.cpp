/*
 * Logs each address before judging it, so a refused one stays in `requested_` but never reaches
 * `opened_`; one mutex guards both lists.
 */
#include "fakes/RecordingURLOpener.h"

namespace qrvn::test {

bool RecordingURLOpener::open(const std::string& url) {
    std::lock_guard lock(mutex_);
    requested_.push_back(url);
    if (!isOpenableWebAddress(url))
        return false;
    opened_.push_back(url);
    return true;
}

std::vector<std::string> RecordingURLOpener::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

std::vector<std::string> RecordingURLOpener::requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

} // namespace qrvn::test
