#pragma once
// The window's content: consent until the user has consented; then the paper colour while the
// Mac's architecture is probed; then a stop screen on a Mac the apps cannot serve, else the
// welcome screen with the workflow screen pushed on the navigation path above it.
//
// The probes run off the user-interface thread and post their results back through the
// dispatcher; a result that arrives after the view is gone is dropped. Each time the consented
// content appears the view reports it: "app_launched" the first time in the process (with the
// machine's properties, or bare in fixture mode), "app_reopened" with the seconds since the last
// appearance afterwards.

#include "flow/RunLifecycle.h"
#include "flow/SetupFlowModel.h"
#include "flow/SetupRunScreen.h"
#include "probing/Architecture.h"
#include "probing/SystemProfile.h"
#include "services/AppServices.h"
#include "support/Clock.h"
#include "support/MainDispatcher.h"
#include "views/AppNavigation.h"
#include "views/FeldrakeLinks.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QStackedLayout;

namespace qrvn {

class SetupWorkflowView;

// The screen the root shows below any pushed screen; `paper` while the architecture is unknown.
enum class RootScreen { consent, paper, appleSiliconRequired, macOSUpgradeRequired, welcome };

// The oldest macOS the apps support.
inline constexpr int kMinimumMacOSMajor = 15;

// Consent first; then nothing but the paper until the architecture is known; then an Intel Mac
// stops, then a macOS older than the minimum (a major of 0, no version known, does not stop).
// An unknown architecture lets the user through.
RootScreen chooseRootScreen(bool consented, std::optional<Architecture> architecture,
                            int macOSMajor);

// The name `current-screen` reports and screenshots are named by.
const char* rootScreenName(RootScreen screen);

// The kind of Mac the run bookkeeping names screens by.
enum class RootKind { intel, oldMacOS, normal };
RootKind rootKind(Architecture architecture, int macOSMajor);

// The screen name the run bookkeeping reports: the stop screens' own; on a supported Mac with
// nothing pushed (or the navigation gone) "done" once the run reached its done screen, else
// "welcome"; with the workflow pushed, its step's screen identifier, else "setup_workflow".
std::string telemetryScreenName(RootKind kind, const AppNavigation* navigation,
                                const SetupRunState& runState);

// What the root view reaches, handed to it at creation.
struct RootEnvironment {
    AppServices services;
    LinkServices links; // `links.store` holds the consent flag ("<userDefaultsPrefix>.consented")
    std::shared_ptr<MainDispatcher> dispatcher; // the user-interface thread; required
    std::shared_ptr<Clock> clock = Clock::system();
    RunLifecycle* lifecycle = nullptr; // none: RunLifecycle::shared()
    SetupRunScreen* runScreen = &SetupRunScreen::shared();
    int macOSMajor = 0; // the running macOS
    // Runs work off the user-interface thread; empty: a detached thread of its own.
    std::function<void(std::function<void()>)> runInBackground;
    // The probes, run in the background; empty: the live system profiler over `services`.
    std::function<Architecture()> detectArchitecture;
    std::function<std::optional<SystemProfile>()> profileMachine;
    // The run identifier; empty: the telemetry service's, lower-cased.
    std::string runID;
    std::int32_t pid = 0; // 0: this process's
    // Ends the application (the stop screens' Quit, the competing owner's cancel).
    std::function<void()> quit;
    // The workflow model's collaborators, before the view fills in the dispatcher, clock,
    // run-screen record, background runner and quit.
    SetupFlowModel::Collaborators flow{};
};

class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(RootEnvironment environment, QWidget* parent = nullptr);

    AppNavigation& navigation() { return *navigation_; }
    // The name of the screen shown: the workflow's page when it is pushed, else the root screen.
    QString currentScreenName() const;
    QWidget* currentScreen() const { return current_; }
    // The workflow screen while it is pushed.
    SetupWorkflowView* workflowView() const;

    const std::optional<Architecture>& architecture() const { return architecture_; }
    const std::optional<SystemProfile>& profile() const { return profile_; }
    // The screen name the run bookkeeping reports now.
    std::string telemetryScreenName() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    // The start-up task, each time the consented content appears.
    void launchTask();
    void afterProbes();
    void runInBackground(std::function<void()> work) const;
    RunLifecycle& lifecycle() const;

    RootEnvironment environment_;
    AppNavigation* navigation_;
    QStackedLayout* stack_;
    QWidget* current_ = nullptr;
    QString currentName_;
    std::optional<Architecture> architecture_;
    std::optional<SystemProfile> profile_;
    bool appeared_ = false; // the consented content is on show
    bool probing_ = false;  // a start-up task's probes are running
};

} // namespace qrvn
