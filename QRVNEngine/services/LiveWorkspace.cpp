#include "services/Workspace.h"

#include <algorithm>
#include <exception>

namespace qrvn {

namespace {
constexpr std::size_t kMaxWorkspacePathLength = 4096;
}

bool isWorkspacePath(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.size() > kMaxWorkspacePathLength)
        return false;
    return std::none_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

LiveWorkspace::LiveWorkspace(std::shared_ptr<ProcessRunning> runner) : runner_(std::move(runner)) {}

bool LiveWorkspace::open(const std::string& path) {
    return isWorkspacePath(path) && run({path});
}

bool LiveWorkspace::openApplication(const std::string& appPath,
                                    const std::vector<std::string>& files) {
    if (!isWorkspacePath(appPath) ||
        !std::all_of(files.begin(), files.end(), [](const auto& f) { return isWorkspacePath(f); }))
        return false;
    std::vector<std::string> arguments{"-a", appPath};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return run(arguments);
}

bool LiveWorkspace::reveal(const std::string& path) {
    return isWorkspacePath(path) && run({"-R", path});
}

bool LiveWorkspace::run(const std::vector<std::string>& arguments) {
    if (!runner_)
        return false;
    try {
        const auto result = runner_->runWithTimeLimit("/usr/bin/open", arguments, std::nullopt,
                                                      Seconds(kOpenTimeLimitSeconds));
        return result && result->exitCode == 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qrvn
