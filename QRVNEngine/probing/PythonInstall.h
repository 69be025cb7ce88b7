#pragma once
// One Python installation and who put it there. Its identity is its path.

#include <optional>
#include <string>
#include <variant>

namespace qrvn {

struct PythonInstall {
    struct Origin {
        // A Python manager other than uv: "pyenv", "asdf", "rye" or "conda".
        struct Competing {
            std::string name;
            bool operator==(const Competing&) const = default;
        };
        struct Apple {
            bool operator==(const Apple&) const = default;
        };
        struct PythonOrg {
            bool operator==(const PythonOrg&) const = default;
        };
        struct Homebrew {
            bool operator==(const Homebrew&) const = default;
        };
        struct Uv {
            bool operator==(const Uv&) const = default;
        };

        std::variant<Competing, Apple, PythonOrg, Homebrew, Uv> value;

        static Origin competing(std::string name) { return {Competing{std::move(name)}}; }
        static Origin apple() { return {Apple{}}; }
        static Origin pythonOrg() { return {PythonOrg{}}; }
        static Origin homebrew() { return {Homebrew{}}; }
        static Origin uv() { return {Uv{}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Origin&) const = default;

        // Place in the inventory's order: apple 0, pythonOrg 1, homebrew 2, uv 3, competing 4.
        int sortRank() const;
    };

    Origin origin;
    std::string path;                   // absolute path of its Python program
    std::optional<std::string> version; // as a folder name states it

    bool operator==(const PythonInstall&) const = default;
};

} // namespace qrvn
