// The look at a property list's nesting before libplist reads it (propertyListRefusal). Both of
// libplist's readers recurse once per level (the binary one while parsing, both when the tree is
// freed), so depth is bounded here, without recursion. The scan takes the input apart as the
// parser does; where two readings of a piece are possible (a quote inside markup) it refuses,
// so that it never sees shallower nesting than the parser would build.

#include "support/PropertyList.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace qrvn {

namespace {

const std::string kTooDeep = "The property list nests arrays and dictionaries deeper than " +
                             std::to_string(kMaxPropertyListDepth) + " levels.";
const std::string kDamaged = "The property list is damaged.";

// ---- XML ----

constexpr std::size_t npos = std::string_view::npos;

// The first place at or after `from` where `matches` holds, quoted text passed over (a quote
// without its end: npos), as libplist finds the end of markup.
template <class Matches>
std::size_t findOutsideQuotes(std::string_view text, std::size_t from, Matches matches) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (matches(at))
            return at;
        if (text[at] == '"') {
            at = text.find('"', at + 1);
            if (at == npos)
                return npos;
        }
    }
    return npos;
}

// The end of a piece of markup when reading it with and without quotes agree; npos otherwise
// or when there is none.
std::size_t unambiguousFirstOf(std::string_view text, std::size_t from,
                               std::string_view characters) {
    const std::size_t plain = text.find_first_of(characters, from);
    const std::size_t quoted = findOutsideQuotes(
        text, from, [&](std::size_t at) { return characters.find(text[at]) != npos; });
    return plain == quoted ? plain : npos;
}

std::size_t unambiguousFind(std::string_view text, std::size_t from, std::string_view what) {
    const std::size_t plain = text.find(what, from);
    const std::size_t quoted = findOutsideQuotes(
        text, from, [&](std::size_t at) { return text.substr(at, what.size()) == what; });
    return plain == quoted ? plain : npos;
}

enum class Element : std::uint8_t { plist, container, text };

std::optional<Element> elementNamed(std::string_view name) {
    if (name == "plist")
        return Element::plist;
    if (name == "array" || name == "dict")
        return Element::container;
    for (std::string_view text :
         {"key", "string", "integer", "real", "true", "false", "data", "date"})
        if (name == text)
            return Element::text;
    return std::nullopt;
}

// Markup that libplist passes over whole: a comment, a CDATA section, a processing
// instruction, a document type. The position after it; npos when `at` starts none of them, or
// one without an end.
struct Skipped {
    bool matched = false;
    std::size_t next = npos;
};

Skipped skipNonElement(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    auto endAfter = [&](std::size_t start, std::string_view end, bool quotesMatter) {
        const std::size_t found =
            quotesMatter ? unambiguousFind(text, start, end) : text.find(end, start);
        return Skipped{true, found == npos ? npos : found + end.size()};
    };
    if (rest.starts_with("<!--"))
        return endAfter(at + 4, "-->", false);
    if (rest.starts_with("<![CDATA["))
        return endAfter(at + 9, "]]>", false);
    if (rest.starts_with("<?")) // "<?>" is a whole one
        return endAfter(at + 1, "?>", true);
    if (rest.starts_with("<!DOCTYPE")) {
        const std::size_t end = unambiguousFirstOf(text, at + 9, "[>");
        if (end == npos || text[end] == '>')
            return Skipped{true, end == npos ? npos : end + 1};
        return endAfter(end + 1, "]>", true); // an internal subset
    }
    if (rest.starts_with("<!"))
        return Skipped{true, npos};
    return {};
}

