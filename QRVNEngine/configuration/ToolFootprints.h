#pragma once
// Signs on disk that a tool is set up, shared by the probes and the agents' note so that both
// read the Mac the same way. Looks only through the file system; never fails.

#include "services/FileSystemOperating.h"

#include <string_view>

namespace qrvn {

// The bundle name of the maker's Markdown editor app.
inline constexpr std::string_view pellumBundleName = "Pellum.app";

// Whether mise has installed versions of the tool: home/.local/share/mise/installs/<tool>
// lists an entry ("node", "ruby"). An unreadable folder counts as empty.
bool miseHasInstalls(const FileSystemOperating& fs, std::string_view tool);

} // namespace qrvn
