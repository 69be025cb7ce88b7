/*
 * Builds the complete wording of the warning screens for an old macOS, a poor connection and a
 * short disk. The caller passes in a verdict and figures it already has; nothing is measured here.
 * Each builder returns one filled value, and the helpers below turn bytes and seconds into the
 * numbers inside the sentences. The body texts end by saying that nothing has changed yet, so
 * these screens fit only before the first install step.
 */
#include "probing/ReadinessScreenCopy.h"

#include <charconv>
#include <cmath>

namespace qrvn {

namespace {

constexpr double gigabyte = 1'000'000'000;
constexpr const char* unchanged = "Nothing has changed on your Mac yet.";

// Whole numbers below 2 (0 and 1 included) read as 1.
std::string atLeastOne(double whole) {
    // Keeps a sentence from saying 0: 300,000,000 bytes round to 0 gigabytes and read as "1". A
    // negative number reads as "1" too.
    return whole < 2 ? "1" : std::to_string(static_cast<long long>(whole));
}

// Rounded to whole gigabytes, halves away from zero.
std::string roundedGigabytes(std::int64_t bytes) {
    return atLeastOne(std::round(static_cast<double>(bytes) / gigabyte));
}

// Cut to whole gigabytes.
std::string truncatedGigabytes(std::int64_t bytes) {
    return atLeastOne(std::trunc(static_cast<double>(bytes) / gigabyte));
}

} // namespace

ReadinessScreenCopy ReadinessScreenCopy::macOSTooOld(int majorVersion) {
    // The braces fill the fields in declaration order: title, headline, body, continue label, stop
    // label. All are strings, so reordering them in the struct would swap texts without a compile
    // error.
    return {"Your macOS version", "This Mac has an older version of macOS",
            "On macOS " + std::to_string(majorVersion) +
                ", the tools this app installs have no ready-made downloads. Each one has to be "
                "built on your Mac instead, which is much slower and doesn't always work. If you "
                "can, update macOS first. " +
                unchanged,
            "Continue anyway", "Stop and update macOS"};
}

ReadinessScreenCopy
ReadinessScreenCopy::network(NetworkVerdict verdict,
                             std::optional<std::int64_t> estimatedInstallSeconds,
                             std::int64_t estimatedPayloadBytes) {
    // Needs neither estimate. Every other verdict falls through to the slow-connection text, so
    // call this only when a warning is due.
    if (verdict == NetworkVerdict::unreachable)
        return {"Your connection", "Can't reach the download servers",
                std::string("Apple's and Homebrew's download servers aren't answering right now. "
                            "Check that your Mac is online, then continue. If you continue "
                            "anyway, downloads may stop partway. ") +
                    unchanged,
                "Continue now", "Stop and try later"};
    // Stands in when there is no time estimate. Otherwise seconds become rounded minutes: 150
    // seconds are 2.5 and read as "3".
    std::string minutes = "10";
    if (estimatedInstallSeconds)
        minutes = atLeastOne(std::round(static_cast<double>(*estimatedInstallSeconds) / 60));
    return {"Your connection", "Your internet connection is slow",
            "Setup needs downloads of about " + gigabytesText(estimatedPayloadBytes) +
                ". On this connection, that could take about " + minutes +
                " minutes. You can continue now, or stop and come back on a faster connection. " +
                unchanged,
            "Continue now", "Stop and try later"};
}

ReadinessScreenCopy ReadinessScreenCopy::disk(DiskVerdict verdict,
                                              std::optional<std::int64_t> availableBytes,
                                              std::int64_t worstCaseBytes, DiskLimit limit) {
    // The critical verdict is tested before the limit, so an almost full disk gets this text even
    // when the Command Line Tools set the limit.
    if (verdict == DiskVerdict::critical)
        return {"Your disk space", "Your Mac is almost out of space",
                "Your Mac has about " +
                    (availableBytes ? roundedGigabytes(*availableBytes) : "a few") +
                    " GB free. With this little space, installs are likely to stop partway, and "
                    "your Mac can slow down. Free up some space first. To see what's using it, "
                    "open System Settings, then General, then Storage. " +
                    unchanged,
                "Continue anyway", "Stop and free up space"};
    // Free space is cut here, not rounded, so that it isn't overstated beside the required amount:
    // 19.7 GB free reads as 19, where rounding would show 20. The required amount is a
    // whole-number division, which also drops any fraction.
    if (limit == DiskLimit::commandLineTools)
        return {
            "Your disk space", "Not enough space for Apple's developer tools",
            "Apple's installer for the Command Line Tools needs up to " +
                std::to_string(DiskReadinessConfig::commandLineToolsFloorBytes / 1'000'000'000) +
                " GB of free space, and your Mac has about " +
                (availableBytes ? truncatedGigabytes(*availableBytes) : "a little") +
                " GB free. With less, the installer may refuse, and the steps after it depend "
                "on these tools. Free up some space first, or stop and come back later. " +
                unchanged,
            "Continue anyway", "Stop and free up space"};
    return {"Your disk space", "You may run short of disk space",
            "Installing everything this app offers can use up to about " +
                roundedGigabytes(worstCaseBytes) + " GB, and your Mac has about " +
                (availableBytes ? roundedGigabytes(*availableBytes) : "a little") +
                " GB free. You can continue and choose fewer items, free up some space first, or "
                "stop and come back later. " +
                unchanged,
            "Continue anyway", "Stop and free up space"};
}

// Rounds to tenths first and picks the format from that result. 1,540,000,000 bytes become 1.5 and
// read "1.5 GB"; 9,960,000,000 become 10.0, fail the test for below 10 and read "10 GB" instead of
// "10.0 GB".
std::string ReadinessScreenCopy::gigabytesText(std::int64_t bytes) {
    const double g = static_cast<double>(bytes) / gigabyte;
    const double tenths = std::round(g * 10) / 10;
    if (tenths < 10) {
        char buffer[64];
        // to_chars ignores the locale, so the decimal sign stays a point. It writes no terminating
        // zero, hence the string built from both ends of the range.
        const auto [end, error] =
            std::to_chars(buffer, buffer + sizeof buffer, tenths, std::chars_format::fixed, 1);
        if (error == std::errc())
            return std::string(buffer, end) + " GB";
    }
    return std::to_string(static_cast<long long>(std::round(g))) + " GB";
}

} // namespace qrvn
