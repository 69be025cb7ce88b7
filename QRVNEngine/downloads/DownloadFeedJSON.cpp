// The JSON feeds, decoded strictly: a key the record needs that is missing, or any named key
// holding a value of another type, makes the whole document unreadable. An optional key may be
// absent or null.
#include "downloads/DownloadFeed.h"

#include "downloads/FeedURL.h"
#include "support/JSONNesting.h"
#include "support/Text.h"

#include <nlohmann/json.hpp>

namespace qrvn::DownloadFeed {

namespace {

using nlohmann::json;

// Deeper documents are refused before they are parsed.
constexpr int kMaxJSONNesting = 64;

std::optional<json> parsed(std::string_view body) {
    // Exactly 64 levels still pass; the check comes first so that the parser never sees a deeper
    // document.
    if (jsonNestsDeeperThan(body, kMaxJSONNesting))
        return std::nullopt;
    // With exceptions off, a syntax error comes back as a discarded value, which has to be tested
    // before the document is used.
    json document = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
        return std::nullopt;
    return document;
}

// Thrown inside a decoder only; the decoder answers nothing.
struct Unreadable {};

// The result refers into the document and is valid only as long as the document lives. A key
// holding null counts as present; the caller's type check then decides.
const json& member(const json& object, const char* key) {
    if (!object.is_object())
        throw Unreadable{};
    const auto found = object.find(key);
    if (found == object.end())
        throw Unreadable{};
    return *found;
}

std::string text(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_string())
        throw Unreadable{};
    return value.get<std::string>();
}

std::optional<std::string> optionalText(const json& object, const char* key) {
    // This check keeps a wrong type apart from an absent key: the lookup on a non-object finds
    // nothing, and the value would pass as merely missing.
    if (!object.is_object())
        throw Unreadable{};
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw Unreadable{};
    return found->get<std::string>();
}

const json& array(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_array())
        throw Unreadable{};
    return value;
}

template <class Decode> auto decodedWith(std::string_view body, Decode decode) {
    using Result = decltype(decode(std::declval<const json&>()));
    // Holds the document for the whole decoding, since the helpers hand out references into it.
    // The records copy their strings and may outlive it.
    const auto document = parsed(body);
    if (!document)
        return std::optional<Result>();
    try {
        return std::optional<Result>(decode(*document));
    } catch (const Unreadable&) {
        return std::optional<Result>();
    }
}

} // namespace

std::optional<Releases> Releases::decoded(std::string_view body) {
    return decodedWith(body, [](const json& root) {
        Releases releases{.currentRelease = optionalText(root, "currentRelease"), .releases = {}};
        // One bad entry discards the releases already read. The order of the document is kept,
        // because releasesJSONDownload may fall back on the first.
        for (const json& entry : array(root, "releases"))
            releases.releases.push_back(
                {.version = optionalText(entry, "version"),
                 .updateTo = {.url = text(member(entry, "updateTo"), "url")}});
        return releases;
    });
}

std::optional<GitHubRelease> GitHubRelease::decoded(std::string_view body) {
    return decodedWith(body, [](const json& root) {
        GitHubRelease release;
        // An empty array is a valid release without assets; it leads to no address later, not to a
        // decoding failure.
        for (const json& asset : array(root, "assets"))
            release.assets.push_back({.name = text(asset, "name"),
                                      .browserDownloadURL = text(asset, "browser_download_url")});
        return release;
    });
}

std::optional<std::string> releasesJSONDownload(std::string_view body) {
    const auto document = Releases::decoded(body);
    if (!document)
        return std::nullopt;
    const Releases::Release* chosen = nullptr;
    // A named release that is not in the list gives nothing; the first release is used only when
    // no name was given.
    if (document->currentRelease) {
        for (const auto& release : document->releases)
            if (release.version == document->currentRelease) {
                chosen = &release;
                break;
            }
    } else if (!document->releases.empty()) {
        chosen = &document->releases.front();
    }
    return chosen ? feedurl::absoluteURL(chosen->updateTo.url) : std::nullopt;
}

std::optional<std::string> githubLatestReleaseDownload(std::string_view body,
                                                       std::string_view assetSuffix) {
    const auto document = GitHubRelease::decoded(body);
    if (!document)
        return std::nullopt;
    const GitHubRelease::Asset* match = nullptr;
    for (const auto& asset : document->assets) {
        if (!hasSuffix(asset.name, assetSuffix))
            continue;
        // The scan goes on after a match to find a second. With "App-arm64.dmg" and "App-x64.dmg",
        // the suffix ".dmg" gives nothing, while "-arm64.dmg" picks the first.
        if (match)
            return std::nullopt; // two matches: no way to tell which is meant
        match = &asset;
    }
    return match ? feedurl::absoluteURL(match->browserDownloadURL) : std::nullopt;
}

} // namespace qrvn::DownloadFeed
