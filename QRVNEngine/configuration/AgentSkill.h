#pragma once
// A skill for the AI agents: carried in the application's resources or fetched from a
// repository at a pinned revision. Identified by its slug.

#include <string>
#include <variant>

namespace qrvn {

struct AgentSkill {
    struct Source {
        struct Bundle {
            std::string name; // a skill folder in the application's own resources
            bool operator==(const Bundle&) const = default;
        };
        struct Fetch {
            std::string repo;
            std::string subpath;
            std::string pin;
            bool operator==(const Fetch&) const = default;
        };

        std::variant<Bundle, Fetch> value;

        static Source bundle(std::string name) { return {Bundle{std::move(name)}}; }
        static Source fetch(std::string repo, std::string subpath, std::string pin) {
            return {Fetch{std::move(repo), std::move(subpath), std::move(pin)}};
        }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Source&) const = default;
    };

    std::string slug;
    std::string displayName;
    std::string badge; // the short label shown with it
    Source source;
    bool preselected = false;
    bool developerOnly = false;

    bool operator==(const AgentSkill&) const = default;
};

} // namespace qrvn
