#include "services/TerminalCommandFile.h"

#include "services/AtomicFile.h"
#include "support/PlatformError.h"
#include "support/TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qrvn {

std::filesystem::path terminalCommandFolder() {
    return privateTemporaryDirectory() / "Quorvane-terminal";
}

std::string shellSingleQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::filesystem::path writeTerminalCommandFile(const std::string& name, const std::string& command,
                                               const std::filesystem::path& folder) {
    const bool validName = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
    if (!validName)
        throw PlatformError(EINVAL, "The file name \u201c" + name + "\u201d is invalid.", name);

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw PlatformError::fromErrno(ec.value(), folder.string());
    // The folder holds files the user will run: it must be a real folder of this user (not a
    // link, not someone else's), and it is kept private.
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0)
        throw PlatformError::fromErrno(errno, folder.string());
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        throw PlatformError(EPERM, "The folder \u201c" + folder.string() + "\u201d is not private.",
                            folder.string());
    if ((info.st_mode & 07777) != 0700 && chmod(folder.c_str(), 0700) != 0)
        throw PlatformError::fromErrno(errno, folder.string());

    const auto file = folder / (name + ".command");
    const std::string text = "#!/bin/zsh\ncd ~ || exit 1\nclear\nprintf '%s\\n\\n' " +
                             shellSingleQuoted(command) + "\nexec \"${SHELL:-/bin/zsh}\" -l\n";
    // Replaced by a rename, never written through a link, with its mode from the first byte.
    writeFileAtomicallyWithMode(file, text, 0755);
    return file;
}

} // namespace qrvn
