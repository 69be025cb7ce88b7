/*
 * Holds the shared blank session and the exact-match mapping from an experience answer to a
 * developer guess.
 */
#include "model/SetupSession.h"

namespace qrvn {

const SetupSession& SetupSession::empty() {
    static const SetupSession session;
    return session;
}

std::optional<bool> SetupSession::developerGuess(const std::optional<std::string>& experience) {
    if (!experience)
        return std::nullopt;
    const std::string& value = *experience;
    if (value == "never-coded-not-interested" || value == "never-coded")
        return false;
    // Interest alone counts: someone who has never coded but wants to gives true.
    if (value == "never-coded-interested" || value == "learning" || value == "some-experience" ||
        value == "very-experienced")
        return true;
    return std::nullopt;
}

} // namespace qrvn
