/*
 * Bounds the runner's pauses, holds the shared policy that allows no recovery, and prints results,
 * events and look-ups as short text.
 */
#include "homebrew/BrewRunner.h"

#include <algorithm>
#include <cmath>

namespace qrvn {

std::chrono::nanoseconds BrewRunner::Timing::pause(double seconds) {
    constexpr double longest = 24 * 60 * 60;
    // NaN needs its own test because it compares false with 0 and would otherwise reach the
    // integer conversion, which has no defined result for it.
    if (std::isnan(seconds) || seconds <= 0)
        return std::chrono::nanoseconds(0);
    // The cap comes before the conversion so that the count fits: infinity becomes 86400 seconds,
    // or 8.64e13 nanoseconds, well within 64 bits.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        Seconds(std::min(seconds, longest)));
}

const BrewRunner::CaskRecoveryPolicy& BrewRunner::CaskRecoveryPolicy::none() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const CaskRecoveryPolicy policy;
    return policy;
}

std::ostream& operator<<(std::ostream& os, const BrewCommandResult& result) {
    return os << "BrewCommandResult(" << result.exitStatus << ", \"" << result.output << "\")";
}

std::ostream& operator<<(std::ostream& os, const BrewRunner::Event& event) {
    using Event = BrewRunner::Event;
    if (const auto* output = event.as<Event::Output>())
        return os << "output(\"" << output->line << "\")";
    if (const auto* completed = event.as<Event::Completed>())
        return os << "completed(" << completed->exitCode << ")";
    // Whatever is neither output nor completed lands here, so a new kind of event would print as
    // "canceled" until it gets its own branch.
    return os << "canceled";
}

std::ostream& operator<<(std::ostream& os, const BrewRunner::PackageLookup& lookup) {
    using Kind = BrewRunner::PackageLookup::Kind;
    switch (lookup.kind) {
    case Kind::found:
        return os << "found(" << (lookup.usesInstallerPackage ? "true" : "false") << ")";
    case Kind::notFound:
        if (lookup.suggestion)
            return os << "notFound(\"" << *lookup.suggestion << "\")";
        return os << "notFound";
    case Kind::undetermined:
        break;
    }
    return os << "undetermined";
}

} // namespace qrvn
