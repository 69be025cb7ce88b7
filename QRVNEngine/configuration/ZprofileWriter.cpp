/*
 * Assembles the Java lines and hands them to the writer with a check that spots an active
 * JAVA_HOME export.
 */
#include "configuration/ZprofileWriter.h"

#include "support/Text.h"

namespace qrvn {

bool ZprofileWriter::hasActiveJavaHome(std::string_view text) {
    for (const auto& rawLine : splitLines(text)) {
        const auto line = trimmedSpacesAndTabs(rawLine);
        if (hasPrefix(line, "#"))
            continue;
        if (hasPrefix(line, "export JAVA_HOME="))
            return true;
    }
    return false;
}

FileAppendWriter::DiffPreview ZprofileWriter::previewJavaHome(bool addPathLine) const {
    std::vector<std::string> lines{"export JAVA_HOME=$(/usr/libexec/java_home)"};
    // The shell expands $JAVA_HOME when it reads this line, so the export above has to come first.
    if (addPathLine)
        lines.emplace_back("export PATH=\"$JAVA_HOME/bin:$PATH\"");
    return writer.preview(
        lines, "Java configuration",
        [](const std::string& text) { return hasActiveJavaHome(text); }, now());
}

} // namespace qrvn
