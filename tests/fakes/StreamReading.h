#pragma once
// Reading an event stream to its end in a test: real time, bounded.

#include "support/EventStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

namespace qrvn::test {

// Every event of `stream` until it finishes, giving up (as a test failure) after `limit`.
template <class T>
std::vector<T> readAll(EventStream<T>& stream,
                       std::chrono::steady_clock::duration limit = std::chrono::seconds(20)) {
    std::vector<T> events;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline)
        if (auto event = stream.nextFor(std::chrono::milliseconds(100), &ended))
            events.push_back(std::move(*event));
    EXPECT_TRUE(ended) << "the stream did not end";
    return events;
}

// The events of a remedy's stream up to its `completed` or `canceled` (each awaited at most
// `limit`), asking `task` to stop when `trigger` arrives: a user who cancels at that moment.
template <class T>
std::vector<T>
readStoppingAt(EventStream<T>& stream, const T& trigger, std::stop_source task,
               std::chrono::steady_clock::duration limit = std::chrono::seconds(20)) {
    std::vector<T> events;
    while (auto event = stream.nextFor(limit)) {
        events.push_back(*event);
        if (*event == trigger)
            task.request_stop();
        if (event->template as<typename T::Canceled>() ||
            event->template as<typename T::Completed>())
            break;
    }
    return events;
}

// The text lines among `events`, in order: those whose event holds an `Event::Output`.
template <class Event> std::vector<std::string> outputLines(const std::vector<Event>& events) {
    std::vector<std::string> lines;
    for (const auto& event : events)
        if (const auto* output = event.template as<typename Event::Output>())
            lines.push_back(output->line);
    return lines;
}

} // namespace qrvn::test
