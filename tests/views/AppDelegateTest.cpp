// The application delegate: quitting refused while an install runs, the window closing, the
// hand-over between copies and the quit signals.

#include "SingleCopyHandOver.h"
#include "views/QRVNAppDelegate.h"

#include "flow/RunLifecycle.h"
#include "progress/StepRunLoop.h"
#include "services/ProcessStops.h"

#include "fakes/RecordingKeyValueStore.h"
#include "views/ControlTestSupport.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Stands in for the live dialogs: warn() returns at once and keeps the alert, so a refused quit
// can be counted and its wording read without a modal box holding up the test.
class RecordingDialogs final : public Dialogs {
public:
    void warn(const Alert& alert) override { alerts.push_back(alert); }
    std::vector<Alert> alerts;
};

// Counts the quits and window closings that RunLifecycle reports and ignores the other events.
struct QuietEvents final : RunLifecycleEvents {
    void previousRunUnclean(const std::string&) override {}
    void appQuit(const std::string&, std::int64_t) override { ++quits; }
    void windowClosed(const std::string&, std::int64_t) override { ++closes; }
    void appLaunched() override {}
    int quits = 0;
    int closes = 0;
};

// A program whose stop has begun; records that it was terminated.
struct StoppingProgram final : StoppableProcess {
    void interrupt() override {}
    void terminate() override { ++terminated; }
    void kill() override {}
    // Goes on reporting that it runs even after terminate(), which lets the signal test see a
    // second signal reach the same program again.
    bool isRunning() const override { return true; }
    int32_t processIdentifier() const override { return 4242; }
    int terminated = 0;
};

// Runs a real delegate and a real window against recorded dialogs and a counted exit, so that
// quitting can be tried many times within one test process.
class AppDelegateTest : public test::ControlTest {
protected:
    void SetUp() override {
        delegate_.setRunningSteps(steps_); // the process's own registry stays open
        window_.setObjectName(QStringLiteral("main-window"));
        window_.resize(400, 300);
        delegate_.attachWindow(&window_);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_, 5000));
        window_.activateWindow();
        // Ctrl+Q is a shortcut and needs an active window, so being on screen is not enough for
        // the key tests.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_, 5000));
    }

    std::shared_ptr<QuietEvents> events_ = std::make_shared<QuietEvents>();
    RunLifecycle lifecycle_{std::make_shared<test::RecordingKeyValueStore>(), events_};
    ProcessStops stops_;
    RunningStepRegistry steps_;
    RecordingDialogs dialogs_;
    int exits_ = 0;
    // Declared after the dialogs, lifecycle, stops and counter it is built from, since members are
    // set up in order of declaration. The exit hook just adds one, so the process lives on after a
    // quit.
    QRVNAppDelegate delegate_{dialogs_, lifecycle_, stops_, [this] { ++exits_; }};
    QWidget window_;
};

TEST_F(AppDelegateTest, QuitIsRefusedWithTheAlertWhileAnInstallRunsByEveryWayIn) {
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"the hook", [this] { delegate_.requestQuit(); }},
        {"the menu", [this] { delegate_.quitAction()->trigger(); }},
        {"Ctrl+Q", [this] { QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier); }},
    };
    // From here until stepRunEnded() the lifecycle counts an install as running, which is what
    // makes the delegate refuse.
    lifecycle_.stepRunStarted();
    for (const auto& [name, quit] : ways) {
        // Cleared before each way in, so that the size check means exactly one alert for this
        // attempt; without it the second way would find two.
        dialogs_.alerts.clear();
        quit();
        ASSERT_EQ(dialogs_.alerts.size(), 1u) << name;
        EXPECT_EQ(dialogs_.alerts[0].message, "An install is still running") << name;
        EXPECT_EQ(dialogs_.alerts[0].informative,
                  "Let it finish before you quit. Stopping now could leave it half-installed.")
            << name;
        EXPECT_EQ(dialogs_.alerts[0].button, "OK") << name;
        EXPECT_EQ(exits_, 0) << name;
        EXPECT_TRUE(window_.isVisible()) << name;
    }
    // Once the install has ended, quitting works at once, without an alert.
    lifecycle_.stepRunEnded();
    dialogs_.alerts.clear();
    QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(exits_, 1);
    EXPECT_TRUE(dialogs_.alerts.empty());
}

TEST_F(AppDelegateTest, ClosingTheWindowDuringAnInstallKeepsTheApplicationAndActivateBringsItBack) {
    lifecycle_.stepRunStarted();
    window_.close();
    // Gives queued work a turn first. An exit posted by the closing would otherwise come after the
    // check that there was none.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window_.isVisible());
    EXPECT_EQ(exits_, 0);
    EXPECT_TRUE(dialogs_.alerts.empty());
    EXPECT_EQ(events_->closes, 1);

    delegate_.activate();
    EXPECT_TRUE(window_.isVisible());

    // With nothing installing, closing the window ends the application.
    lifecycle_.stepRunEnded();
    window_.close();
    // The exit may follow the closing through the event loop, so the test waits for it instead of
    // reading the count at once.
    EXPECT_TRUE(QTest::qWaitFor([this] { return exits_ == 1; }, 2000));
}

TEST_F(AppDelegateTest, TerminatingStopsTheProgramsBeingStoppedAndRecordsTheQuitOnce) {
    auto program = std::make_shared<StoppingProgram>();
    stops_.add(program);
    delegate_.willTerminate();
    // The second call must change nothing: the program is terminated once and one quit is
    // recorded, not two.
    delegate_.willTerminate();
    EXPECT_EQ(program->terminated, 1);
    EXPECT_TRUE(lifecycle_.didQuit());
    EXPECT_EQ(events_->quits, 1);
}

