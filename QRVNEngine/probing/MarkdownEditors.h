#pragma once
// The Markdown editors installed on the Mac.

namespace qrvn {

struct MarkdownEditors {
    bool tolaria = false;
    bool obsidian = false;
    bool pellum = false; // the maker's own Markdown project editor

    bool operator==(const MarkdownEditors&) const = default;
};

} // namespace qrvn
