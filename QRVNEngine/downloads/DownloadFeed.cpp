/*
 * Turns the body of an update feed into one absolute download address. The readers share a
 * pattern: parse the body, walk the entries in document order while keeping the best so far, then
 * resolve the winner's address alone, so a winner with an unusable address gives nothing, not the
 * runner-up. Dotted versions are split by versionParts and ordered by versionIsLower, while build
 * numbers are compared as single integers. SparkleReader gathers items from parse events for the
 * two Sparkle functions. The readers do not call acceptsDownloadURL, so a caller has to apply that
 * check to the address it gets.
 */
#include "downloads/DownloadFeed.h"

#include "downloads/FeedURL.h"
#include "support/PropertyList.h"
#include "support/Text.h"

#include <limits>

namespace qrvn::DownloadFeed {

std::optional<std::int64_t> decimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A sign alone is no number. Only one sign is removed, so "+-5" fails in the loop at the
    // second.
    if (text.empty())
        return std::nullopt;
    // Accumulated as a negative number, whose range is the larger.
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests for overflow before the multiplication, because signed overflow is undefined. With
        // value -922337203685477580, digit 8 passes and reaches exactly the lowest value, while
        // digit 9 gives a limit of -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart: "9223372036854775808" ends here, while the
    // same digits after "-" were returned above.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

std::vector<std::int64_t> versionParts(std::string_view text) {
    std::vector<std::int64_t> parts;
    for (const auto& piece : splitAtCharacter(trimmed(text), ".", false)) {
        const auto number = decimalInteger(piece);
        // Stops at the bad piece instead of skipping it, so "1.beta.3" gives 1 and not 1, 3. A
        // number too large for 64 bits ends the list in the same way.
        if (!number)
            break;
        parts.push_back(*number);
    }
    return parts;
}

bool versionIsLower(const std::vector<std::int64_t>& first,
                    const std::vector<std::int64_t>& second) {
    // Runs over the longer list so that extra positions count: 1.2 against 1.2.1 is decided at the
    // third, 0 against 1.
    const std::size_t length = std::max(first.size(), second.size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::int64_t a = i < first.size() ? first[i] : 0;
        const std::int64_t b = i < second.size() ? second[i] : 0;
        if (a != b)
            return a < b;
    }
    // Equal versions are not lower. Callers that replace their best only when it is lower rely on
    // this to keep the earliest of equals.
    return false;
}

// ---- Sparkle appcasts ----

void SparkleReader::startElement(std::string_view name, const std::vector<Attribute>& attributes) {
    // Each opening tag discards the text gathered so far, so at the closing tag of an element
    // without children text_ holds just that element's text.
    text_.clear();
    const auto attribute = [&](std::string_view wanted) -> std::optional<std::string> {
        for (const auto& a : attributes)
            if (a.name == wanted)
                return std::string(a.value);
        return std::nullopt;
    };
    if (name == "item") {
        current_ = Item{};
    } else if (name == "sparkle:deltas") {
        inDeltas_ = true;
    } else if (name == "enclosure") {
        // Enclosures inside the deltas are patches for older versions, not whole apps. Outside
        // them the first enclosure with a url wins; one without a url leaves the place free for a
        // later one.
        if (inDeltas_ || !current_ || current_->enclosure)
            return;
        current_->enclosure = attribute("url");
        const auto version = attribute("sparkle:version");
        // The attributes only fill gaps, so values from a sparkle:version element read earlier in
        // the item stay.
        if (!current_->build && version)
            current_->build = decimalInteger(*version);
        if (!current_->version)
            current_->version = version;
    }
}

void SparkleReader::foundCharacters(std::string_view characters) {
    // Appends, because a parser may deliver one run of text in several parts.
    text_.append(characters);
}

void SparkleReader::endElement(std::string_view name) {
    if (name == "item") {
        if (current_)
            items_.push_back(std::move(*current_));
        // Moving the item out leaves the optional engaged. Without the reset, later elements
        // outside an item would still write into it.
        current_.reset();
    } else if (name == "sparkle:deltas") {
        inDeltas_ = false;
    } else if (name == "sparkle:version") {
        if (!current_)
            return;
        std::string value = trimmed(text_);
        // The build keeps the first number found, while the version text below is replaced. An
        // enclosure attribute of "100" followed by an element of "200" leaves build 100 and
        // version "200". The number is read before the text is moved away.
        if (!current_->build)
            current_->build = decimalInteger(value);
        if (!inDeltas_)
            current_->version = std::move(value);
    } else if (name == "sparkle:channel") {
        // An empty channel element still sets a value, so sparkleDownload passes over the item.
        if (current_)
            current_->channel = trimmed(text_);
    } else if (name == "sparkle:minimumSystemVersion") {
        if (current_)
            current_->minimumSystemVersion = trimmed(text_);
    }
}

namespace {

// Lets a missing address through as nothing, so callers need not test for an enclosure first.
std::optional<std::string> absolute(const std::optional<std::string>& address) {
    return address ? feedurl::absoluteURL(*address) : std::nullopt;
}

} // namespace

std::optional<std::string> sparkleDownload(std::string_view body, int macOSMajor, int macOSMinor) {
    const auto items = SparkleReader::read(body);
    if (!items)
        return std::nullopt;
    const std::vector<std::int64_t> mac{macOSMajor, macOSMinor};
    // Points into items, which must stay alive and unchanged until the address is resolved.
    const SparkleReader::Item* best = nullptr;
    std::vector<std::int64_t> bestVersion;
    for (const auto& item : *items) {
        if (item.channel || !item.enclosure)
            continue;
        // An empty or non-numeric minimum has no parts, counts as 0 and excludes no Mac.
        if (item.minimumSystemVersion &&
            versionIsLower(mac, versionParts(*item.minimumSystemVersion)))
            continue;
        // An item without a version compares as 0: it can be chosen, but any item above 0 replaces
        // it.
        auto version = versionParts(item.version.value_or(""));
        if (!best || versionIsLower(bestVersion, version)) {
            best = &item;
            bestVersion = std::move(version);
        }
    }
    return best ? absolute(best->enclosure) : std::nullopt;
}

std::optional<std::string> sparkleDownloadByBuild(std::string_view body) {
    const auto items = SparkleReader::read(body);
    if (!items || items->empty())
        return std::nullopt;
    // Starting from the first item is possible only because an empty list was refused above. The
    // strict comparison then keeps the earlier of equal builds.
    const SparkleReader::Item* best = &items->front();
    for (const auto& item : *items)
        if (item.build.value_or(-1) > best->build.value_or(-1))
            best = &item;
    return absolute(best->enclosure);
}

// ---- the maker's property list ----

std::int64_t plistEntryVersion(const std::optional<std::string>& text,
                               const std::optional<std::int64_t>& integer) {
    // A text that is no number does not end the search: the integer is tried next, then -1.
    if (text && !text->empty())
        if (const auto number = decimalInteger(*text))
            return *number;
    return integer.value_or(-1);
}

std::optional<std::string> barebonesPlistDownload(std::string_view body) {
    const PropertyList root = parsePropertyList(body);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT ||
        plist_dict_get_size(root.get()) == 0)
        return std::nullopt;
    // The nodes taken from here on belong to the tree that root owns, so root has to outlive the
    // last read of best.
    const plist_t entries = plist_dict_get_item(root.get(), "SUFeedEntries");
    if (!entries || plist_get_node_type(entries) != PLIST_ARRAY)
        return std::nullopt;
    const std::uint32_t count = plist_array_get_size(entries);
    if (count == 0)
        return std::nullopt;
    plist_t best = nullptr;
    std::int64_t bestVersion = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const plist_t entry = plist_array_get_item(entries, i);
        if (plist_get_node_type(entry) != PLIST_DICT)
            return std::nullopt; // the entries must all be dictionaries
        const plist_t versionNode = plist_dict_get_item(entry, "SUFeedEntryVersion");
        std::optional<std::int64_t> integer;
        if (versionNode && plist_get_node_type(versionNode) == PLIST_UINT) {
            std::uint64_t raw = 0;
            plist_get_uint_val(versionNode, &raw);
            integer = static_cast<std::int64_t>(raw); // the reader keeps a signed value's bits
        }
        const std::int64_t version = plistEntryVersion(propertyListString(versionNode), integer);
        // The test for no best yet is needed because a first entry without a usable version has
        // -1, below the starting 0, and must still be taken.
        if (!best || version >= bestVersion) { // the later of equal versions
            best = entry;
            bestVersion = version;
        }
    }
    return absolute(propertyListString(best, "SUFeedEntryDownloadURL"));
}

