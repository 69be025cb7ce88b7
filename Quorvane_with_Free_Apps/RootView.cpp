/*
 * Keeps one screen on show, chosen from the stored consent, the probed architecture, the macOS
 * version and the navigation path. Screen changes go through render(), which builds a screen only
 * when the wanted name differs from the current one. When the view appears with consent given,
 * launchTask() probes what is still unknown in the background and posts the results to the
 * user-interface thread, where afterProbes() reports the appearance. The probes work on copies and
 * leave the view's members to that thread. The environment's dispatcher, clock, consent store and
 * run-screen record are used without a null test and must be set.
 */
#include "RootView.h"

#include "model/ConsentFlags.h"
#include "probing/SystemProfiler.h"
#include "telemetry/TelemetryEvents.h"
#include "telemetry/TelemetryService.h"
#include "views/AppleSiliconRequiredView.h"
#include "views/ConsentView.h"
#include "views/MacOSUpgradeRequiredView.h"
#include "views/SetupWorkflowView.h"
#include "views/WelcomeView.h"

#include <QApplication>
#include <QShowEvent>
#include <QStackedLayout>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace qrvn {

// The order decides when several tests apply: an Intel Mac with macOS 14 gets the Apple silicon
// screen, not the upgrade one. With another architecture 14 is below 15 and stops, while 15 and 0
// both reach the welcome screen.
RootScreen chooseRootScreen(bool consented, std::optional<Architecture> architecture,
                            int macOSMajor) {
    if (!consented)
        return RootScreen::consent;
    if (!architecture)
        return RootScreen::paper;
    if (*architecture == Architecture::intel)
        return RootScreen::appleSiliconRequired;
    if (macOSMajor > 0 && macOSMajor < kMinimumMacOSMajor)
        return RootScreen::macOSUpgradeRequired;
    return RootScreen::welcome;
}

const char* rootScreenName(RootScreen screen) {
    switch (screen) {
    case RootScreen::consent:
        return "consent";
    case RootScreen::paper:
        return "paper";
    case RootScreen::appleSiliconRequired:
        return "apple-silicon-required";
    case RootScreen::macOSUpgradeRequired:
        return "macos-upgrade-required";
    case RootScreen::welcome:
        return "welcome";
    }
    return "unknown";
}

// Repeats the architecture and version tests of chooseRootScreen() in the same order; change both
// together, or the reported name and the screen shown would disagree.
RootKind rootKind(Architecture architecture, int macOSMajor) {
    if (architecture == Architecture::intel)
        return RootKind::intel;
    if (macOSMajor > 0 && macOSMajor < kMinimumMacOSMajor)
        return RootKind::oldMacOS;
    return RootKind::normal;
}

std::string telemetryScreenName(RootKind kind, const AppNavigation* navigation,
                                const SetupRunState& runState) {
    switch (kind) {
    case RootKind::intel:
        return "apple_silicon_required";
    case RootKind::oldMacOS:
        return "macos_upgrade_required";
    case RootKind::normal:
        break;
    }
    if (!navigation || navigation->path().empty())
        return runState.reachedDone ? "done" : "welcome";
    return runState.stepID.value_or("setup_workflow");
}

RootView::RootView(RootEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), navigation_(new AppNavigation(this)),
      stack_(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("root-view"));
    setMinimumSize(880, 620);
    connect(navigation_, &AppNavigation::pathChanged, this, [this] { render(); });
    render();
}

RunLifecycle& RootView::lifecycle() const {
    return environment_.lifecycle ? *environment_.lifecycle : RunLifecycle::shared();
}

SetupWorkflowView* RootView::workflowView() const {
    return qobject_cast<SetupWorkflowView*>(current_);
}

QString RootView::currentScreenName() const {
    if (const auto* workflow = workflowView())
        return workflow->pageName();
    return currentName_;
}

std::string RootView::telemetryScreenName() const {
    if (!architecture_)
        return "welcome";
    return qrvn::telemetryScreenName(rootKind(*architecture_, environment_.macOSMajor), navigation_,
                                     environment_.runScreen->state);
}

