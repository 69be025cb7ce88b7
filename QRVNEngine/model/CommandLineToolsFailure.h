#pragma once
// Why an install of Apple's Command Line Tools failed, read from what the step printed, and
// the text that explains it to the user. Pure; never fails.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qrvn {

struct CommandLineToolsFailure {
    // Apple offers the tools only for a newer macOS; the explanation found in the output.
    struct MacOSUpdateRequired {
        std::string sentence;
        bool operator==(const MacOSUpdateRequired&) const = default;
    };
    // Apple's installer needs more free space: the figure it asked for, as printed, when known.
    struct NotEnoughDiskSpace {
        std::optional<std::string> gigabytes;
        bool operator==(const NotEnoughDiskSpace&) const = default;
    };
    // Software Update offered no Command Line Tools package.
    struct CatalogEmpty {
        bool operator==(const CatalogEmpty&) const = default;
    };
    // Apple's update server was out of reach.
    struct SoftwareUpdateUnreachable {
        bool operator==(const SoftwareUpdateUnreachable&) const = default;
    };

    std::variant<MacOSUpdateRequired, NotEnoughDiskSpace, CatalogEmpty, SoftwareUpdateUnreachable>
        value;

    static CommandLineToolsFailure macOSUpdateRequired(std::string sentence) {
        return {MacOSUpdateRequired{std::move(sentence)}};
    }
    static CommandLineToolsFailure notEnoughDiskSpace(std::optional<std::string> gigabytes) {
        return {NotEnoughDiskSpace{std::move(gigabytes)}};
    }
    static CommandLineToolsFailure catalogEmpty() { return {CatalogEmpty{}}; }
    static CommandLineToolsFailure softwareUpdateUnreachable() {
        return {SoftwareUpdateUnreachable{}};
    }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const CommandLineToolsFailure&) const = default;

    // The cause that the output (the step's lines joined with line feeds) shows, if any.
    static std::optional<CommandLineToolsFailure> classify(std::string_view output);
    // The text shown to the user for the failure.
    static std::string message(const CommandLineToolsFailure& failure);
    // Apple's software-update catalogue index, sampled to tell whether Apple's update server
    // can be reached.
    static const std::string& softwareUpdateCatalogURL();
};

std::ostream& operator<<(std::ostream& os, const CommandLineToolsFailure& failure);

} // namespace qrvn
