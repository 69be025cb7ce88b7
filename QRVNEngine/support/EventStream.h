#pragma once
// An unbounded, thread-safe stream of events from one or more producers to one consumer.
// The consumer reads with a blocking next(); a consumer that stops reading before the end
// (cancel() or destruction) runs the stream's on-termination action once, which is how a
// consumer that walks away stops the work behind the stream.

#include <condition_variable>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qrvn {

template <class T> class EventStream {
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<T> queue;
        bool finished = false;  // producer ended the stream
        bool canceled = false;  // consumer walked away
        std::function<void()> onTermination;
    };

public:
    // The producer's side. Copyable; every copy feeds the same stream.
    class Continuation {
    public:
        // Queues an event; returns false when the consumer has gone or the stream ended.
        bool send(T value) const {
            std::lock_guard lock(state_->mutex);
            if (state_->finished || state_->canceled)
                return false;
            state_->queue.push_back(std::move(value));
            state_->ready.notify_one();
            return true;
        }
        // Ends the stream; events already queued are still delivered.
        void finish() const {
            std::lock_guard lock(state_->mutex);
            state_->finished = true;
            state_->onTermination = nullptr;
            state_->ready.notify_all();
        }
        // Installs the action run when the consumer stops reading before the end. When the
        // consumer has already gone, the action runs at once on this thread.
        void setOnTermination(std::function<void()> action) const {
            std::unique_lock lock(state_->mutex);
            if (state_->canceled) {
                lock.unlock();
                if (action)
                    action();
                return;
            }
            if (!state_->finished)
                state_->onTermination = std::move(action);
        }
        bool isTerminated() const {
            std::lock_guard lock(state_->mutex);
            return state_->finished || state_->canceled;
        }

    private:
        friend class EventStream;
        explicit Continuation(std::shared_ptr<State> s) : state_(std::move(s)) {}
        std::shared_ptr<State> state_;
    };

    static std::pair<EventStream, Continuation> make() {
        auto state = std::make_shared<State>();
        return {EventStream(state), Continuation(state)};
    }

    EventStream(EventStream&&) noexcept = default;
    EventStream& operator=(EventStream&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;
    ~EventStream() { cancel(); }

    // Blocks until the next event; nothing once the stream has ended and is drained.
    std::optional<T> next() {
        if (!state_)
            return std::nullopt;
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] {
            return !state_->queue.empty() || state_->finished || state_->canceled;
        });
        return popLocked();
    }

    // Like next(), but gives up after the timeout. `ended` tells the two "nothing"s apart.
    std::optional<T> nextFor(std::chrono::nanoseconds timeout, bool* ended = nullptr) {
        if (!state_) {
            if (ended)
                *ended = true;
            return std::nullopt;
        }
        std::unique_lock lock(state_->mutex);
        state_->ready.wait_for(lock, timeout, [&] {
            return !state_->queue.empty() || state_->finished || state_->canceled;
        });
        auto value = popLocked();
        if (ended)
            *ended = !value && (state_->finished || state_->canceled);
        return value;
    }

    // The consumer stops reading. Runs the on-termination action unless the stream had ended.
    void cancel() {
        if (!state_)
            return;
        std::function<void()> action;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->canceled)
                return;
            state_->canceled = true;
            state_->queue.clear();
            if (!state_->finished)
                action = std::move(state_->onTermination);
            state_->onTermination = nullptr;
            state_->ready.notify_all();
        }
        if (action)
            action();
    }

    // Reads every remaining event.
    template <class F> void forEach(F&& f) {
        while (auto v = next())
            f(*v);
    }

private:
    explicit EventStream(std::shared_ptr<State> s) : state_(std::move(s)) {}

    std::optional<T> popLocked() {
        if (state_->queue.empty())
            return std::nullopt;
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        return value;
    }

    std::shared_ptr<State> state_;
};

} // namespace qrvn
