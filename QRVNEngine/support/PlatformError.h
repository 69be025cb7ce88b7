#pragma once
// The error an operation on the machine reports: the system's error number and a
// user-readable description of what failed.

#include <cerrno>
#include <stdexcept>
#include <string>

namespace qrvn {

class PlatformError : public std::runtime_error {
public:
    PlatformError(int code, std::string description, std::string path = {})
        : std::runtime_error(std::move(description)), code_(code), path_(std::move(path)) {}

    int code() const noexcept { return code_; }
    const std::string& path() const noexcept { return path_; }
    std::string description() const { return what(); }

    // An error for `errno`-style code about a file or program at `path`, described the way
    // the user would read it.
    static PlatformError fromErrno(int code, const std::string& path);

private:
    int code_;
    std::string path_;
};

} // namespace qrvn
