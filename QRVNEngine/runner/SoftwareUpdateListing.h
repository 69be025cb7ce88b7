#pragma once
// Reading the listing of macOS's software-update tool ("softwareupdate -l"): the Command Line
// Tools label to install, a short excerpt for the user, and the macOS update Apple offers when
// it offers no tools, worded as the sentence that asks the user to install it first.
//
// The listing is the tool's standard output, a line feed, then its standard error. Lines are
// split at every Unicode line break; a "digit" is any character with a numeric value. Every
// function here is pure and answers "nothing found" for text it does not recognise.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

// One macOS update of a listing.
struct OfferedMacOSUpdate {
    std::string title;                   // the text after "Title:" up to the first comma
    std::optional<std::int64_t> sizeKiB; // from the "Size:" field
    bool requiresRestart = false;        // the "Action:" field mentions a restart
    // Its major version is above the lowest major version offered in the same listing.
    bool isNewMajorVersion = false;
    bool operator==(const OfferedMacOSUpdate&) const = default;
};

std::ostream& operator<<(std::ostream& os, const OfferedMacOSUpdate& update);

// The Command Line Tools label with the highest version; the first of equal ones.
std::optional<std::string> commandLineToolsLabel(std::string_view listing);

// Whether label `a` sorts before label `b`: by their digit runs, then by length of that list,
// then as text. Identical labels do not precede each other.
bool softwareUpdateLabelPrecedes(std::string_view a, std::string_view b);

// The value of every run of digits, in order; a run that is not a plain decimal number (digits
// outside ASCII, too large) reads 0.
std::vector<std::int64_t> digitRunValues(std::string_view text);

// The listing, trimmed, for the user: at most `limit` characters, the end kept.
std::string softwareUpdateListingExcerpt(std::string_view listing, std::size_t limit);

// The dotted version that starts at the first digit ("macOS 15.6.1" gives 15, 6, 1).
std::vector<std::int64_t> leadingVersionNumbers(std::string_view text);

// Whether version `a` is above version `b`.
bool versionNumbersAreHigher(const std::vector<std::int64_t>& a,
                             const std::vector<std::int64_t>& b);

// The highest macOS update of the listing (the first of equal versions).
std::optional<OfferedMacOSUpdate> offeredMacOSUpdate(std::string_view listing);

// "about 6.1 GB", "about 734 MB"; nothing without a positive size.
std::optional<std::string> approximateDownloadSize(std::optional<std::int64_t> sizeKiB);

// The sentence asking the user to install the offered update before the tools.
std::string macOSUpdateRequiredText(const OfferedMacOSUpdate& update);
// The sentence for an update to a newer major version of macOS.
std::string newerMacOSRequiredText(const std::string& title, std::optional<std::int64_t> sizeKiB,
                                   bool requiresRestart);

// The excerpt of an empty listing.
inline constexpr std::string_view kEmptySoftwareUpdateListing =
    "(Apple's software update listed nothing)";

} // namespace qrvn