TEST_F(AppDelegateTest, TerminationSignalStopsTheStepsProgramsThenQuitsEvenDuringAnInstall) {
    auto program = std::make_shared<StoppingProgram>();
    stops_.add(program);
    lifecycle_.stepRunStarted();
    // An ASSERT, because without a handler in place the SIGTERM raised below would end the test
    // process itself.
    ASSERT_TRUE(delegate_.installQuitSignals());
    for (int signal : {SIGTERM, SIGINT}) {
        // Counted from the value before the signal, so that SIGINT has to bring an exit of its own
        // and cannot pass on the one from SIGTERM.
        const int before = exits_;
        std::raise(signal);
        EXPECT_TRUE(QTest::qWaitFor([&] { return exits_ == before + 1; }, 5000)) << signal;
    }
    // One terminate() for each of the two signals. Unlike the quit action, a signal is not held
    // back by the running install and shows no alert.
    EXPECT_EQ(program->terminated, 2);
    EXPECT_TRUE(dialogs_.alerts.empty());
}

TEST_F(AppDelegateTest, QuittingWalksAwayFromRunningStepsSoTheirProgramsStop) {
    // A step run that walks away hands its program to the stops, as a stream's end does.
    const struct {
        const char* name;
        bool bySignal;
    } cases[] = {{"quit", false}, {"termination signal", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh registry for each case: once a registry has been walked away from, it stops
        // whatever is added later at once, as the end of the loop shows.
        RunningStepRegistry steps;
        delegate_.setRunningSteps(steps);
        auto program = std::make_shared<StoppingProgram>();
        int walkedAway = 0;
        // The program reaches the stops only when this callback runs. Quitting must therefore walk
        // away from the steps before it terminates the stops; in the other order `terminated`
        // would stay 0.
        steps.add([&] {
            ++walkedAway;
            stops_.add(program);
        });
        if (c.bySignal) {
            ASSERT_TRUE(delegate_.installQuitSignals());
            const int before = exits_;
            std::raise(SIGTERM);
            EXPECT_TRUE(QTest::qWaitFor([&] { return exits_ == before + 1; }, 5000));
        } else {
            delegate_.willTerminate();
        }
        // Both counts belong to this case alone. stops_ is shared by the two cases, but the
        // program and the counter are new in each.
        EXPECT_EQ(walkedAway, 1);
        EXPECT_EQ(program->terminated, 1);
        // A run that starts afterwards is stopped at once.
        int late = 0;
        // add() runs the callback on the spot here, so no step can start unnoticed after the quit.
        steps.add([&] { ++late; });
        EXPECT_EQ(late, 1);
    }
}

// Puts a HandOverServer on a socket in a temporary folder of its own, so that a test never meets a
// running copy's socket, and counts the activations it reports.
class HandOverTest : public test::ControlTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(server_.listen(path_));
        QObject::connect(&server_, &HandOverServer::activateRequested, [this] { ++activations_; });
    }

    // Sends raw bytes as a client would, and waits until the server has dropped the client.
    void sendRaw(const QByteArray& bytes) {
        QLocalSocket socket;
        socket.connectToServer(path_);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(bytes);
        // Client and server share this thread, so the server gets to read when the wait that
        // follows runs the event loop. That wait is the server's own limit for a client plus one
        // second, enough for a client that never ends its line to be dropped.
        socket.waitForBytesWritten(2000);
        (void)QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; },
                              HandOverServer::kClientMilliseconds + 1000); // checked below
        EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState) << bytes.left(20).constData();
    }

    QTemporaryDir folder_;
    // Built from folder_, which must therefore be declared before it.
    QString path_ = folder_.filePath(QStringLiteral("handover"));
    HandOverServer server_;
    int activations_ = 0;
};

TEST_F(HandOverTest, ActivateReachesTheRunningCopyAndNothingElseDoes) {
    sendRaw("activate\n");
    EXPECT_EQ(activations_, 1);
    // Near misses: extra words, other case, another command, an empty line, 200 bytes without a
    // line end, and the right word without one. The count must stay at the 1 from the real
    // message.
    const QByteArray ignored[] = {
        "activate now\n", "ACTIVATE\n", "quit\n", "\n", QByteArray(200, 'a'),
        "activate", // no line end: the client left silently, nothing acted on
    };
    for (const auto& bytes : ignored)
        sendRaw(bytes);
    EXPECT_EQ(activations_, 1);
}

TEST_F(HandOverTest, TheSenderNeverWaitsLongerThanItsLimit) {
    QElapsedTimer timer;
    timer.start();
    // Nobody listens on this path, so the call must give up and answer false. The limit is 300 ms;
    // the check below allows 2000 to leave room for a slow machine.
    EXPECT_FALSE(
        sendActivation(folder_.filePath(QStringLiteral("nobody")), std::chrono::milliseconds(300)));
    EXPECT_LT(timer.elapsed(), 2000);
    // A listener that is there takes the message.
    EXPECT_TRUE(sendActivation(path_, std::chrono::milliseconds(2000)));
    // True from sendActivation comes before the server has acted on the message, which happens as
    // this wait runs the event loop.
    EXPECT_TRUE(QTest::qWaitFor([this] { return activations_ == 1; }, 2000));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
