#pragma once
// What the Mac already has for a programming language.

#include <ostream>
#include <string>
#include <utility>
#include <variant>

namespace qrvn {

struct RuntimeFinding {
    // Provided the way this application provides it (uv, mise, rustup, a Temurin JDK).
    struct AlreadySetUp {
        std::string owner;
        bool operator==(const AlreadySetUp&) const = default;
    };
    // Another version manager owns the language; installing could clash with it.
    struct ManagedElsewhere {
        std::string owner;
        bool operator==(const ManagedElsewhere&) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    // Only a plain or older copy (a Homebrew or system program, or another vendor's JDK).
    struct OldSystemVersion {
        bool operator==(const OldSystemVersion&) const = default;
    };

    std::variant<AlreadySetUp, ManagedElsewhere, NotFound, OldSystemVersion> value;

    static RuntimeFinding alreadySetUp(std::string owner) {
        return {AlreadySetUp{std::move(owner)}};
    }
    static RuntimeFinding managedElsewhere(std::string owner) {
        return {ManagedElsewhere{std::move(owner)}};
    }
    static RuntimeFinding notFound() { return {NotFound{}}; }
    static RuntimeFinding oldSystemVersion() { return {OldSystemVersion{}}; }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const RuntimeFinding&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RuntimeFinding& finding);

} // namespace qrvn
