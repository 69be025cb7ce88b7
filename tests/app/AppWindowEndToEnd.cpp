// The application end to end, run inside a simulated Mac with a display: starts the program with
// its automation channel, drives it through the screens of the Mac's scenario, saves a screenshot
// of each screen it passes and checks that each is painted in the appearance's paper colour.
//
//   qrvn_app_end_to_end PROGRAM SCENARIO APPEARANCE SCREENSHOT-FOLDER
//
// Every wait is bounded; the first failure ends the run with status 1.

#include "AppInternet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kStartMilliseconds = 15000; // the program's start, up to its channel listening
constexpr int kAnswerMilliseconds = 10000;
constexpr int kExitMilliseconds = 5000;

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "FAILED: %s\n", qPrintable(message));
    std::exit(1);
}

class App {
public:
    App(const QString& program, const QString& socketPath) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QRVN_AUTOMATION_SOCKET"), socketPath);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(program, {});
        if (!process_.waitForStarted(kStartMilliseconds))
            fail(QStringLiteral("cannot start %1").arg(program));
        QElapsedTimer timer;
        timer.start();
        while (true) {
            socket_.connectToServer(socketPath);
            if (socket_.waitForConnected(500))
                break;
            if (process_.state() == QProcess::NotRunning)
                fail(QStringLiteral("the program ended before its channel opened"));
            if (timer.elapsed() > kStartMilliseconds)
                fail(QStringLiteral("the program's channel did not open"));
            QThread::msleep(50);
        }
    }

    ~App() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kExitMilliseconds);
        }
    }

    QString ask(const QString& command) {
        socket_.write((command + QLatin1Char('\n')).toUtf8());
        if (!socket_.waitForBytesWritten(kAnswerMilliseconds))
            fail(QStringLiteral("cannot send: %1").arg(command));
        QElapsedTimer timer;
        timer.start();
        while (!socket_.canReadLine()) {
            const int left = kAnswerMilliseconds - static_cast<int>(timer.elapsed());
            if (left <= 0 || !socket_.waitForReadyRead(left))
                fail(QStringLiteral("no answer to: %1").arg(command));
        }
        return QString::fromUtf8(socket_.readLine()).trimmed();
    }

    void expect(const QString& command, const QString& answer) {
        const QString got = ask(command);
        if (got != answer)
            fail(QStringLiteral("%1: expected \"%2\", got \"%3\"").arg(command, answer, got));
    }

    // Quits through the screen's button: the program ends by itself, with status 0.
    void quitBy(const QString& button) {
        expect(QStringLiteral("click ") + button, QStringLiteral("ok"));
        if (!process_.waitForFinished(kExitMilliseconds))
            fail(QStringLiteral("the program did not end after %1").arg(button));
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
            fail(QStringLiteral("the program ended with status %1").arg(process_.exitCode()));
    }

    void stop() {
        process_.terminate();
        if (!process_.waitForFinished(kExitMilliseconds))
            process_.kill();
        process_.waitForFinished(kExitMilliseconds);
    }

private:
    QProcess process_;
    QLocalSocket socket_;
};

// ---- the workflow screens: waits for a screen, answers the questions ------------------------

constexpr int kScreenMilliseconds = 20000; // a screen to come up, probes included
constexpr int kPollMilliseconds = 100;

// Asks for the current screen until `accept` takes it; returns it.
template <class Accept> QString waitForScreen(App& app, const QString& what, Accept accept) {
    QElapsedTimer timer;
    timer.start();
    QString screen;
    while (timer.elapsed() < kScreenMilliseconds) {
        screen = app.ask(QStringLiteral("current-screen"));
        if (screen.startsWith(QLatin1String("ok ")) && accept(screen.mid(3)))
            return screen.mid(3);
        QThread::msleep(kPollMilliseconds);
    }
    fail(QStringLiteral("waited for %1; the screen is %2").arg(what, screen));
}

void waitForScreen(App& app, const QString& name) {
    waitForScreen(app, name, [&](const QString& screen) { return screen == name; });
}

// Clicks `button` once the screen takes clicks (a new step ignores them for a moment) and
// waits for the screen to change from `screen`.
void clickThrough(App& app, const QString& screen, const QString& button) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kScreenMilliseconds) {
        const QString answer = app.ask(QStringLiteral("click ") + button);
        if (answer == QLatin1String("ok")) {
            waitForScreen(app, QStringLiteral("a screen after ") + screen,
                          [&](const QString& now) { return now != screen; });
            return;
        }
        if (!answer.endsWith(QLatin1String(" is disabled")))
            fail(QStringLiteral("click %1: %2").arg(button, answer));
        QThread::msleep(kPollMilliseconds);
    }
    fail(QStringLiteral("%1 never took a click").arg(button));
}

