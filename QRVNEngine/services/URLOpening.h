#pragma once
// Opening a web address in the user's default browser.

#include <cstddef>
#include <string>
#include <string_view>

namespace qrvn {

class URLOpening {
public:
    virtual ~URLOpening() = default;
    // Asks the system to open `url`; false when the address is refused (see `isOpenableWebAddress`)
    // or the opener could not be run. Never throws.
    virtual bool open(const std::string& url) = 0;
};

// The longest address handed to the system, in bytes.
inline constexpr std::size_t kMaxOpenedURLLength = 8192;

// True for an "http://" or "https://" address (scheme in any case) with something after the
// scheme, no white space or control characters, at most kMaxOpenedURLLength bytes.
bool isOpenableWebAddress(std::string_view url);

} // namespace qrvn
