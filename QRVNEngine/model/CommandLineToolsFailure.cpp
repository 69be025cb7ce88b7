/*
 * Sorts the printed output of an install step into one of four causes of failure, and turns a
 * cause into text for the user or for a stream. classify tests the causes in a fixed order and the
 * first match wins, so output that shows two of them gives the earlier one. message and the stream
 * operator test three alternatives of the variant and let their last return stand for the fourth,
 * so a fifth alternative would get the unreachable-server text unless both gain a branch for it.
 */
#include "model/CommandLineToolsFailure.h"

#include "services/DefaultAddresses.h"
#include "support/Regex.h"
#include "support/Text.h"

namespace qrvn {

namespace {

// The first line that names the macOS update Apple asks for, from the marker to its end.
std::optional<std::string> macOSUpdateSentence(std::string_view output) {
    static constexpr std::string_view markers[] = {"Your Mac needs a macOS update",
                                                   "Your Mac needs a newer macOS"};
    std::size_t start = 0;
    // When the output ends in a line feed, start equals the size and one last empty line is
    // searched. start never goes past the size, which keeps substr within its range.
    while (start <= output.size()) {
        const auto end = output.find('\n', start);
        // With no further line feed, npos is passed as the length, which takes the rest of the
        // output.
        const auto line = output.substr(start, end == std::string_view::npos ? end : end - start);
        // Both markers are tried on a line before the next line is read, so the earliest line
        // wins. Text before the marker is dropped: "Error: Your Mac needs a newer macOS" gives
        // "Your Mac needs a newer macOS".
        for (const auto marker : markers)
            if (const auto at = line.find(marker); at != std::string_view::npos)
                return std::string(line.substr(at));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<CommandLineToolsFailure> CommandLineToolsFailure::classify(std::string_view output) {
    if (auto sentence = macOSUpdateSentence(output))
        return macOSUpdateRequired(std::move(*sentence));
    // This search and the next are case-sensitive, unlike the disk-space one.
    if (contains(output, "couldn't reach Apple's update server"))
        return softwareUpdateUnreachable();
    if (contains(output, "offer a Command Line Tools package"))
        return catalogEmpty();
    if (contains(lowercased(output), "not enough free disk space")) {
        // The pattern runs on the original output and ignores case itself. The figure stays text,
        // so "a total of 12,5 GB is required" gives "12,5" with its comma. The regex is static, so
        // it is built once.
        static const Regex figure("a total of ([0-9]+(?:[.,][0-9]+)?) ?GB is required",
                                  Regex::caseInsensitive);
        if (const auto match = figure.firstMatch(output))
            return notEnoughDiskSpace(match->group(1));
        // The cause still counts without a figure; message then uses its wording that names no
        // amount.
        return notEnoughDiskSpace(std::nullopt);
    }
    return std::nullopt;
}

std::string CommandLineToolsFailure::message(const CommandLineToolsFailure& failure) {
    if (const auto* update = failure.as<MacOSUpdateRequired>())
        return update->sentence;
    if (const auto* disk = failure.as<NotEnoughDiskSpace>()) {
        if (disk->gigabytes)
            return "Apple's installer needs " + *disk->gigabytes +
                   " GB of free space to install the Command Line Tools, and this Mac doesn't "
                   "have that much free. Free up some space, then try again.";
        return "Apple's installer needs more free disk space to install the Command Line Tools. "
               "Free up some space, then try again.";
    }
    if (failure.as<CatalogEmpty>())
        return "Apple’s software update didn’t offer a Command Line Tools package. This can "
               "happen when the connection drops partway through. Try again, or download the "
               "tools directly from Apple instead.";
    return "Your Mac couldn't reach Apple's update server. Check that you're online, then try "
           "again. School and work networks sometimes block this server. If you're on one, "
           "download the tools from Apple's website instead (the link below shows how).";
}

// The address is copied on the first call, so a later change to the shared addresses isn't seen
// here.
const std::string& CommandLineToolsFailure::softwareUpdateCatalogURL() {
    static const std::string url = DefaultAddresses::shared().softwareUpdateCatalogIndex;
    return url;
}

std::ostream& operator<<(std::ostream& os, const CommandLineToolsFailure& failure) {
    if (const auto* update = failure.as<CommandLineToolsFailure::MacOSUpdateRequired>())
        return os << "macOSUpdateRequired(" << update->sentence << ")";
    if (const auto* disk = failure.as<CommandLineToolsFailure::NotEnoughDiskSpace>())
        return os << "notEnoughDiskSpace(" << disk->gigabytes.value_or("none") << ")";
    if (failure.as<CommandLineToolsFailure::CatalogEmpty>())
        return os << "catalogEmpty";
    return os << "softwareUpdateUnreachable";
}

} // namespace qrvn
