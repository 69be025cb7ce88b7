/*
 * Writes a check as text modelled on its factory function, such as command("git") or
 * appBundle["A.app", "B.app"], by trying the alternatives in turn.
 */
#include "model/PostInstallCheck.h"

namespace qrvn {

namespace {

std::ostream& list(std::ostream& os, const std::vector<std::string>& items) {
    os << "[";
    // The separator precedes every item but the first; an empty list prints as [].
    for (std::size_t i = 0; i < items.size(); ++i)
        os << (i ? ", " : "") << '"' << items[i] << '"';
    return os << "]";
}

} // namespace

std::ostream& operator<<(std::ostream& os, const PostInstallCheck& check) {
    if (const auto* c = check.as<PostInstallCheck::AppBundle>())
        return list(os << "appBundle", c->anyOf);
    if (const auto* c = check.as<PostInstallCheck::Command>())
        return os << "command(\"" << c->name << "\")";
    if (const auto* c = check.as<PostInstallCheck::OnLoginPath>())
        return os << "onLoginPath(\"" << c->name << "\")";
    if (const auto* c = check.as<PostInstallCheck::Executable>())
        return list(os << "executable", c->anyOf);
    if (const auto* c = check.as<PostInstallCheck::DirectoryPrefixed>())
        return os << "directoryPrefixed(\"" << c->parent << "\", \"" << c->prefix << "\")";
    // Reached for None, and also for a newly added alternative until it gets a branch above.
    return os << "none";
}

} // namespace qrvn
