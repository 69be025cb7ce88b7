/*
 * Turns the text of a software-update listing into values and user-facing sentences. The lookups
 * scan the listing line by line and keep the best match: labels are ranked through digitRunValues,
 * macOS titles through leadingVersionNumbers, and both build on numericRuns, which finds runs of
 * digits code point by code point. The OfferedMacOSUpdate found by offeredMacOSUpdate goes to
 * macOSUpdateRequiredText, which hands a new major version on to newerMacOSRequiredText. No state
 * is kept between calls.
 */
#include "runner/SoftwareUpdateListing.h"

#include "support/GraphemePrefix.h"
#include "support/Text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace qrvn {

namespace {

constexpr std::string_view kLabelField = "Label:";
constexpr std::string_view kTitleField = "Title:";
constexpr std::string_view kTools = "Command Line Tools";

// One code point of UTF-8 text: where it starts and ends, and its value (U+FFFD when malformed).
struct CodePoint {
    std::size_t start;
    std::size_t end;
    UChar32 value;
};

// Walks the code points of a text; the texts read here are single lines of a listing.
template <class F> void forEachCodePoint(std::string_view text, F&& f) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // ICU's UTF-8 macros index with int32_t, so the length is capped and a longer text is walked
    // up to that cap.
    const auto length = static_cast<int32_t>(
        std::min<std::size_t>(text.size(), std::numeric_limits<int32_t>::max()));
    int32_t index = 0;
    while (index < length) {
        const int32_t start = index;
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        // U8_NEXT has already moved index past the bytes it read, malformed ones included, so the
        // walk goes on. The callback returns false to stop it early.
        if (!f(CodePoint{static_cast<std::size_t>(start), static_cast<std::size_t>(index),
                         c < 0 ? 0xFFFD : c}))
            return;
    }
}

// Wider than ASCII digits: "²" and "½" count too. A run can therefore hold characters that
// decimalInteger refuses.
bool isNumeric(UChar32 c) {
    return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// A plain decimal number of ASCII digits that fits; nothing otherwise.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first byte it can't use, so the end is checked too: "12²" gives
    // nothing rather than 12.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The maximal runs of numeric characters (or, with `dots`, of numeric characters and ".").
std::vector<std::string_view> numericRuns(std::string_view text, bool dots, bool firstOnly) {
    std::vector<std::string_view> runs;
    std::optional<std::size_t> runStart;
    bool done = false;
    forEachCodePoint(text, [&](const CodePoint& cp) {
        // A dot continues a run but can't start one: ".5" gives "5", while "15.6." keeps its last
        // dot.
        const bool inRun = isNumeric(cp.value) || (dots && runStart && cp.value == '.');
        if (inRun && !runStart)
            runStart = cp.start;
        if (!inRun && runStart) {
            runs.push_back(text.substr(*runStart, cp.start - *runStart));
            runStart.reset();
            if (firstOnly) {
                done = true;
                return false;
            }
        }
        return true;
    });
    // A run that reaches the end of the text meets no closing character in the walk, so it is
    // added here.
    if (runStart && !done)
        runs.push_back(text.substr(*runStart));
    return runs;
}

// The field must occur in the text, so callers check with contains first; otherwise find returns
// npos and the sum wraps around.
std::string_view afterFirst(std::string_view text, std::string_view field) {
    return text.substr(text.find(field) + field.size());
}

// The given prefix and suffix frame the size only when no restart is needed; with a restart the
// wording is fixed. Without size or restart the result is empty, so the caller's sentence still
// reads on.
std::string sizePart(const std::optional<std::string>& sizeText, bool requiresRestart,
                     std::string_view withoutRestartPrefix, std::string_view withoutRestartSuffix) {
    if (sizeText && requiresRestart)
        return " (" + *sizeText + "), which restarts your Mac";
    if (sizeText)
        return std::string(withoutRestartPrefix) + *sizeText + std::string(withoutRestartSuffix);
    if (requiresRestart)
        return ", which restarts your Mac";
    return "";
}

std::string fixed(double value, int precision) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace

std::ostream& operator<<(std::ostream& os, const OfferedMacOSUpdate& update) {
    os << "OfferedMacOSUpdate{\"" << update.title << "\", ";
    if (update.sizeKiB)
        os << *update.sizeKiB << " KiB";
    else
        os << "no size";
    return os << (update.requiresRestart ? ", restart" : "")
              << (update.isNewMajorVersion ? ", new major" : "") << "}";
}

std::vector<std::int64_t> digitRunValues(std::string_view text) {
    std::vector<std::int64_t> values;
    // An unreadable run becomes 0 instead of being dropped, so later numbers keep their positions
    // when two labels are compared.
    for (const auto run : numericRuns(text, false, false))
        values.push_back(decimalInteger(run).value_or(0));
    return values;
}

// Comparing numbers puts "16.9" before "16.10", which plain text order would reverse. The text
// decides only when the number lists match, as for "16.04" and "16.4", both 16, 4.
bool softwareUpdateLabelPrecedes(std::string_view a, std::string_view b) {
    const auto left = digitRunValues(a);
    const auto right = digitRunValues(b);
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i)
        if (left[i] != right[i])
            return left[i] < right[i];
    if (left.size() != right.size())
        return left.size() < right.size();
    return a < b;
}

