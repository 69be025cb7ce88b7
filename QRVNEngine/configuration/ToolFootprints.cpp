/*
 * Lists the tool's installs folder through the file system, without running mise; an error reads
 * as nothing installed.
 */
#include "configuration/ToolFootprints.h"

#include <exception>

namespace qrvn {

bool miseHasInstalls(const FileSystemOperating& fs, std::string_view tool) {
    const auto folder = fs.homeDirectory() / ".local/share/mise/installs" / tool;
    try {
        return !fs.contentsOfDirectory(folder.string()).empty();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qrvn
