/*
 * Turns an errno value into an error whose message shows only the file's name, while the full path
 * and the code stay available to callers.
 */
#include "support/PlatformError.h"

#include <cstring>

namespace qrvn {

PlatformError PlatformError::fromErrno(int code, const std::string& path) {
    // "/tmp/a.txt" has its last slash at 4, so the name starts at 5; a path without a slash is
    // used whole.
    std::string name =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    std::string text;
    switch (code) {
    case ENOENT:
        text = "The file \u201c" + name + "\u201d doesn\u2019t exist.";
        break;
    case EACCES:
    case EPERM:
        text = "You don\u2019t have permission to use the file \u201c" + name + "\u201d.";
        break;
    case ENOEXEC:
        text = "The file \u201c" + name + "\u201d is not a program that can be run.";
        break;
    case ENOSPC:
        text = "There isn\u2019t enough space to write the file \u201c" + name + "\u201d.";
        break;
    default:
        text = "The operation on \u201c" + name + "\u201d couldn\u2019t be completed. (" +
               std::strerror(code) + ")";
    }
    return PlatformError(code, text, path);
}

} // namespace qrvn
