#pragma once
// Thins the progress reports of one download to about twenty for a known size, or one per
// 5 MiB otherwise, and keeps the last reading so that the final size can be shown once.
// The installer-package installer exposes it as its nested ProgressThrottle; the Java package
// fallback of the cask install thins its download with it too.

#include "services/HTTPFetching.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace qrvn {

class ProgressThrottle {
public:
    struct Progress {
        std::int64_t received = 0;
        std::optional<std::int64_t> total;
        bool operator==(const Progress&) const = default;
    };

    // Records the reading and answers whether it should be reported now.
    bool shouldReport(std::int64_t received, std::optional<std::int64_t> total);

    // After the download: the latest reading when it was never reported (and marks it
    // reported), otherwise nothing.
    std::optional<Progress> takeUnreportedProgress();

    // A download progress callback that hands on only the readings this throttle lets through.
    // The throttle must outlive the download.
    DownloadProgress gate(DownloadProgress report);

private:
    std::mutex lock_;
    std::int64_t lastReported_ = 0;
    std::optional<Progress> latest_;
};

// "Downloaded 1.5 MB" or "Downloaded 1.5 MB of 10.0 MB" (megabytes of 1,048,576 bytes).
std::string downloadProgressText(std::int64_t received, std::optional<std::int64_t> total);

} // namespace qrvn
