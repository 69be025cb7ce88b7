#pragma once
// A workspace that records each request ("open <path>", "open -a <app> [files…]",
// "open -R <path>") and answers with `succeeds`.

#include "services/Workspace.h"

#include <mutex>
#include <string>
#include <vector>

namespace qrvn::test {

class RecordingWorkspace final : public Workspace {
public:
    bool succeeds = true;

    bool open(const std::string& path) override { return record("open " + path); }
    bool openApplication(const std::string& appPath,
                         const std::vector<std::string>& files = {}) override {
        std::string line = "open -a " + appPath;
        for (const auto& file : files)
            line += " " + file;
        return record(line);
    }
    bool reveal(const std::string& path) override { return record("open -R " + path); }

    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    bool record(std::string line) {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(line));
        return succeeds;
    }
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

} // namespace qrvn::test