std::optional<std::string> xmlRefusal(std::string_view text) {
    std::vector<Element> open; // the elements open at the scan's place, innermost last
    std::vector<std::string_view> openNames;
    int containers = 0;
    for (std::size_t at = text.find('<'); at != npos; at = text.find('<', at)) {
        if (const Skipped skipped = skipNonElement(text, at); skipped.matched) {
            if (skipped.next == npos)
                return kDamaged;
            at = skipped.next;
            continue;
        }
        // A tag: its name runs to white space or a bracket; the tag to the next bracket outside
        // quotes. A "/" just before its ">" makes it empty, and is no part of a name it ends.
        const std::size_t nameStart = at + 1;
        const std::size_t nameEnd = text.find_first_of(" \r\n\t<>", nameStart);
        if (nameEnd == npos)
            return kDamaged;
        const std::size_t end = unambiguousFirstOf(text, nameEnd, "<>");
        if (end == npos || text[end] != '>')
            return kDamaged;
        std::string_view name = text.substr(nameStart, nameEnd - nameStart);
        const bool empty = text[end - 1] == '/';
        if (empty && nameEnd == end)
            name.remove_suffix(1);
        at = end + 1;
        if (name.starts_with('/')) {
            if (openNames.empty() || openNames.back() != name.substr(1))
                return kDamaged;
            if (open.back() == Element::container)
                --containers;
            open.pop_back();
            openNames.pop_back();
            continue;
        }
        const auto element = elementNamed(name);
        if (!element || (!open.empty() && open.back() == Element::text))
            return kDamaged;
        if (empty)
            continue;
        if (*element == Element::container && ++containers > kMaxPropertyListDepth)
            return kTooDeep;
        open.push_back(*element);
        openNames.push_back(name);
    }
    return std::nullopt;
}

// ---- binary ----

// The binary form: "bplist00", the objects, a table of their offsets, and a 32-byte trailer
// giving the sizes of an offset and of a reference, the number of objects, the top object and
// where the table starts. Arrays, sets and dictionaries refer to other objects by number.
class BinaryScan {
public:
    explicit BinaryScan(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::string> refusal() {
        constexpr std::size_t headerSize = 8, trailerSize = 32;
        if (bytes_.size() < headerSize + trailerSize)
            return kDamaged;
        objectsEnd_ = bytes_.size() - trailerSize;
        const std::size_t trailer = objectsEnd_;
        offsetSize_ = static_cast<std::uint8_t>(bytes_[trailer + 6]);
        referenceSize_ = static_cast<std::uint8_t>(bytes_[trailer + 7]);
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8)
            return kDamaged;
        objectCount_ = number(trailer + 8, 8);
        const std::uint64_t top = number(trailer + 16, 8);
        tableStart_ = number(trailer + 24, 8);
        if (objectCount_ == 0 || top >= objectCount_ || tableStart_ < headerSize ||
            tableStart_ > objectsEnd_ || objectCount_ > (objectsEnd_ - tableStart_) / offsetSize_)
            return kDamaged;
        if (objectCount_ > kMaxPropertyListValues)
            return tooMany();
        return walk(top);
    }

private:
    static std::string tooMany() {
        return "The property list holds more than " + std::to_string(kMaxPropertyListValues) +
               " values.";
    }

