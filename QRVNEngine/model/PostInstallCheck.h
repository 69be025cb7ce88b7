#pragma once
// What must hold on the Mac after a remedy reported success.

#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace qrvn {

struct PostInstallCheck {
    // An app bundle with one of these names is in /Applications or ~/Applications.
    struct AppBundle {
        std::vector<std::string> anyOf;
        bool operator==(const AppBundle&) const = default;
    };
    // The command is on the login shell's PATH or in one of the usual install folders.
    struct Command {
        std::string name;
        bool operator==(const Command&) const = default;
    };
    // The login shell's PATH resolves the command.
    struct OnLoginPath {
        std::string name;
        bool operator==(const OnLoginPath&) const = default;
    };
    // One of these paths ("~/" is the home folder) is an executable file.
    struct Executable {
        std::vector<std::string> anyOf;
        bool operator==(const Executable&) const = default;
    };
    // A folder whose name begins with `prefix` exists in `parent`.
    struct DirectoryPrefixed {
        std::string parent;
        std::string prefix;
        bool operator==(const DirectoryPrefixed&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };

    std::variant<AppBundle, Command, OnLoginPath, Executable, DirectoryPrefixed, None> value;

    static PostInstallCheck appBundle(std::vector<std::string> anyOf) {
        return {AppBundle{std::move(anyOf)}};
    }
    static PostInstallCheck command(std::string name) { return {Command{std::move(name)}}; }
    static PostInstallCheck onLoginPath(std::string name) { return {OnLoginPath{std::move(name)}}; }
    static PostInstallCheck executable(std::vector<std::string> anyOf) {
        return {Executable{std::move(anyOf)}};
    }
    static PostInstallCheck directoryPrefixed(std::string parent, std::string prefix) {
        return {DirectoryPrefixed{std::move(parent), std::move(prefix)}};
    }
    static PostInstallCheck none() { return {None{}}; }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const PostInstallCheck&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PostInstallCheck& check);

} // namespace qrvn
