#pragma once
// The feed step of a direct download: fetch an app's update feed, read it with the reader for
// its kind (downloads/DownloadFeed.h) and keep the download address only when it is a secure
// address of the expected host with the expected file type.

#include "probing/DownloadableApp.h"
#include "services/HTTPFetching.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace qrvn {

// The largest feed body read; a larger one fails the fetch.
inline constexpr std::int64_t kMaxFeedBodyBytes = 8 << 20;
// Seconds a feed fetch may go without progress.
inline constexpr double kFeedRequestTimeout = 20.0;

// The download address that the feed at `feedURL` names, or nothing when it names none that is
// acceptable (an answer outside 200 to 299 included). The fetch follows redirects to https
// addresses only. Throws the fetch's error (URLError; `cancelled` on a stop request).
// `macOSMajor` and `macOSMinor` are the running Mac's, for appcasts read with item details.
std::optional<std::string> resolveFeedDownload(HTTPFetching& http, const std::string& feedURL,
                                               const DownloadableApp::Feed& feed,
                                               DownloadableApp::FileKind fileKind, int macOSMajor,
                                               int macOSMinor, std::stop_token stop = {});

// The first "url:" line of Electron-builder's update description whose value holds `asset`
// (case-sensitive) and ends in ".dmg" or ".zip" as `fileKind` asks (letter case aside),
// resolved against `baseURL`. The text is read line by line, not as YAML.
std::optional<std::string> electronYAMLDownload(std::string_view body, std::string_view asset,
                                                DownloadableApp::FileKind fileKind,
                                                std::string_view baseURL);

} // namespace qrvn
