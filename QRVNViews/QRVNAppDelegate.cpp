#include "views/QRVNAppDelegate.h"

#include "flow/RunLifecycle.h"
#include "progress/StepRunLoop.h"
#include "services/ProcessStops.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qrvn {

namespace {

// The self-pipe of the quit signals: the handler only writes a byte; the notifier on the read
// end does the work on the main thread. One delegate at a time holds it.
int signalPipe[2] = {-1, -1};
struct sigaction previousTerm {};
struct sigaction previousInt {};

extern "C" void onQuitSignal(int) {
    const int saved = errno;
    const char byte = 'q';
    (void)!write(signalPipe[1], &byte, 1); // a full pipe already holds a wake-up
    errno = saved;
}

bool makePipe(int fds[2]) {
    if (pipe(fds) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        fcntl(fds[i], F_SETFD, FD_CLOEXEC);
        fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    }
    return true;
}

} // namespace

QRVNAppDelegate::QRVNAppDelegate(Dialogs& dialogs, RunLifecycle& lifecycle, ProcessStops& stops,
                                 std::function<void()> exit, QObject* parent)
    : QObject(parent), dialogs_(dialogs), lifecycle_(lifecycle), stops_(stops),
      exit_(std::move(exit)) {
    quitAction_ = new QAction(tr("Quit"), this);
    quitAction_->setObjectName(QStringLiteral("quit-action"));
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q)); // Command-Q on the Mac
    quitAction_->setShortcutContext(Qt::ApplicationShortcut);
    quitAction_->setMenuRole(QAction::QuitRole);
    connect(quitAction_, &QAction::triggered, this, [this] { requestQuit(); });
    // Without a parent: the Mac's global menu bar; elsewhere not shown, the action working
    // through the window's shortcut.
    menuBar_ = new QMenuBar(nullptr);
    menuBar_->addMenu(tr("File"))->addAction(quitAction_);
}

QRVNAppDelegate::~QRVNAppDelegate() {
    if (signalNotifier_) {
        sigaction(SIGTERM, &previousTerm, nullptr);
        sigaction(SIGINT, &previousInt, nullptr);
        delete signalNotifier_;
        close(signalPipe[0]);
        close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
    delete menuBar_;
}

void QRVNAppDelegate::attachWindow(QWidget* window) {
    window_ = window;
    window->addAction(quitAction_);
    window->installEventFilter(this);
}

Alert QRVNAppDelegate::installRunningAlert() {
    return Alert{
        QStringLiteral("An install is still running"),
        QStringLiteral(
            "Let it finish before you quit. Stopping now could leave it half-installed."),
        QStringLiteral("OK"),
    };
}

bool QRVNAppDelegate::requestQuit() {
    if (lifecycle_.inFlightCount > 0) {
        if (!alerting_) { // a request while the alert shows is the same refusal
            alerting_ = true;
            dialogs_.warn(installRunningAlert());
            alerting_ = false;
        }
        return false;
    }
    exit_();
    return true;
}

bool QRVNAppDelegate::shouldTerminateAfterLastWindowClosed() const {
    return lifecycle_.inFlightCount == 0;
}

void QRVNAppDelegate::activate() {
    if (!window_)
        return;
    window_->show();
    if (window_->isMinimized())
        window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

void QRVNAppDelegate::willTerminate() {
    if (terminated_)
        return;
    terminated_ = true;
    stopRunningWork();
    lifecycle_.quit();
}

bool QRVNAppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close)
        // Once the window has handled the close (and hidden).
        QTimer::singleShot(0, this, [this] {
            if (window_ && !window_->isVisible())
                windowClosed();
        });
    return QObject::eventFilter(watched, event);
}

void QRVNAppDelegate::windowClosed() {
    lifecycle_.noteMainWindowClosed(false, false, true);
    if (shouldTerminateAfterLastWindowClosed())
        requestQuit();
}

bool QRVNAppDelegate::installQuitSignals() {
    if (signalNotifier_ || signalPipe[0] >= 0 || !makePipe(signalPipe))
        return false;
    signalNotifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    connect(signalNotifier_, &QSocketNotifier::activated, this, [this] { quitOnSignal(); });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGINT, &action, &previousInt);
    return true;
}

void QRVNAppDelegate::quitOnSignal() {
    char bytes[64];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    // The system asked: no refusal here, whatever runs.
    stopRunningWork();
    exit_();
}

void QRVNAppDelegate::stopRunningWork() {
    // The step runs walk away from their streams first: that puts their programs among the
    // stops, which are then carried out.
    (steps_ ? *steps_ : RunningStepRegistry::shared()).stopAll();
    stops_.stopAll();
}

} // namespace qrvn
