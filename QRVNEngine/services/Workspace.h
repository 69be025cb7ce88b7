#pragma once
// Opening files, folders and applications the way the Finder does, and revealing an item in a
// Finder window. Every request names an absolute path; nothing goes through a shell.

#include "services/ProcessRunning.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

class Workspace {
public:
    virtual ~Workspace() = default;
    // Opens the file or folder at `path` with its default application.
    virtual bool open(const std::string& path) = 0;
    // Opens the application bundle at `appPath`, handing it `files` to open (none: just starts
    // or brings forward the application).
    virtual bool openApplication(const std::string& appPath,
                                 const std::vector<std::string>& files = {}) = 0;
    // Shows `path` selected in a Finder window.
    virtual bool reveal(const std::string& path) = 0;
};

// True for an absolute path ("/" first) of at most 4,096 bytes without control characters.
bool isWorkspacePath(std::string_view path);

// Runs "/usr/bin/open" with the request's arguments through a process runner, bounded by
// kOpenTimeLimitSeconds. Paths that `isWorkspacePath` refuses are not handed over: false.
class LiveWorkspace final : public Workspace {
public:
    static constexpr double kOpenTimeLimitSeconds = 10;

    explicit LiveWorkspace(std::shared_ptr<ProcessRunning> runner);
    bool open(const std::string& path) override;
    bool openApplication(const std::string& appPath,
                         const std::vector<std::string>& files = {}) override;
    bool reveal(const std::string& path) override;

private:
    bool run(const std::vector<std::string>& arguments);
    std::shared_ptr<ProcessRunning> runner_;
};

} // namespace qrvn
