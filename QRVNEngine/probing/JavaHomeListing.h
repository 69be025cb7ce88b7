#pragma once
// The list of installed JDKs that `/usr/libexec/java_home -V` prints on standard error.

#include "probing/JDKInfo.h"

#include <string_view>
#include <vector>

namespace qrvn {

// The JDKs of the lines shaped like
//     21.0.2 (arm64) "Eclipse Adoptium" - "OpenJDK 21.0.2" /Library/Java/…/Contents/Home
// in order, duplicates kept; every other line (headings, bare paths, messages) is ignored.
std::vector<JDKInfo> parseJavaHomeListing(std::string_view text);

} // namespace qrvn
