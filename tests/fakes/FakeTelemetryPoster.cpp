/*
 * Records each post and answers it from a queue. A single condition variable serves both waits:
 * held posts wait for release or stop, and tests wait for a number of recorded posts.
 */
#include "fakes/FakeTelemetryPoster.h"

namespace qrvn::test {

std::optional<int> FakeTelemetryPoster::post(const std::string& url, const std::string& body,
                                             std::stop_token stop) {
    std::unique_lock lock(mutex_);
    posts_.push_back(Post{url, body});
    changed_.notify_all();
    // The post is already recorded, so waitForPosts can see it while held. The wait gives false
    // only if a stop is requested while still held; that path uses up no scripted answer.
    if (held_ && !changed_.wait(lock, stop, [&] { return !held_; }))
        return std::nullopt;
    if (answers_.empty())
        return 201;
    const auto answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void FakeTelemetryPoster::script(std::initializer_list<std::optional<int>> answers) {
    std::lock_guard lock(mutex_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void FakeTelemetryPoster::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void FakeTelemetryPoster::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

std::vector<FakeTelemetryPoster::Post> FakeTelemetryPoster::posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
}

bool FakeTelemetryPoster::waitForPosts(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return posts_.size() >= count; });
}

} // namespace qrvn::test
