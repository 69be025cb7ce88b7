#include "services/LiveURLOpener.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace qrvn {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

bool isOpenableWebAddress(std::string_view url) {
    if (url.size() > kMaxOpenedURLLength)
        return false;
    std::size_t schemeLength = 0;
    if (startsWithIgnoringCase(url, "https://"))
        schemeLength = 8;
    else if (startsWithIgnoringCase(url, "http://"))
        schemeLength = 7;
    else
        return false;
    if (url.size() == schemeLength)
        return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

LiveURLOpener::LiveURLOpener(std::shared_ptr<ProcessRunning> runner) : runner_(std::move(runner)) {}

bool LiveURLOpener::open(const std::string& url) {
    if (!runner_ || !isOpenableWebAddress(url))
        return false;
    try {
        const auto result = runner_->runWithTimeLimit("/usr/bin/open", {url}, std::nullopt,
                                                      Seconds(kOpenTimeLimitSeconds));
        return result && result->exitCode == 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qrvn
