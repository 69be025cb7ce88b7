#pragma once
// Tells a Homebrew package name that the user typed from everything else typed into such a field
// (a whole brew command line, a command word, several packages, an option, a tap, a path or a
// web address). Purely textual; nothing asks Homebrew.

#include "support/RawValue.h"

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qrvn {

struct UserPackageInput {
    // How the name was typed: alone, or after the word brew (any letter case).
    enum class InputForm { bare, withBrewPrefix };

    struct Result {
        struct Accepted {
            std::string name;
            InputForm form = InputForm::bare;
            bool operator==(const Accepted&) const = default;
        };
        struct Rejected {
            std::string reason; // shown to the user
            bool operator==(const Rejected&) const = default;
        };

        std::variant<Accepted, Rejected> value;

        static Result accepted(std::string name, InputForm form) {
            return {Accepted{std::move(name), form}};
        }
        static Result rejected(std::string reason) { return {Rejected{std::move(reason)}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Result&) const = default;
    };

    // The 40 lower-case Homebrew command words.
    static const std::set<std::string>& homebrewCommandWords();
    // "cask" and "formula".
    static const std::set<std::string>& formulaKindWords();

    static Result validate(std::string_view text);

    // A character (grapheme cluster) that is "a" to "z" or "0" to "9".
    static bool isNameStart(std::string_view character);
    // Every character is a name start, "-", "." or "_" (an empty text passes).
    static bool isNameSegment(std::string_view text);
    // Exactly one "@", followed by a non-empty version of lower-case letters, digits and "."
    // holding at least one digit.
    static bool isVersionedName(std::string_view text);
    static bool isBareName(std::string_view text);
    // owner/tap/package, the package optionally versioned.
    static bool isTapQualifiedName(std::string_view text);
};

template <> struct RawValues<UserPackageInput::InputForm> {
    static constexpr std::array<std::pair<UserPackageInput::InputForm, std::string_view>, 2> table{{
        {UserPackageInput::InputForm::bare, "bare"},
        {UserPackageInput::InputForm::withBrewPrefix, "with_brew_prefix"},
    }};
};

std::ostream& operator<<(std::ostream& os, const UserPackageInput::Result& result);

} // namespace qrvn