struct Run {
    QString program, scenario, appearance, folder, socketPath;

    // The screen shown is `screen`; its screenshot is saved and its corner is the paper colour.
    void shoot(App& app, const QString& screen) const {
        app.expect(QStringLiteral("current-screen"), QStringLiteral("ok ") + screen);
        const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, screen, appearance);
        app.expect(QStringLiteral("screenshot ") + path, QStringLiteral("ok ") + path);
        const QImage image(path);
        if (image.isNull())
            fail(QStringLiteral("cannot read %1").arg(path));
        const QRgb expected =
            appearance == QLatin1String("dark") ? qRgb(0x1F, 0x1B, 0x16) : qRgb(0xFF, 0xFA, 0xF1);
        const QRgb corner = image.pixel(0, 0) & 0xFFFFFF;
        if (corner != (expected & 0xFFFFFF))
            fail(QStringLiteral("%1: corner #%2").arg(path).arg(corner, 6, 16, QLatin1Char('0')));
        std::printf("screen %s\n", qPrintable(screen));
    }
};

void newMac(const Run& run) {
    const qrvn::test::AppInternet internet;
    {
        App app(run.program, run.socketPath);
        run.shoot(app, QStringLiteral("consent"));
        app.expect(QStringLiteral("click consent-continue"), QStringLiteral("ok"));
        waitForScreen(app, QStringLiteral("welcome"));
        run.shoot(app, QStringLiteral("welcome"));
        app.expect(QStringLiteral("click welcome-diagnose-button"), QStringLiteral("ok"));
        // The questions before the Mac is probed, then the first screen of the diagnosis.
        const struct {
            const char* screen;
            const char* button;
        } questions[] = {
            {"question-experience", "experience-learning"},
            {"question-workplace", "workplace-skip"},
            {"question-price", "price-completely-free"},
        };
        for (const auto& question : questions) {
            waitForScreen(app, QLatin1String(question.screen));
            run.shoot(app, QLatin1String(question.screen));
            clickThrough(app, QLatin1String(question.screen), QLatin1String(question.button));
        }
        // With the simulated internet up, the readiness checks pass on to the run's first screen.
        const QString diagnosis =
            waitForScreen(app, QStringLiteral("the diagnosis"), [](const QString& screen) {
                return (screen.startsWith(QLatin1String("placeholder-")) ||
                        screen.startsWith(QLatin1String("stage-"))) &&
                       !screen.contains(QLatin1String("readiness"));
            });
        run.shoot(app, diagnosis);
        app.stop();
    }
    // The next launch remembers the consent.
    App app(run.program, run.socketPath);
    waitForScreen(app, QStringLiteral("welcome"));
    app.expect(QStringLiteral("visible consent-continue"), QStringLiteral("ok false"));
    app.stop();
}

void stopScreen(const Run& run, const QString& screen, const QString& quit) {
    App app(run.program, run.socketPath);
    app.expect(QStringLiteral("key Return"), QStringLiteral("ok")); // consent's default button
    waitForScreen(app, screen);
    run.shoot(app, screen);
    app.quitBy(quit);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PROGRAM SCENARIO APPEARANCE SCREENSHOT-FOLDER\n", argv[0]);
        return 64;
    }
    Run run{QString::fromLocal8Bit(argv[1]),
            QString::fromLocal8Bit(argv[2]),
            QString::fromLocal8Bit(argv[3]),
            QString::fromLocal8Bit(argv[4]),
            {}};
    const QString runtime = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    run.socketPath = QDir(runtime).filePath(
        QStringLiteral("qrvn-automation-%1").arg(QCoreApplication::applicationPid()));

    if (run.scenario == QLatin1String("new-mac"))
        newMac(run);
    else if (run.scenario == QLatin1String("intel-mac"))
        stopScreen(run, QStringLiteral("apple-silicon-required"),
                   QStringLiteral("apple-silicon-quit"));
    else if (run.scenario == QLatin1String("macos-14"))
        stopScreen(run, QStringLiteral("macos-upgrade-required"),
                   QStringLiteral("macos-upgrade-quit"));
    else
        fail(QStringLiteral("no course for scenario %1").arg(run.scenario));
    std::printf("PASSED %s %s\n", qPrintable(run.scenario), qPrintable(run.appearance));
    return 0;
}
