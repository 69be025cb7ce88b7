#pragma once
// The Java block of ~/.zprofile, which sets JAVA_HOME to the JDK that /usr/libexec/java_home
// selects each time a login shell starts. Only the change is computed here; the caller applies
// it (FileAppendWriter::apply) when it is not already set.

#include "services/FileAppendWriter.h"

#include <chrono>
#include <functional>
#include <string_view>

namespace qrvn {

struct ZprofileWriter {
    // Built with its target at ~/.zprofile.
    FileAppendWriter writer;
    std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
    };

    // The marker comment "Java configuration", the JAVA_HOME line and, when asked, the PATH
    // line, unless an active line already exports JAVA_HOME. Writes nothing.
    // Throws FileAppendWriter::WriteError (existingFileUnreadable).
    FileAppendWriter::DiffPreview previewJavaHome(bool addPathLine) const;

    // Whether a line, trimmed of blanks and tabs and not a comment, begins with
    // "export JAVA_HOME=" (any value counts).
    static bool hasActiveJavaHome(std::string_view text);
};

} // namespace qrvn
