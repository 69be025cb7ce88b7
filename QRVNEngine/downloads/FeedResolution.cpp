/*
 * Turns an app's update feed into one download address, or into nothing when a stage has no
 * answer. resolveFeedDownload runs the stages in order: fetch the body, hand it to readFeed, raise
 * plain http to https where the feed asks for it, and let DownloadFeed judge the address in the
 * form it will be returned. readFeed picks the reader by the feed's kind; the Electron reader
 * lives here, the others in DownloadFeed. No state is kept between calls.
 */
#include "downloads/FeedResolution.h"

#include "downloads/DownloadFeed.h"
#include "downloads/FeedURL.h"
#include "support/Text.h"
#include "support/Utf8.h"

#include <type_traits>

namespace qrvn {

namespace {

using Kind = DownloadableApp::Feed::Kind;

// Joins several lambdas into one callable, from which std::visit picks the one matching the feed's
// kind. A kind without a lambda does not compile, so a new kind cannot be forgotten in readFeed.
template <class... Cases> struct Overloaded : Cases... { using Cases::operator()...; };
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

// The feed's address goes only to the Electron and version-folder readers, and the macOS version
// only to the Sparkle reader that looks at item details.
std::optional<std::string> readFeed(std::string_view body, const std::string& feedURL,
                                    const DownloadableApp::Feed& feed,
                                    DownloadableApp::FileKind fileKind, int macOSMajor,
                                    int macOSMinor) {
    return std::visit(
        Overloaded{
            [&](const Kind::ElectronYAML& yaml) {
                return electronYAMLDownload(body, yaml.asset, fileKind, feedURL);
            },
            [&](const Kind::GithubLatestRelease& release) {
                return DownloadFeed::githubLatestReleaseDownload(body, release.assetSuffix);
            },
            [&](const Kind::VersionFolders& folders) {
                return DownloadFeed::versionFoldersDownload(body, folders.path, feedURL);
            },
            [&](const Kind::ReleasesJSON&) { return DownloadFeed::releasesJSONDownload(body); },
            [&](const Kind::Sparkle&) {
                return feed.readsItemDetails
                           ? DownloadFeed::sparkleDownload(body, macOSMajor, macOSMinor)
                           : DownloadFeed::sparkleDownloadByBuild(body);
            },
            [&](const Kind::BarebonesPlist&) { return DownloadFeed::barebonesPlistDownload(body); },
        },
        feed.kind.value);
}

} // namespace

std::optional<std::string> resolveFeedDownload(HTTPFetching& http, const std::string& feedURL,
                                               const DownloadableApp::Feed& feed,
                                               DownloadableApp::FileKind fileKind, int macOSMajor,
                                               int macOSMinor, std::stop_token stop) {
    URLRequest request;
    request.url = feedURL;
    request.cachePolicy = URLRequest::CachePolicy::useProtocolCachePolicy;
    request.timeoutInterval = kFeedRequestTimeout;
    request.httpsOnly = true;
    request.maximumBodyBytes = kMaxFeedBodyBytes;
    const auto [body, response] = http.data(request, stop);
    if (response.statusCode < 200 || response.statusCode > 299)
        return std::nullopt;
    // The request carries the same limit; checking again here holds it for an HTTPFetching that
    // returns a longer body. Exactly 8 << 20 = 8388608 bytes still passes.
    if (body.size() > static_cast<std::size_t>(kMaxFeedBodyBytes))
        return std::nullopt;

    // The view borrows the body's bytes, so body must stay alive until readFeed has returned its
    // own string.
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    auto url = readFeed(text, feedURL, feed, fileKind, macOSMajor, macOSMinor);
    if (!url)
        return std::nullopt;
    if (feed.upgradesPlainHTTP) {
        // An address that does not parse stays as it is; the acceptance below refuses it.
        const auto parts = feedurl::parts(*url);
        if (parts && lowercased(parts->scheme) == "http") {
            url = feedurl::withScheme(*url, "https");
            if (!url)
                return std::nullopt;
        }
    }
    if (!DownloadFeed::acceptsDownloadURL(*url, feed.downloadHost, fileKind))
        return std::nullopt;
    return url;
}

// For example, the line "  - url: 'App-2.1-arm64.DMG'" is trimmed, loses "- " and "url:" and then
// its quotes, leaving App-2.1-arm64.DMG. With the asset "arm64" and the kind dmg it fits, since
// the ending is compared in lower case.
std::optional<std::string> electronYAMLDownload(std::string_view body, std::string_view asset,
                                                DownloadableApp::FileKind fileKind,
                                                std::string_view baseURL) {
    if (!isValidUTF8(body))
        return std::nullopt;
    const std::string wantedEnding = fileKind == DownloadableApp::FileKind::dmg ? ".dmg" : ".zip";
    for (const auto& rawLine : splitLines(body)) {
        std::string line = trimmedSpacesAndTabs(rawLine);
        if (hasPrefix(line, "- "))
            line = trimmedSpacesAndTabs(std::string_view(line).substr(2));
        if (!hasPrefix(line, "url:"))
            continue;
        std::string_view value = std::string_view(line).substr(4);
        constexpr std::string_view quotesAndSpaces = " '\"";
        // A value of nothing but quotes and spaces gives npos here; the clamp to size() keeps
        // remove_prefix within the view. On the next line npos + 1 wraps to 0, so the value ends
        // up empty.
        value.remove_prefix(std::min(value.find_first_not_of(quotesAndSpaces), value.size()));
        value = value.substr(0, value.find_last_not_of(quotesAndSpaces) + 1);
        if (contains(value, asset) && hasSuffix(lowercased(value), wantedEnding))
            return feedurl::absoluteURL(value, baseURL); // this line decides, even when invalid
    }
    return std::nullopt;
}

} // namespace qrvn
