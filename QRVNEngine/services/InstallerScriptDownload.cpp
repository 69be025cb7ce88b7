/*
 * Decides by plain text checks whether an installer address may enter a command line, and clears
 * away the script's folder after a run without letting a failure there reach the caller.
 */
#include "services/InstallerScriptDownload.h"

#include <exception>
#include <string>

namespace qrvn {

namespace {

bool isAddressCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/' || c == ':' || c == '%';
}

} // namespace

bool acceptsInstallerScriptAddress(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    if (!address.starts_with(scheme))
        return false;
    const auto rest = address.substr(scheme.size());
    const auto host = rest.substr(0, rest.find('/'));
    if (host.empty() || host.front() == ':' || host.front() == '.')
        return false;
    for (char c : address)
        if (!isAddressCharacter(c))
            return false;
    return true;
}

void removeInstallerScriptFolder(FileSystemOperating& fs,
                                 const std::filesystem::path& folder) noexcept {
    try {
        // removeItem may throw for a missing item, so a folder that is already gone is passed
        // over.
        if (fs.fileExists(folder.string()))
            fs.removeItem(folder);
    } catch (const std::exception&) {
        // What is left is private and named afresh each run.
    }
}

} // namespace qrvn
