#pragma once
// An app downloaded straight from its maker and checked (signature, team, notarisation) before it
// is installed. Addresses are URL strings.

#include "support/RawValue.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qrvn {

struct DownloadableApp {
    // A command-line program inside the bundle, linked into the command path.
    struct Command {
        std::string name;
        std::string pathInBundle;
        bool operator==(const Command&) const = default;
    };

    // The update feed from which the current download is found.
    struct Feed {
        struct Kind {
            struct ElectronYAML {
                std::string asset; // the file to pick
                bool operator==(const ElectronYAML&) const = default;
            };
            struct GithubLatestRelease {
                std::string assetSuffix;
                bool operator==(const GithubLatestRelease&) const = default;
            };
            struct VersionFolders {
                std::string path; // the address template
                bool operator==(const VersionFolders&) const = default;
            };
            struct ReleasesJSON {
                bool operator==(const ReleasesJSON&) const = default;
            };
            struct Sparkle {
                bool operator==(const Sparkle&) const = default;
            };
            struct BarebonesPlist {
                bool operator==(const BarebonesPlist&) const = default;
            };

            std::variant<ElectronYAML, GithubLatestRelease, VersionFolders, ReleasesJSON, Sparkle,
                         BarebonesPlist>
                value;

            static Kind electronYAML(std::string asset) { return {ElectronYAML{std::move(asset)}}; }
            static Kind githubLatestRelease(std::string assetSuffix) {
                return {GithubLatestRelease{std::move(assetSuffix)}};
            }
            static Kind versionFolders(std::string path) {
                return {VersionFolders{std::move(path)}};
            }
            static Kind releasesJSON() { return {ReleasesJSON{}}; }
            static Kind sparkle() { return {Sparkle{}}; }
            static Kind barebonesPlist() { return {BarebonesPlist{}}; }
            template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
            bool operator==(const Kind&) const = default;
        };

        Kind kind;
        std::optional<std::string> downloadHost{}; // the only host a feed's download may come from
        bool readsItemDetails = false;             // Sparkle: honour each item's minimum macOS
        bool upgradesPlainHTTP = false;            // an "http" address in the feed becomes "https"

        bool operator==(const Feed&) const = default;
    };

    enum class FileKind { zip, dmg };

    std::string slug; // remedy identifier "download:" + slug
    std::string displayName;
    std::string bundleName; // "Claude.app"
    std::string bundleIdentifier;
    std::string downloadURL; // the feed's address with a feed, else the download itself
    std::string teamIdentifier;
    int minimumMacOSMajor = 0;
    int minimumMacOSMinor = 0;
    std::vector<std::string> defaultForExtensions;
    std::optional<Command> command;
    std::optional<std::string> caskToken;
    std::string installLabel;
    std::string caption;
    std::optional<Feed> feed;
    FileKind fileKind = FileKind::zip;
    std::map<int, std::string> downloadURLByMacOSMajor;
    bool retriesNotarizationCheck = false;
    bool assessesBeforeRequirement = false;
    bool retriesDroppedDownload = false;

    bool operator==(const DownloadableApp&) const = default;

    // The apps the engine itself describes, each built once on first use.
    static const DownloadableApp& claudeDesktop();
    static const DownloadableApp& chatGPTDesktop();
    static const DownloadableApp& pellum(); // the maker's Markdown editor
};

template <> struct RawValues<DownloadableApp::FileKind> {
    static constexpr std::array<std::pair<DownloadableApp::FileKind, std::string_view>, 2> table{{
        {DownloadableApp::FileKind::zip, "zip"},
        {DownloadableApp::FileKind::dmg, "dmg"},
    }};
};

} // namespace qrvn
