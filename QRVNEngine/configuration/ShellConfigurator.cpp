#include "configuration/ShellConfigurator.h"

#include "services/FileAppendWriter.h"

#include <string>

namespace qrvn {

bool ShellConfigurator::isConfigured() const {
    const auto home = fs->homeDirectory();
    if (!FileAppendWriter{home / ".zprofile", fs}.containsActiveLine(
            {std::string(zprofileBlockNeedle)}))
        return false;
    if (!FileAppendWriter{home / ".zshrc", fs}.containsActiveLine({std::string(zshrcBlockNeedle)}))
        return false;
    return fs->fileExists((home / ".env").string());
}

} // namespace qrvn