std::optional<std::string> commandLineToolsLabel(std::string_view listing) {
    std::optional<std::string> chosen;
    for (const auto& line : splitLines(listing)) {
        if (!contains(line, kLabelField) || !contains(line, kTools))
            continue;
        std::string label = trimmedSpacesAndTabs(afterFirst(line, kLabelField));
        if (label.empty())
            continue;
        if (!chosen || softwareUpdateLabelPrecedes(*chosen, label))
            chosen = std::move(label);
    }
    return chosen;
}

std::string softwareUpdateListingExcerpt(std::string_view listing, std::size_t limit) {
    const std::string text = trimmed(listing);
    if (text.empty())
        return std::string(kEmptySoftwareUpdateListing);
    const auto start = graphemeSuffixStart(text, limit);
    if (!start)
        return text;
    // The marker line is added in front of the kept end and is not counted in the limit.
    return "…(truncated)\n" + text.substr(*start);
}

std::vector<std::int64_t> leadingVersionNumbers(std::string_view text) {
    std::vector<std::int64_t> numbers;
    const auto runs = numericRuns(text, true, true);
    if (runs.empty())
        return numbers;
    std::string_view run = runs.front();
    // Each pass reads up to the next dot and drops that part: "15.6.1" gives 15, then 6, then 1. A
    // part that is empty or not a plain number is left out, so "15..1" gives 15, 1.
    while (!run.empty()) {
        const std::size_t dot = run.find('.');
        if (auto value = decimalInteger(run.substr(0, dot)))
            numbers.push_back(*value);
        if (dot == std::string_view::npos)
            break;
        run.remove_prefix(dot + 1);
    }
    return numbers;
}

bool versionNumbersAreHigher(const std::vector<std::int64_t>& a,
                             const std::vector<std::int64_t>& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i])
            return a[i] > b[i];
    // With equal leading numbers the longer list wins: 15.6.1 is above 15.6, and any version is
    // above an empty list. Equal lists give false.
    return a.size() > b.size();
}

