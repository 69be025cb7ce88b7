#pragma once
// A thread-safe stream of events from one or more producers to one consumer. The consumer
// reads with a blocking next(); a consumer that stops reading before the end (cancel() or
// destruction) runs the stream's on-termination action once, which is how a consumer that walks
// away stops the work behind the stream. An action installed for any end also runs, once, when
// the producer finishes the stream, so that what the work left behind is cleaned up either way.
//
// A stream may be bounded: each event has a weight (its size, say), and a producer that would
// go past the capacity waits until the consumer has taken enough, so nothing is ever dropped.
// Producers hand over several events with one lock and one wake-up (sendAll); the consumer takes
// everything queued at once and reads it without the lock. A producer may also hand over events
// that the consumer makes as it reads them (sendDeferred), so that what they own is allocated
// and freed on the consumer's thread alone.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace qrvn {

// When a stream's on-termination action runs.
enum class StreamTermination {
    consumerLeaves, // only when the consumer stops reading before the end
    anyEnd,         // also when the producer finishes the stream
};

template <class T> class EventStream {
public:
    using Weigh = std::function<std::size_t(const T&)>;

    // Events made when the consumer reads them: make(0), make(1), … make(size() - 1), each once,
    // on the consumer's thread. make() gives the event in the form next() returns, so that it
    // is built in place.
    class Deferred {
    public:
        virtual ~Deferred() = default;
        virtual std::size_t size() const = 0;
        virtual std::optional<T> make(std::size_t index) = 0;
    };

private:
    // Events handed over together: ready ones, or deferred ones.
    struct Batch {
        std::vector<T> values;
        std::unique_ptr<Deferred> deferred;
        std::size_t size() const { return deferred ? deferred->size() : values.size(); }
    };

    struct State {
        std::mutex mutex;
        std::condition_variable ready;     // the consumer waits for events
        std::condition_variable room;      // producers wait for room
        std::deque<Batch> queue;           // the events in order, as they were handed over
        std::vector<std::vector<T>> spare; // emptied by the consumer, for producers to fill again
        std::size_t capacity = 0;          // 0: unbounded
        Weigh weigh;
        std::size_t queuedWeight = 0;       // of `queue`
        std::size_t takenWeight = 0;        // of the batch the consumer is reading
        bool finished = false;              // producer ended the stream
        std::atomic<bool> canceled = false; // consumer walked away
        std::function<void()> onTermination;
        bool terminationOnFinish = false; // onTermination also runs at finish()
    };

public:
    // The producer's side. Copyable; every copy feeds the same stream.
    class Continuation {
    public:
        // Queues an event; returns false when the consumer has gone or the stream ended. On a
        // bounded stream, waits while the stream is full.
        bool send(T value) const {
            std::vector<T> one;
            one.push_back(std::move(value));
            return sendAll(std::move(one));
        }
        // Queues the events in order, with one lock and one wake-up.
        bool sendAll(std::vector<T>&& values) const {
            std::vector<T> taken = std::move(values);
            return sendAll(taken);
        }
        // The same, leaving `values` empty, with the room of a batch the consumer has read
        // where there is one (so that a busy producer does not allocate it again).
        bool sendAll(std::vector<T>& values) const {
            std::size_t weight = 0;
            if (state_->capacity)
                for (const auto& v : values)
                    weight += state_->weigh(v);
            std::unique_lock lock(state_->mutex);
            if (!waitForRoom(lock))
                return false;
            if (values.empty())
                return true;
            Batch batch;
            batch.values = std::move(values);
            values.clear();
            if (!state_->spare.empty()) {
                values.swap(state_->spare.back());
                state_->spare.pop_back();
            }
            queueLocked(std::move(batch), weight);
            return true;
        }
        // Queues events that the consumer makes as it reads them; `weight` is theirs together.
        bool sendDeferred(std::unique_ptr<Deferred> events, std::size_t weight) const {
            std::unique_lock lock(state_->mutex);
            if (!waitForRoom(lock))
                return false;
            if (!events || events->size() == 0)
                return true;
            Batch batch;
            batch.deferred = std::move(events);
            queueLocked(std::move(batch), state_->capacity ? weight : 0);
            return true;
        }
        // Ends the stream; events already queued are still delivered. An action installed for
        // any end runs on this thread, after the consumer has been woken.
        void finish() const {
            std::function<void()> action;
            {
                std::lock_guard lock(state_->mutex);
                if (!state_->finished && state_->terminationOnFinish)
                    action = std::move(state_->onTermination);
                state_->finished = true;
                state_->onTermination = nullptr;
                state_->ready.notify_all();
                state_->room.notify_all();
            }
            if (action)
                action();
        }
        // Installs the action run when the consumer stops reading before the end, or with
        // `anyEnd` also when the stream is finished. When that has already happened, the action
        // runs at once on this thread.
        void setOnTermination(std::function<void()> action,
                              StreamTermination when = StreamTermination::consumerLeaves) const {
            std::unique_lock lock(state_->mutex);
            const bool ended =
                state_->canceled || (state_->finished && when == StreamTermination::anyEnd);
            if (ended) {
                lock.unlock();
                if (action)
                    action();
                return;
            }
            if (!state_->finished) {
                state_->onTermination = std::move(action);
                state_->terminationOnFinish = when == StreamTermination::anyEnd;
            }
        }
        bool isTerminated() const {
            std::lock_guard lock(state_->mutex);
            return state_->finished || state_->canceled;
        }

    private:
        friend class EventStream;
        explicit Continuation(std::shared_ptr<State> s) : state_(std::move(s)) {}

        // On a bounded stream, waits while it is full; false once the stream has ended.
        bool waitForRoom(std::unique_lock<std::mutex>& lock) const {
            if (state_->capacity)
                state_->room.wait(lock, [&] {
                    return state_->finished || state_->canceled ||
                           state_->queuedWeight + state_->takenWeight < state_->capacity;
                });
            return !state_->finished && !state_->canceled;
        }
        void queueLocked(Batch&& batch, std::size_t weight) const {
            const bool wasEmpty = state_->queue.empty();
            state_->queue.push_back(std::move(batch));
            state_->queuedWeight += weight;
            if (wasEmpty)
                state_->ready.notify_one();
        }

        std::shared_ptr<State> state_;
    };

    // An unbounded stream, or one holding at most about `capacity` of weight (each event
    // weighing 1 unless `weigh` says otherwise).
    static std::pair<EventStream, Continuation> make(std::size_t capacity = 0,
                                                     Weigh weigh = nullptr) {
        auto state = std::make_shared<State>();
        state->capacity = capacity;
        state->weigh = weigh ? std::move(weigh) : Weigh([](const T&) { return std::size_t{1}; });
        return {EventStream(state), Continuation(state)};
    }

    EventStream(EventStream&& other) noexcept
        : state_(std::move(other.state_)), batch_(std::move(other.batch_)), next_(other.next_),
          read_(std::move(other.read_)) {}
    EventStream& operator=(EventStream&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
            batch_ = std::move(other.batch_);
            next_ = other.next_;
            read_ = std::move(other.read_);
        }
        return *this;
    }
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;
    ~EventStream() { cancel(); }

    // Blocks until the next event; nothing once the stream has ended and is drained.
    std::optional<T> next() {
        if (!state_ || state_->canceled)
            return std::nullopt;
        if (!batch_.empty())
            return popBatch();
        std::unique_lock lock(state_->mutex);
        releaseBatchLocked();
        state_->ready.wait(
            lock, [&] { return !state_->queue.empty() || state_->finished || state_->canceled; });
        return takeLocked();
    }

    // Like next(), but gives up after the timeout. `ended` tells the two "nothing"s apart.
    std::optional<T> nextFor(std::chrono::nanoseconds timeout, bool* ended = nullptr) {
        if (!state_ || state_->canceled) {
            if (ended)
                *ended = true;
            return std::nullopt;
        }
        if (ended)
            *ended = false;
        if (!batch_.empty())
            return popBatch();
        std::unique_lock lock(state_->mutex);
        releaseBatchLocked();
        state_->ready.wait_for(lock, timeout, [&] {
            return !state_->queue.empty() || state_->finished || state_->canceled;
        });
        auto value = takeLocked();
        if (ended)
            *ended = !value && (state_->finished || state_->canceled);
        return value;
    }

    // The consumer stops reading. Runs the on-termination action unless the stream had ended.
    // May be called from another thread while the consumer waits in next().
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
            state_->queuedWeight = 0;
            if (!state_->finished)
                action = std::move(state_->onTermination);
            state_->onTermination = nullptr;
            state_->ready.notify_all();
            state_->room.notify_all();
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

    std::optional<T> popBatch() {
        auto& front = batch_.front();
        std::optional<T> value = front.deferred ? front.deferred->make(next_)
                                                : std::optional<T>(std::move(front.values[next_]));
        if (++next_ == front.size()) {
            if (!front.deferred && read_.size() < kSpareBatches) {
                front.values.clear();
                read_.push_back(std::move(front.values));
            }
            batch_.pop_front();
            next_ = 0;
        }
        return value;
    }

    // The consumer has read its whole batch: its weight no longer counts, and the emptied
    // vectors go back to the producers.
    void releaseBatchLocked() {
        for (auto& v : read_)
            if (state_->spare.size() < kSpareBatches)
                state_->spare.push_back(std::move(v));
        read_.clear();
        if (state_->takenWeight) {
            state_->takenWeight = 0;
            state_->room.notify_all();
        }
    }

    std::optional<T> takeLocked() {
        if (state_->queue.empty() || state_->canceled)
            return std::nullopt;
        batch_.swap(state_->queue);
        next_ = 0;
        state_->takenWeight = state_->queuedWeight;
        state_->queuedWeight = 0;
        return popBatch();
    }

    std::shared_ptr<State> state_;
    std::deque<Batch> batch_;          // taken from the queue, read by the consumer alone
    std::size_t next_ = 0;             // in batch_.front()
    std::vector<std::vector<T>> read_; // emptied vectors of the batch, to give back
    static constexpr std::size_t kSpareBatches = 8;
};

} // namespace qrvn