// The fallback thread is never joined and may outlive the view, so the work must not touch the
// view directly.
void RootView::runInBackground(std::function<void()> work) const {
    if (environment_.runInBackground)
        environment_.runInBackground(std::move(work));
    else
        std::thread(std::move(work)).detach();
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a minimised window restored, and is
    // no new appearance.
    if (!event->spontaneous() && !appeared_ &&
        ConsentFlags::hasConsented(*environment_.links.store))
        launchTask();
}

void RootView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        appeared_ = false;
}

void RootView::launchTask() {
    // Set before the probing test: if the view was hidden and shown again during the probes, the
    // running task finds the flag true at its end and makes the one report.
    appeared_ = true;
    if (probing_)
        return;
    const bool needArchitecture = !architecture_;
    const bool needProfile = !profile_ && !environment_.services.isFixtureMode;
    if (!needArchitecture && !needProfile) {
        afterProbes();
        return;
    }
    probing_ = true;
    auto detect = environment_.detectArchitecture;
    auto profileMachine = environment_.profileMachine;
    const AppServices services = environment_.services;
    if (!detect)
        detect = [services] {
            return SystemProfiler{ShellRunner{services.processRunner}, services.fs,
                                  services.accountRecord}
                .detectArchitecture();
        };
    if (!profileMachine)
        profileMachine = [services]() -> std::optional<SystemProfile> {
            return SystemProfiler{ShellRunner{services.processRunner}, services.fs,
                                  services.accountRecord}
                .profile();
        };
    // The probes block; their results come back to this thread, and only while the view lives.
    runInBackground([dispatcher = environment_.dispatcher, view = QPointer<RootView>(this),
                     needArchitecture, needProfile, detect = std::move(detect),
                     profileMachine = std::move(profileMachine)] {
        // The architecture is posted without waiting for the profile, so that the paper can give
        // way to a screen sooner.
        if (needArchitecture) {
            const Architecture architecture = detect();
            dispatcher->post([view, architecture] {
                if (!view)
                    return;
                view->architecture_ = architecture;
                view->render();
            });
        }
        std::optional<SystemProfile> profile;
        if (needProfile)
            profile = profileMachine();
        // Posted even when no profile was needed or found, as only this step clears probing_ and
        // lets a later appearance probe again.
        dispatcher->post([view, profile = std::move(profile)]() mutable {
            if (!view)
                return;
            if (profile && !view->profile_)
                view->profile_ = std::move(profile);
            view->probing_ = false;
            if (view->appeared_)
                view->afterProbes();
        });
    });
}

