/*
 * Serializes one description of a property list as XML text or as binary plist bytes, and runs
 * work on a thread with a chosen stack size. DeepPropertyList::bytes() picks the form; the binary
 * one goes through a BinaryPropertyListWriter, which keeps encoded objects in a list where an
 * object's index is the number others refer to it by. Nesting is built with loops, so depth costs
 * memory but no call stack here. File offsets are worked out only in the writer's bytes(), once
 * the objects are in place.
 */
#include "fakes/DeepPropertyList.h"

#include <pthread.h>

#include <cstdint>
#include <stdexcept>

namespace qrvn::test {

namespace {

// The text goes in unescaped, so it must not hold XML markup characters such as & or <.
std::string xmlText(const std::string& text) {
    return "<string>" + text + "</string>";
}

std::string xmlBytes(const DeepPropertyList& list) {
    std::string members;
    for (const auto& [key, text] : list.texts)
        members += "<key>" + key + "</key>" + xmlText(text);
    if (list.levels > 0) {
        members += "<key>Nested</key>";
        for (std::size_t i = 0; i < list.levels; ++i)
            members += "<array>";
        members += xmlText("innermost");
        for (std::size_t i = 0; i < list.levels; ++i)
            members += "</array>";
    }
    const std::string root =
        list.asFeedEntry ? "<key>SUFeedEntries</key><array><dict>" + members + "</dict></array>"
                         : members;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           root + "</dict></plist>\n";
}

std::string binaryBytes(const DeepPropertyList& list) {
    BinaryPropertyListWriter writer;
    // Reserved first, so the root is object 0 and can be filled once its members have numbers.
    const std::uint32_t root = writer.reserve();
    std::vector<std::uint32_t> keys, values;
    for (const auto& [key, text] : list.texts) {
        keys.push_back(writer.text(key));
        values.push_back(writer.text(text));
    }
    if (list.levels > 0) {
        keys.push_back(writer.text("Nested"));
        std::uint32_t inner = writer.text("innermost");
        // Wraps from the inside out. With one text and levels = 2, the innermost text is object 4,
        // object 5 is an array holding 4, object 6 holds 5, and 6 becomes the value.
        for (std::size_t i = 0; i < list.levels; ++i)
            inner = writer.array({inner});
        values.push_back(inner);
    }
    if (list.asFeedEntry) {
        const std::uint32_t entry = writer.dictionary(keys, values);
        // The two arguments may be evaluated in either order; that changes object numbers but not
        // what the references point to.
        writer.setDictionary(root, {writer.text("SUFeedEntries")}, {writer.array({entry})});
    } else {
        writer.setDictionary(root, keys, values);
    }
    return writer.bytes(root);
}

} // namespace

namespace {

std::string bigEndian(std::uint64_t value, int size) {
    std::string out;
    for (int i = size - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The low four bits hold a count up to 14; 15 means the count follows as a four-byte integer,
// introduced by 0x12. A text of 6 bytes starts with 0x56, one of 20 with 5F 12 00 00 00 14.
std::string marker(unsigned kind, std::size_t count) {
    if (count < 15)
        return std::string(1, static_cast<char>((kind << 4) | count));
    return std::string(1, static_cast<char>((kind << 4) | 0xF)) + '\x12' + bigEndian(count, 4);
}

std::string references(const std::vector<std::uint32_t>& items) {
    std::string out;
    for (auto item : items)
        out += bigEndian(item, 4);
    return out;
}

} // namespace

std::uint32_t BinaryPropertyListWriter::text(const std::string& text) {
    return add(marker(0x5, text.size()) + text);
}

std::uint32_t BinaryPropertyListWriter::array(const std::vector<std::uint32_t>& items) {
    return add(marker(0xA, items.size()) + references(items));
}

std::uint32_t BinaryPropertyListWriter::dictionary(const std::vector<std::uint32_t>& keys,
                                                   const std::vector<std::uint32_t>& values) {
    // The count comes from the keys alone, so there must be exactly as many values.
    return add(marker(0xD, keys.size()) + references(keys) + references(values));
}

std::uint32_t BinaryPropertyListWriter::reserve() {
    // The empty string only holds the place; it has no marker byte, so the object must be set
    // before bytes() is called.
    return add({});
}

void BinaryPropertyListWriter::setArray(std::uint32_t object,
                                        const std::vector<std::uint32_t>& items) {
    objects_.at(object) = marker(0xA, items.size()) + references(items);
}

void BinaryPropertyListWriter::setDictionary(std::uint32_t object,
                                             const std::vector<std::uint32_t>& keys,
                                             const std::vector<std::uint32_t>& values) {
    objects_.at(object) = marker(0xD, keys.size()) + references(keys) + references(values);
}

std::string BinaryPropertyListWriter::bytes(std::uint32_t top) const {
    std::string out = "bplist00";
    std::vector<std::uint32_t> offsets;
    for (const auto& object : objects_) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        out += object;
    }
    const auto table = static_cast<std::uint64_t>(out.size());
    for (auto offset : offsets)
        out += bigEndian(offset, 4);
    // The 32-byte trailer: six zero bytes, the widths of offsets and references (4 each), then
    // object count, top object and offset table position in eight bytes each.
    out += std::string(6, '\0') + "\x04\x04";
    out += bigEndian(objects_.size(), 8) + bigEndian(top, 8) + bigEndian(table, 8);
    return out;
}

std::uint32_t BinaryPropertyListWriter::add(std::string object) {
    objects_.push_back(std::move(object));
    return static_cast<std::uint32_t>(objects_.size() - 1);
}

std::string DeepPropertyList::bytes() const {
    return form == Form::xml ? xmlBytes(*this) : binaryBytes(*this);
}

void runOnThreadWithStack(const std::function<void()>& work, std::size_t stackBytes) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    auto* task = const_cast<std::function<void()>*>(&work);
    const int started = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            (*static_cast<std::function<void()>*>(argument))();
            return nullptr;
        },
        task);
    pthread_attr_destroy(&attributes);
    if (started != 0)
        throw std::runtime_error("could not start a thread");
    // The thread borrows `work` by pointer, so returning before it ends could leave that pointer
    // dangling.
    pthread_join(thread, nullptr);
}

} // namespace qrvn::test
