#pragma once
// The application's delegate: what the whole application does around its one window. It
// refuses to quit while an install runs (an alert says why), keeps the application alive when
// its window closes during an install, brings the window back when a younger copy hands over,
// and on the way out stops the programs whose stop has begun and records the quit. SIGTERM and
// SIGINT take the same way out: the steps' programs are stopped, then the application quits
// normally.
//
// Main thread only.

#include "views/Dialogs.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenuBar;
class QSocketNotifier;
class QWidget;

namespace qrvn {

class ProcessStops;
class RunningStepRegistry;
class RunLifecycle;

class QRVNAppDelegate : public QObject {
    Q_OBJECT
public:
    // `exit` ends the event loop (live: QCoreApplication::quit, whose aboutToQuit the caller
    // connects to willTerminate()).
    QRVNAppDelegate(Dialogs& dialogs, RunLifecycle& lifecycle, ProcessStops& stops,
                    std::function<void()> exit, QObject* parent = nullptr);
    ~QRVNAppDelegate() override;

    // Gives `window` the Quit action (Ctrl+Q, and the Quit item of the application menu) and
    // watches it close.
    void attachWindow(QWidget* window);

    // The shell's quit hook, used by the screens, Ctrl+Q and the menu: with a step run in flight
    // shows the install-running alert and refuses (false); else asks the loop to end (true).
    bool requestQuit();
    // Whether closing the last window ends the application: exactly when nothing installs.
    bool shouldTerminateAfterLastWindowClosed() const;
    // Shows the window again, raised and active (a younger copy handed over).
    void activate();
    // Stops the programs whose stop has begun and records the quit; once.
    void willTerminate();

    // Routes SIGTERM and SIGINT through a self-pipe to stopping the steps' programs and
    // quitting; the earlier handlers come back when the delegate goes.
    bool installQuitSignals();

    // The step runs that quitting and the quit signals walk away from first, so that their
    // programs are among those stopped (RunningStepRegistry::shared() unless set).
    void setRunningSteps(RunningStepRegistry& steps) { steps_ = &steps; }

    QAction* quitAction() const { return quitAction_; }
    QMenuBar* menuBar() const { return menuBar_; }

    // The install-running alert.
    static Alert installRunningAlert();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowClosed();
    void quitOnSignal();

    Dialogs& dialogs_;
    RunLifecycle& lifecycle_;
    ProcessStops& stops_;
    std::function<void()> exit_;
    QPointer<QWidget> window_;
    QAction* quitAction_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QSocketNotifier* signalNotifier_ = nullptr;
    bool terminated_ = false;
    bool alerting_ = false;
    RunningStepRegistry* steps_ = nullptr;
    void stopRunningWork();
};

} // namespace qrvn
