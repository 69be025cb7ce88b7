#pragma once
// Fan-out: run several functions at once, each on a thread of its own, and wait for all.
// Threads rather than a fixed pool, so that a function may itself fan out and wait.

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace qrvn {

namespace detail {
template <class F> using ResultOf = std::invoke_result_t<std::decay_t<F>&>;

template <class Tuple, std::size_t... I> auto unwrapAll(Tuple& slots, std::index_sequence<I...>) {
    return std::make_tuple(std::move(*std::get<I>(slots))...);
}
} // namespace detail

// Runs every function concurrently and returns their results in argument order.
// When a function throws, the first exception is rethrown after all have ended.
template <class... F> auto concurrently(F&&... fs) {
    std::tuple<std::optional<detail::ResultOf<F>>...> slots;
    std::exception_ptr failure;
    std::mutex failureLock;
    {
        std::vector<std::jthread> threads;
        threads.reserve(sizeof...(F));
        auto start = [&](auto& slot, auto&& f) {
            threads.emplace_back(
                [&slot, &failure, &failureLock, f = std::forward<decltype(f)>(f)]() mutable {
                    try {
                        slot.emplace(f());
                    } catch (...) {
                        std::lock_guard lock(failureLock);
                        if (!failure)
                            failure = std::current_exception();
                    }
                });
        };
        std::apply([&](auto&... slot) { (start(slot, std::forward<F>(fs)), ...); }, slots);
    } // joins
    if (failure)
        std::rethrow_exception(failure);
    return detail::unwrapAll(slots, std::index_sequence_for<F...>{});
}

// Runs the function for every item concurrently; results keep the items' order.
template <class T, class F> auto concurrentMap(const std::vector<T>& items, F&& f) {
    using R = std::invoke_result_t<F&, const T&>;
    std::vector<std::optional<R>> slots(items.size());
    std::exception_ptr failure;
    std::mutex failureLock;
    {
        std::vector<std::jthread> threads;
        threads.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            threads.emplace_back([&, i] {
                try {
                    slots[i].emplace(f(items[i]));
                } catch (...) {
                    std::lock_guard lock(failureLock);
                    if (!failure)
                        failure = std::current_exception();
                }
            });
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    std::vector<R> results;
    results.reserve(items.size());
    for (auto& s : slots)
        results.push_back(std::move(*s));
    return results;
}

} // namespace qrvn