// ---- JSON: see DownloadFeedJSON.cpp ----

// ---- version folders ----

namespace {

// "1.2" and "2024.10.1" are version names; "1", "", "1..2" and "v1.2" are not.
bool isVersionFolderName(std::string_view name) {
    std::size_t pieces = 0;
    for (;;) {
        const auto dot = name.find('.');
        const auto piece = name.substr(0, dot);
        // Only digits are allowed, so a signed piece that decimalInteger would accept is refused
        // here. A trailing dot, as in "1.2.", leaves an empty last piece and fails too.
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        ++pieces;
        if (dot == std::string_view::npos)
            return pieces >= 2;
        name.remove_prefix(dot + 1);
    }
}

std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would not end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::optional<std::string> versionFoldersDownload(std::string_view body, std::string_view path,
                                                  std::string_view listingURL) {
    // The page is read as UTF-8, else as ISO Latin 1. Everything looked for is ASCII, and no
    // byte of a multi-byte UTF-8 sequence is, so the bytes are scanned as they are: the links
    // found and their order are the same in either reading.
    constexpr std::string_view opening = "href=\"";
    std::optional<std::string> best;
    std::vector<std::int64_t> bestVersion;
    for (std::size_t at = body.find(opening); at != std::string_view::npos;) {
        const std::size_t start = at + opening.size();
        const std::size_t close = body.find('"', start);
        if (close == std::string_view::npos)
            break;
        const std::string_view link = body.substr(start, close - start);
        // The whole link must be the folder name and a slash: "1.10/" counts, "/releases/1.10/"
        // does not.
        if (!link.empty() && link.back() == '/') {
            const std::string_view name = link.substr(0, link.size() - 1);
            if (isVersionFolderName(name)) {
                auto version = versionParts(name);
                if (!best || versionIsLower(bestVersion, version)) {
                    best = std::string(name);
                    bestVersion = std::move(version);
                }
            }
        }
        at = body.find(opening, close);
    }
    if (!best)
        return std::nullopt;
    // The folder name is used as written, not rebuilt from its numbers: "2024.01.1" compares as
    // 2024, 1, 1 but keeps its zero in the address.
    return feedurl::absoluteURL(*best + "/" + replacingAll(std::string(path), "{v}", *best),
                                listingURL);
}

// ---- acceptance ----

bool acceptsDownloadURL(std::string_view url, const std::optional<std::string>& downloadHost,
                        DownloadableApp::FileKind fileKind) {
    const auto parts = feedurl::parts(url);
    if (!parts || lowercased(parts->scheme) != "https")
        return false;
    // Without a required host the address must still name one.
    if (downloadHost ? lowercased(parts->host) != lowercased(*downloadHost) : parts->host.empty())
        return false;
    const std::string wanted = fileKind == DownloadableApp::FileKind::dmg ? "dmg" : "zip";
    // The extension is taken from the path alone and compared without its dot; every kind other
    // than dmg expects "zip".
    return lowercased(feedurl::pathExtension(parts->path)) == wanted;
}

} // namespace qrvn::DownloadFeed
