#pragma once
// The readers of update feeds: each turns the body of one kind of feed into the address of the
// app's current download. A reader is a pure function of the bytes it is given: it reaches no
// network, keeps nothing between calls and never throws. A document that cannot be read, one
// without a suitable entry and an entry whose address is no URL all give the same answer,
// nothing. Addresses come back absolute, as libcurl's URL parser writes them.
//
// The feed kinds (DownloadableApp::Feed::Kind) and their readers: a Sparkle appcast (RSS with
// the "sparkle:" names), the maker's property list of "SUFeedEntries", the code-hosting
// service's latest-release JSON, a releases JSON ("currentRelease", "releases") and a listing
// page of version folders. Electron-builder's YAML is read by the feed dispatch
// (downloads/FeedResolution.h).

#include "probing/DownloadableApp.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn::DownloadFeed {

// ---- versions ----

// The leading whole numbers of a version text: trimmed, split at ".", empty pieces dropped, each
// piece a decimal integer with an optional sign, up to the first piece that is none ("1.2.3-beta"
// gives 1, 2; "release-1.2" gives nothing).
// A missing text has no parts.
std::vector<std::int64_t> versionParts(std::string_view text);

// Whether `first` is lower than `second`, a missing position counting as 0 (1.2 equals 1.2.0;
// 1.10 is above 1.9).
bool versionIsLower(const std::vector<std::int64_t>& first,
                    const std::vector<std::int64_t>& second);

// A whole decimal number with an optional leading "+" or "-" and nothing else; nothing when the
// text is not one or does not fit.
std::optional<std::int64_t> decimalInteger(std::string_view text);

// ---- Sparkle appcasts ----

// Collects the items of an appcast from the document's events in document order. One reader
// serves one document. Names are compared as written ("sparkle:version"): namespaces are not
// resolved.
class SparkleReader {
public:
    struct Item {
        std::optional<std::int64_t> build{};
        std::optional<std::string> enclosure{}; // the download address as written
        std::optional<std::string> version{};
        std::optional<std::string> channel{};
        std::optional<std::string> minimumSystemVersion{};
        bool operator==(const Item&) const = default;
    };

    struct Attribute {
        std::string_view name;
        std::string_view value;
    };

    void startElement(std::string_view name, const std::vector<Attribute>& attributes);
    void foundCharacters(std::string_view characters);
    void endElement(std::string_view name);

    // The closed items, in document order.
    const std::vector<Item>& items() const { return items_; }

    // Reads a whole document. Nothing when it is not well-formed XML or declares a document
    // type (no DTD is read and no entity of one is expanded), even if some items were read.
    // Character data in CDATA sections is not delivered, so it counts as empty text.
    static std::optional<std::vector<Item>> read(std::string_view body);

private:
    std::vector<Item> items_;
    std::optional<Item> current_;
    bool inDeltas_ = false;
    std::string text_;
};

// The newest item that is on no channel, has an enclosure and runs on macOS
// `macOSMajor`.`macOSMinor` (its minimum's patch level counts against the Mac: an item that
// needs 15.4.1 is passed over on 15.4); of equal versions the earliest in the document.
std::optional<std::string> sparkleDownload(std::string_view body, int macOSMajor, int macOSMinor);

// The item with the highest build number (none counting as -1), the earliest of equal builds;
// channels, minimum versions and missing enclosures are not looked at.
std::optional<std::string> sparkleDownloadByBuild(std::string_view body);

// ---- the maker's property list ----

// The entry with the highest "SUFeedEntryVersion"; of equal versions the later one.
std::optional<std::string> barebonesPlistDownload(std::string_view body);

// The version of one entry of "SUFeedEntries": a text holding a decimal integer, else an
// integer, else -1.
std::int64_t plistEntryVersion(const std::optional<std::string>& text,
                               const std::optional<std::int64_t>& integer);

// ---- JSON ----

// Any key missing or of the wrong type in what these documents promise makes the whole
// document unreadable; keys not named here are ignored.
struct Releases {
    struct UpdateTo {
        std::string url;
    };
    struct Release {
        std::optional<std::string> version;
        UpdateTo updateTo;
    };
    std::optional<std::string> currentRelease;
    std::vector<Release> releases;

    static std::optional<Releases> decoded(std::string_view body);
};

struct GitHubRelease {
    struct Asset {
        std::string name;
        std::string browserDownloadURL; // "browser_download_url"
    };
    std::vector<Asset> assets;

    static std::optional<GitHubRelease> decoded(std::string_view body);
};

// The release named by "currentRelease" (nothing when none is), else the first release.
std::optional<std::string> releasesJSONDownload(std::string_view body);

// The one asset whose name ends in `assetSuffix` (case-sensitive); two or more give nothing.
std::optional<std::string> githubLatestReleaseDownload(std::string_view body,
                                                       std::string_view assetSuffix);

// ---- version folders ----

// The highest version folder ("1.10/") linked from a listing page (href="…"), then `path` with
// every "{v}" replaced by its version, resolved against the listing's own address:
// "https://h/releases/" with 1.10 and "App-{v}.dmg" gives "https://h/releases/1.10/App-1.10.dmg".
std::optional<std::string> versionFoldersDownload(std::string_view body, std::string_view path,
                                                  std::string_view listingURL);

// ---- acceptance ----

// Whether a download address from a feed may be downloaded: scheme "https", the host
// `downloadHost` (any host when none; letter case aside), and a path ending in ".zip" or ".dmg"
// as `fileKind` asks (letter case aside).
bool acceptsDownloadURL(std::string_view url, const std::optional<std::string>& downloadHost,
                        DownloadableApp::FileKind fileKind);

} // namespace qrvn::DownloadFeed
