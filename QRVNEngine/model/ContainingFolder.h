#pragma once
// The folder that holds a file: its path with the last component removed.

#include <string>
#include <string_view>

namespace qrvn {

// "/Users/ana/.claude/local/claude" gives "/Users/ana/.claude/local". Trailing slashes are not
// a component; a file at the root gives "/", a bare name gives ".".
inline std::string containingFolder(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

} // namespace qrvn
