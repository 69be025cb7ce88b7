#pragma once
// Property lists nested deeper than any reader's stack allows, written by hand in both forms
// (libplist's writers recurse themselves), and a thread with the 512 KiB stack of a secondary
// thread on the Mac to read them on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qrvn::test {

struct DeepPropertyList {
    enum class Form { xml, binary };
    Form form = Form::xml;
    // Text members of the root dictionary, or of the one entry of an "SUFeedEntries" array.
    std::vector<std::pair<std::string, std::string>> texts;
    bool asFeedEntry = false;
    // Arrays inside one another under the key "Nested" beside the texts, the innermost holding
    // one text; 0 leaves the key out.
    std::size_t levels = 0;

    std::string bytes() const;
};

// The binary form written object by object, with 4-byte offsets and references, so that a
// test can write any shape: shared objects, a container inside itself.
class BinaryPropertyListWriter {
public:
    // Each returns the new object's number.
    std::uint32_t text(const std::string& text);
    std::uint32_t array(const std::vector<std::uint32_t>& items);
    std::uint32_t dictionary(const std::vector<std::uint32_t>& keys,
                             const std::vector<std::uint32_t>& values);
    // A number for a container set later, which may then refer to objects added after it.
    std::uint32_t reserve();
    void setArray(std::uint32_t object, const std::vector<std::uint32_t>& items);
    void setDictionary(std::uint32_t object, const std::vector<std::uint32_t>& keys,
                       const std::vector<std::uint32_t>& values);

    std::string bytes(std::uint32_t top) const;

private:
    std::uint32_t add(std::string object);
    std::vector<std::string> objects_;
};

// A stack of 512 KiB: what a secondary thread gets on the Mac.
inline constexpr std::size_t kSecondaryThreadStackBytes = 512 * 1024;

// Runs `work` on a fresh thread with a stack of `stackBytes` and waits for it to end.
void runOnThreadWithStack(const std::function<void()>& work,
                          std::size_t stackBytes = kSecondaryThreadStackBytes);

} // namespace qrvn::test