    // A big-endian number of `size` bytes at `at`, which the caller has checked lie inside.
    std::uint64_t number(std::uint64_t at, std::size_t size) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value = (value << 8) | static_cast<std::uint8_t>(bytes_[at + i]);
        return value;
    }

    struct Container {
        std::uint64_t object = 0;
        std::uint64_t references = 0; // where its references start
        std::uint64_t count = 0;      // how many
        std::uint64_t next = 0;       // the next one to look at
        int height = 0;               // the deepest nesting below it so far
        std::uint64_t values = 1;     // it and what it holds so far
    };

    // The object as a container, or nothing for any other kind. False when it is damaged.
    bool read(std::uint64_t object, std::optional<Container>& container) const {
        container.reset();
        const std::uint64_t offset = number(tableStart_ + object * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= objectsEnd_)
            return false;
        const auto marker = static_cast<std::uint8_t>(bytes_[offset]);
        const unsigned kind = marker >> 4;
        constexpr unsigned array = 0xA, set = 0xC, dictionary = 0xD;
        if (kind != array && kind != set && kind != dictionary)
            return true;
        std::uint64_t count = marker & 0xFu;
        std::uint64_t at = offset + 1;
        if (count == 0xF) { // the count follows as an integer object of 1, 2, 4 or 8 bytes
            if (at >= objectsEnd_)
                return false;
            const auto sizeMarker = static_cast<std::uint8_t>(bytes_[at]);
            const unsigned exponent = sizeMarker & 0xFu;
            if ((sizeMarker >> 4) != 1 || exponent > 3)
                return false;
            const std::size_t size = std::size_t{1} << exponent;
            if (objectsEnd_ - (at + 1) < size)
                return false;
            count = number(at + 1, size);
            at += 1 + size;
        }
        // A dictionary's keys, then its values.
        const std::uint64_t available = (objectsEnd_ - at) / referenceSize_;
        if (count > available || (kind == dictionary && count > available - count))
            return false;
        container = Container{
            .object = object, .references = at, .count = kind == dictionary ? 2 * count : count};
        return true;
    }

    // Depth-first through the references with a stack of its own: a reference back to a
    // container being walked is a loop; one to a container already walked reuses its height
    // and count of values.
    std::optional<std::string> walk(std::uint64_t top) {
        constexpr std::uint32_t unseen = 0, walking = std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint32_t> values(objectCount_, unseen); // walked: its count of values
        std::vector<std::uint16_t> heights(objectCount_, 0);
        std::vector<Container> path;
        std::uint64_t topValues = 0;
        // Adds a finished object to the container holding it, or takes it as the whole.
        auto finish = [&](int height, std::uint64_t count) -> bool {
            if (path.empty()) {
                topValues = count;
                return true;
            }
            Container& holder = path.back();
            holder.height = std::max(holder.height, height);
            holder.values += count;
            return holder.values <= kMaxPropertyListValues;
        };
        std::optional<std::uint64_t> pending = top;
        while (pending || !path.empty()) {
            if (pending) {
                const std::uint64_t object = *pending;
                pending.reset();
                if (values[object] == walking)
                    return "The property list holds an array or dictionary inside itself.";
                if (values[object] != unseen) {
                    if (!finish(heights[object], values[object]))
                        return tooMany();
                    continue;
                }
                std::optional<Container> container;
                if (!read(object, container))
                    return kDamaged;
                if (!container) {
                    if (!finish(0, 1))
                        return tooMany();
                    continue;
                }
                if (path.size() >= static_cast<std::size_t>(kMaxPropertyListDepth))
                    return kTooDeep;
                values[object] = walking;
                path.push_back(*container);
                continue;
            }
            Container& current = path.back();
            if (current.next < current.count) {
                const std::uint64_t reference =
                    number(current.references + current.next * referenceSize_, referenceSize_);
                ++current.next;
                if (reference >= objectCount_)
                    return kDamaged;
                pending = reference;
                continue;
            }
            const Container done = current;
            path.pop_back();
            const int height = done.height + 1;
            if (height > kMaxPropertyListDepth)
                return kTooDeep;
            values[done.object] = static_cast<std::uint32_t>(done.values);
            heights[done.object] = static_cast<std::uint16_t>(height);
            if (!finish(height, done.values))
                return tooMany();
        }
        return topValues <= kMaxPropertyListValues ? std::nullopt
                                                   : std::optional<std::string>(tooMany());
    }

    std::string_view bytes_;
    std::uint64_t objectsEnd_ = 0;
    std::uint64_t tableStart_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint8_t offsetSize_ = 0;
    std::uint8_t referenceSize_ = 0;
};

} // namespace

std::optional<std::string> propertyListRefusal(std::string_view bytes) {
    if (bytes.empty())
        return "The property list is empty.";
    if (bytes.size() > kMaxPropertyListBytes)
        return "The property list is larger than " + std::to_string(kMaxPropertyListBytes >> 20) +
               " MiB.";
    if (isBinaryPropertyList(bytes))
        return BinaryScan(bytes).refusal();
    return xmlRefusal(bytes);
}

} // namespace qrvn