std::optional<OfferedMacOSUpdate> offeredMacOSUpdate(std::string_view listing) {
    struct Candidate {
        OfferedMacOSUpdate update;
        std::vector<std::int64_t> version;
    };
    std::vector<Candidate> candidates;
    for (const auto& rawLine : splitLines(listing)) {
        const std::string line = trimmedSpacesAndTabs(rawLine);
        if (!contains(line, kTitleField))
            continue;
        std::vector<std::string> fields;
        for (auto& piece : splitAtCharacter(afterFirst(line, kTitleField), ",", false))
            fields.push_back(trimmedSpacesAndTabs(piece));
        if (fields.empty() || !hasPrefix(lowercased(fields.front()), "macos"))
            continue;
        Candidate candidate;
        candidate.update.title = fields.front();
        for (std::size_t i = 1; i < fields.size(); ++i) {
            const std::string& field = fields[i];
            const std::string lower = lowercased(field);
            if (hasPrefix(lower, "size:")) {
                // The first run of digits is taken as KiB without reading the unit, so "Size:
                // 751616KiB" gives 751616. A number too large for 64 bits leaves the size unset.
                const auto runs = numericRuns(field, false, true);
                candidate.update.sizeKiB =
                    runs.empty() ? std::nullopt : decimalInteger(runs.front());
            } else if (hasPrefix(lower, "action:") && contains(lower, "restart")) {
                candidate.update.requiresRestart = true;
            } else if (hasPrefix(lower, "version:")) {
                // Skips the eight characters of "Version:". If no offset comes back, nothing is
                // left to parse and the title supplies the version below.
                const std::size_t skip = graphemePrefixBytes(field, 8).value_or(field.size());
                candidate.version = leadingVersionNumbers(std::string_view(field).substr(skip));
            }
        }
        if (candidate.version.empty())
            candidate.version = leadingVersionNumbers(candidate.update.title);
        candidates.push_back(std::move(candidate));
    }
    if (candidates.empty())
        return std::nullopt;

    // The pointer stays valid because candidates no longer grows. The strict comparison keeps the
    // first of equal versions, and a candidate without a version is chosen only when none has one.
    const Candidate* chosen = &candidates.front();
    for (const auto& candidate : candidates)
        if (versionNumbersAreHigher(candidate.version, chosen->version))
            chosen = &candidate;
    OfferedMacOSUpdate update = chosen->update;
    // Majors are compared within the listing, not with the installed system: 15.6.1 and 26.0 give
    // lowest 15 and chosen 26, so true. A listing with a single major gives false.
    if (!chosen->version.empty()) {
        std::optional<std::int64_t> lowestMajor;
        for (const auto& candidate : candidates)
            if (!candidate.version.empty())
                lowestMajor = std::min(lowestMajor.value_or(candidate.version.front()),
                                       candidate.version.front());
        update.isNewMajorVersion = lowestMajor && *lowestMajor < chosen->version.front();
    }
    return update;
}

std::optional<std::string> approximateDownloadSize(std::optional<std::int64_t> sizeKiB) {
    if (!sizeKiB || *sizeKiB <= 0)
        return std::nullopt;
    const double kib = static_cast<double>(*sizeKiB);
    const double gib = kib / 1'048'576.0;
    // The unit is picked before rounding: 751616 KiB is below 1 GiB and gives "about 734 MB", and
    // 1048575 KiB gives "about 1024 MB".
    if (gib >= 1)
        return "about " + fixed(gib, 1) + " GB";
    return "about " + fixed(kib / 1024.0, 0) + " MB";
}

std::string macOSUpdateRequiredText(const OfferedMacOSUpdate& update) {
    if (update.isNewMajorVersion)
        return newerMacOSRequiredText(update.title, update.sizeKiB, update.requiresRestart);
    // The dash sets off a size without restart, as in "macOS 15.6 — about 734 MB." An unknown or
    // non-positive size leaves no gap.
    return "Your Mac needs a macOS update before Apple will provide the Command Line Tools. "
           "Apple offered " +
           update.title +
           sizePart(approximateDownloadSize(update.sizeKiB), update.requiresRestart, " — ", "") +
           ". Open System Settings › General › Software Update, install it, then open this app "
           "again.";
}

std::string newerMacOSRequiredText(const std::string& title, std::optional<std::int64_t> sizeKiB,
                                   bool requiresRestart) {
    // Here the size goes in parentheses after "the newest version", so it doesn't run into that
    // phrase.
    return "Your Mac needs a newer macOS before Apple will provide the Command Line Tools. Apple "
           "offers " +
           title + ", the newest version" +
           sizePart(approximateDownloadSize(sizeKiB), requiresRestart, " (", ")") +
           ". Open System Settings › General › Software Update, install it, then open this app "
           "again. If you can't upgrade, download the tools from Apple's website instead (the "
           "link below shows how).";
}

} // namespace qrvn
