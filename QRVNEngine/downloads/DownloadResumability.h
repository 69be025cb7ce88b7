#pragma once
// Whether the download behind a Homebrew cask could be resumed after an interruption, that is,
// whether its server accepts byte-range requests. Homebrew names the cask's download address,
// curl fetches the response headers of that address (following redirects), and the last
// "Accept-Ranges" header decides. Three answers: true, false, or absent (cannot tell).
//
// Nothing here throws: Homebrew missing, an unknown cask, no network, a time-out or a damaged
// answer all give the absent answer.

#include "services/ProcessRunning.h"
#include "support/Clock.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qrvn {

struct DownloadResumability {
    std::shared_ptr<ProcessRunning> process;

    static constexpr const char* kBrewPath = "/opt/homebrew/bin/brew";
    static constexpr const char* kCurlPath = "/usr/bin/curl";
    // `brew info` has this long before it is stopped (with the programs it started).
    static constexpr Seconds kBrewTimeLimit{60.0};
    // curl is given 10 s ("--max-time"); this stops it should it not keep to that.
    static constexpr Seconds kCurlTimeLimit{20.0};
    // Homebrew's answer is read only up to this size; a larger one gives no address.
    static constexpr std::size_t kMaxCaskInfoBytes = 8 * 1024 * 1024;
    // curl's headers are read only up to this size; more gives the absent answer.
    static constexpr std::size_t kMaxHeaderBytes = 1024 * 1024;

    // Absent when the cask has no usable address or its server gave no answer.
    std::optional<bool> isResumable(const std::string& caskToken) const;
    // The first cask's "url" in `brew info --cask --json=v2`; nothing when Homebrew cannot be
    // run, fails, or answers without one. Only a plain cask token is asked about.
    std::optional<std::string> caskDownloadURL(const std::string& caskToken) const;

    // The first cask's "url" of Homebrew's JSON answer; nothing for anything else.
    static std::optional<std::string> downloadURLOfCaskInfo(std::string_view json);
    // The answer of response headers (every response of a redirect chain, the last one last):
    // the last "accept-ranges:" line decides ("none" false, any other value true); headers
    // without one give false; empty text gives nothing.
    static std::optional<bool> acceptsRanges(std::string_view headerText);
    // An address curl may be given: "https://" or "http://", a host, and no white space or
    // control characters, so it can never be read as an option.
    static bool isFetchableAddress(std::string_view address);
};

} // namespace qrvn