void RootView::afterProbes() {
    RunLifecycle& runs = lifecycle();
    std::string runID = environment_.runID;
    if (runID.empty())
        runID = TelemetryService::shared().runID();
    // A given identifier is lower-cased too: "AB-12" becomes "ab-12". The unsigned char matters,
    // as tolower() is undefined for negative values other than EOF.
    std::transform(runID.begin(), runID.end(), runID.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // The lifecycle keeps this function and may outlive the view, hence the guarded pointer and
    // the plain "welcome" once the view is gone.
    auto screen = [view = QPointer<RootView>(this)]() -> std::string {
        return view ? view->telemetryScreenName() : std::string("welcome");
    };
    runs.currentScreen = screen;

    const Clock::TimePoint now = environment_.clock->now();
    // The flag lives in the lifecycle, not in the view, so a second view sharing it reports a
    // reopening. The gap is cut to whole seconds, 90.7 giving 90, and has to be taken before
    // lastAppearance is overwritten.
    if (runs.didEmitLaunch) {
        const auto gap =
            std::chrono::duration_cast<std::chrono::seconds>(now - runs.lastAppearance).count();
        runs.lastAppearance = now;
        TelemetryEvents::appReopened(gap, telemetryScreenName());
        return;
    }
    runs.didEmitLaunch = true;
    runs.lastAppearance = now;
    if (!profile_)
        runs.trackBareLaunch();
    else
        TelemetryEvents::send(TelemetryEvents::appLaunched(*profile_));
    // Later appearances have returned above, so only the one that emitted the launch begins a run.
    if (!environment_.services.isFixtureMode)
        runs.beginRun(runID, screen,
                      environment_.pid != 0 ? environment_.pid : std::int32_t(::getpid()));
}

void RootView::render() {
    QString name;
    QWidget* screen = nullptr;
    const auto& path = navigation_->path();
    const bool consented = ConsentFlags::hasConsented(*environment_.links.store);
    if (!path.empty()) {
        name = QStringLiteral("setup-workflow");
        // Any non-empty path has the same name, so further pushes keep the existing workflow
        // widget and its state.
        if (name == currentName_)
            return;
        // A copy, so environment_.flow stays as handed in. The dispatcher, clock and run-screen
        // record always replace what it held; the runner and quit only fill a gap.
        SetupFlowModel::Collaborators flow = environment_.flow;
        flow.dispatcher = environment_.dispatcher;
        flow.clock = environment_.clock;
        flow.runScreen = environment_.runScreen;
        if (!flow.runInBackground)
            flow.runInBackground = environment_.runInBackground;
        if (!flow.quitApplication)
            flow.quitApplication = environment_.quit;
        auto* workflow = new SetupWorkflowView(
            *navigation_, WorkflowEnvironment{.services = environment_.services,
                                              .links = environment_.links,
                                              .fallbackProfile = profile_,
                                              .collaborators = flow,
                                              .adjustStepRun = {}});
        connect(workflow, &SetupWorkflowView::navigationTitleChanged, this,
                [this](const QString& title) { window()->setWindowTitle(title); });
        screen = workflow;
    } else {
        const RootScreen root = chooseRootScreen(consented, architecture_, environment_.macOSMajor);
        name = QString::fromLatin1(rootScreenName(root));
        if (name == currentName_)
            return;
        const auto quit = [this] {
            if (environment_.quit)
                environment_.quit();
        };
        switch (root) {
        case RootScreen::consent:
            // The screen records the consent itself before it calls on.
            screen = new ConsentView(environment_.links, [this] {
                // Consent is on record now, so this leaves the consent screen. The view was
                // already visible, so no show event follows to start the launch task; it is
                // started here.
                render();
                if (isVisible() && !appeared_)
                    launchTask();
            });
            break;
        case RootScreen::paper:
            screen = new QWidget; // the window's paper shows through
            break;
        case RootScreen::appleSiliconRequired:
            screen = new AppleSiliconRequiredView(environment_.links, quit);
            break;
        case RootScreen::macOSUpgradeRequired:
            screen =
                new MacOSUpgradeRequiredView(environment_.macOSMajor, environment_.links, quit);
            break;
        case RootScreen::welcome:
            screen = new WelcomeView(*navigation_, environment_.links);
            break;
        }
        screen->setObjectName(name == QLatin1String("paper") ? name : screen->objectName());
        // A view without a surrounding window is its own window(), as during construction without
        // a parent; there is then no outer title to set.
        if (window() && window() != this)
            window()->setWindowTitle(QString::fromStdString(ProductConfig::current().displayName));
    }
    screen->setProperty("screenName", name);
    QWidget* previous = current_;
    stack_->addWidget(screen);
    stack_->setCurrentWidget(screen);
    // The screen holds the focus (not its first control, as the stack would give it, unseen),
    // so that Tab starts at its first control.
    screen->setFocus(Qt::OtherFocusReason);
    current_ = screen;
    currentName_ = name;
    // workflowView() looks at current_, so this has to come after the assignment above.
    if (auto* workflow = workflowView())
        window()->setWindowTitle(workflow->navigationTitle());
    // removeWidget() neither hides nor deletes the widget, which stays a child of the view, so
    // both are done by hand.
    if (previous) {
        stack_->removeWidget(previous);
        previous->hide();
        previous->deleteLater(); // it may be running the click that brought us here
    }
}

} // namespace qrvn
