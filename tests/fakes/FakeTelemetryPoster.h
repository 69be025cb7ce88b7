#pragma once
// Telemetry posts without a network: each post takes the next scripted answer (an HTTP status,
// or nothing for a transport failure; 201 once the script is used up) and is recorded. A held
// poster keeps each post waiting until it is released or stopped.

#include "telemetry/TelemetryPosting.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qrvn::test {

class FakeTelemetryPoster final : public TelemetryPosting {
public:
    struct Post {
        std::string url;
        std::string body;
    };

    std::optional<int> post(const std::string& url, const std::string& body,
                            std::stop_token stop) override;

    // The answers of the next posts, in order.
    void script(std::initializer_list<std::optional<int>> answers);
    // Holds every later post until `release` (or a stop request, which fails the post).
    void hold();
    void release();

    std::vector<Post> posts() const;
    // Waits (real time, at most `timeout`) until at least `count` posts began.
    bool waitForPosts(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::deque<std::optional<int>> answers_;
    std::vector<Post> posts_;
    bool held_ = false;
};

} // namespace qrvn::test
