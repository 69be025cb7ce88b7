#pragma once
// Reading an event stream to its end in a test: real time, bounded.

#include "support/EventStream.h"

#include <gtest/gtest.h>

#include <chrono>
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

} // namespace qrvn::test
