#pragma once
// How the workflow screens follow the flow model: an observer list, and `Published<T>`, a value
// that tells the list after each change which property changed. The screens subscribe and redraw
// from the model's values; the handle of a subscription ends it when it goes. Main thread only:
// nothing here is locked.

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qrvn {

// The flow model's properties that the screens observe.
enum class FlowProperty {
    profile,
    probes,
    workflow,
    step,
    verifyResult,
    outcomeAudit,
    outcomeLines,
    pendingInstall,
    clicksGuarded,
    failedStageErrors,
    failedStageRequiresMacOSUpdate,
    failedStageLinks,
    failedStageRemediations,
    failedToolsCause,
    administratorRefusals,
    userPackageResults,
    damagedToolsStillPresent,
    damagedToolsSurvivedReinstall,
    xcodeLicenseSkipped,
    xcodeLicenseRequiredByInstall,
    xcodeLicenseRefusedAfterAccept,
    createdProjectPaths,
    loginShellFiles,
};

struct FlowObserverList;

class FlowObservers {
public:
    using Observer = std::function<void(FlowProperty)>;

    // Ends its subscription when it is destroyed or reset; outliving the list is harmless.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept
            : list_(std::move(other.list_)), id_(other.id_) {}
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                reset();
                list_ = std::move(other.list_);
                id_ = other.id_;
            }
            return *this;
        }
        ~Subscription() { reset(); }
        void reset();

    private:
        friend class FlowObservers;
        std::weak_ptr<FlowObserverList> list_;
        std::uint64_t id_ = 0;
    };

    FlowObservers();
    FlowObservers(const FlowObservers&) = delete;
    FlowObservers& operator=(const FlowObservers&) = delete;

    [[nodiscard]] Subscription subscribe(Observer observer);

    // Tells every observer, in subscription order. An observer that subscribes during the call
    // hears from the next one; one that unsubscribes is not called afterwards.
    void notify(FlowProperty property) const;

private:
    std::shared_ptr<FlowObserverList> list_;
};

struct FlowObserverList {
    std::map<std::uint64_t, std::shared_ptr<FlowObservers::Observer>> observers;
    std::uint64_t nextID = 1;
};

inline void FlowObservers::Subscription::reset() {
    if (auto list = list_.lock())
        list->observers.erase(id_);
    list_.reset();
}

inline FlowObservers::FlowObservers() : list_(std::make_shared<FlowObserverList>()) {}

inline FlowObservers::Subscription FlowObservers::subscribe(Observer observer) {
    Subscription subscription;
    subscription.id_ = list_->nextID++;
    list_->observers.emplace(subscription.id_, std::make_shared<Observer>(std::move(observer)));
    subscription.list_ = list_;
    return subscription;
}

inline void FlowObservers::notify(FlowProperty property) const {
    const auto list = list_; // kept alive through the calls
    std::vector<std::pair<std::uint64_t, std::weak_ptr<Observer>>> snapshot;
    for (const auto& [id, observer] : list->observers)
        snapshot.emplace_back(id, observer);
    for (const auto& [id, weak] : snapshot) {
        if (!list->observers.contains(id))
            continue;
        if (const auto observer = weak.lock(); observer && *observer)
            (*observer)(property);
    }
}

// A property that the screens observe. `set` stores a new value and, when it differs from the
// old one (for values that compare), runs the change hook and notifies; `modify` changes the
// value in place and always notifies.
template <class T> class Published {
public:
    using ChangeHook = std::function<void(const T& old)>;

    Published(FlowObservers& observers, FlowProperty property, T initial = T{},
              ChangeHook hook = {})
        : observers_(observers), property_(property), value_(std::move(initial)),
          hook_(std::move(hook)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    void set(T value) {
        if constexpr (std::equality_comparable<T>) {
            if (value == value_)
                return;
        }
        T old = std::exchange(value_, std::move(value));
        observers_.notify(property_);
        if (hook_)
            hook_(old);
    }

    template <class F> void modify(F&& change) {
        std::forward<F>(change)(value_);
        observers_.notify(property_);
    }

private:
    FlowObservers& observers_;
    FlowProperty property_;
    T value_;
    ChangeHook hook_;
};

} // namespace qrvn
