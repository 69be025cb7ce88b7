// The application end to end, run inside a simulated Mac with a display: starts the program with
// its automation channel, drives it through the screens of the Mac's scenario, saves a screenshot
// of each screen it passes and checks that each is painted in the appearance's paper colour. The
// program's usage events go to a loopback collector run here, and the screens' events are checked
// as they arrive. The course "lifecycle" runs the application's own life instead: a second copy
// handing over, Quit refused during an install, the window closed and brought back (shot: consent,
// the welcome screen and the window brought back).
// With --by-hand it drives nothing: the simulated internet runs while a person uses the program,
// started without its automation channel, and the run ends with the program.
//
//   qrvn_app_end_to_end PROGRAM SCENARIO APPEARANCE SCREENSHOT-FOLDER [COURSE]
//   qrvn_app_end_to_end --by-hand PROGRAM
//
// Every wait of a course is bounded; the first failure ends the run with status 1.

#include "AppInternet.h"
#include "support/AddressSanitizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kStartMilliseconds = 15000; // the program's start, up to its channel listening
constexpr int kAnswerMilliseconds = 10000;
// A second copy hands over and ends within kSecondCopyMilliseconds; a program ends within
// kExitMilliseconds. A sanitized copy's own start-up, and its leak check at the end, can each take
// seconds on a loaded machine, so those builds allow them more.
#ifdef QRVN_ADDRESS_SANITIZER
constexpr int kExitMilliseconds = 30000;
constexpr int kSecondCopyMilliseconds = 20000;
#else
constexpr int kExitMilliseconds = 5000;
constexpr int kSecondCopyMilliseconds = 2500;
#endif
constexpr int kEventMilliseconds = 10000; // an event's arrival at the collector
constexpr qint64 kRequestLimit = 1 << 20; // the bytes of one post the collector reads

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "FAILED: %s\n", qPrintable(message));
    std::exit(1);
}

// A loopback collector of usage events: an HTTP server on 127.0.0.1 (an ephemeral port), on a
// thread of its own so that it answers while the driver waits on the program. It reads each post
// up to kRequestLimit, answers 201 and keeps the events of a JSON array body in arrival order.
class Collector : public QObject {
public:
    struct Event {
        QString name;
        QJsonObject data;
    };

    Collector() {
        moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            this, [this] { start(); }, Qt::BlockingQueuedConnection);
        if (port_ == 0)
            fail(QStringLiteral("the collector cannot listen"));
    }
    ~Collector() {
        QMetaObject::invokeMethod(
            this, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    std::vector<Event> events() const {
        QMutexLocker lock(&mutex_);
        return events_;
    }
    int count(const QString& name) const {
        int n = 0;
        for (const auto& event : events())
            n += event.name == name;
        return n;
    }
    // The first event of that name, waiting for it at most kEventMilliseconds.
    Event waitFor(const QString& name) const {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kEventMilliseconds) {
            for (const auto& event : events())
                if (event.name == name)
                    return event;
            QThread::msleep(50);
        }
        fail(QStringLiteral("no \"%1\" event reached the collector").arg(name));
    }

private:
    void start() {
        server_ = new QTcpServer;
        QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        if (server_->listen(QHostAddress::LocalHost, 0))
            port_ = server_->serverPort();
    }

    void read(QTcpSocket* socket) {
        QByteArray request = socket->property("request").toByteArray();
        request += socket->read(kRequestLimit - request.size());
        socket->setProperty("request", request);
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0) {
            if (request.size() >= kRequestLimit)
                socket->abort();
            return;
        }
        qint64 length = 0;
        for (const QByteArray& line : request.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (length < 0 || end + 4 + length > kRequestLimit) {
            socket->abort();
            return;
        }
        if (request.size() < end + 4 + length)
            return; // the body is still coming
        record(request.mid(end + 4, length));
        socket->write("HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    void record(const QByteArray& body) {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        QMutexLocker lock(&mutex_);
        for (const auto& value : document.array()) {
            const QJsonObject object = value.toObject();
            if (object.value(QStringLiteral("event_name")).isString())
                events_.push_back({object.value(QStringLiteral("event_name")).toString(),
                                   object.value(QStringLiteral("event_data")).toObject()});
        }
    }

    QThread thread_;
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    std::vector<Event> events_;
};

class App {
public:
    App(const QString& program, const QString& socketPath, const Collector* collector = nullptr) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QRVN_AUTOMATION_SOCKET"), socketPath);
        if (collector) {
            environment.insert(QStringLiteral("QRVN_TELEMETRY_HOST"), collector->host());
            environment.insert(QStringLiteral("QRVN_TELEMETRY_ANON_KEY"),
                               QStringLiteral("end-to-end-key"));
            environment.remove(QStringLiteral("QRVN_TELEMETRY_DISABLED"));
        }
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
        const auto answer = askUnlessClosed(command);
        if (!answer)
            fail(QStringLiteral("cannot send: %1").arg(command));
        return *answer;
    }

    // The answer, or none when the program has closed the channel (as it does when it quits).
    // A "wait-for NAME MS" is answered once its own wait ends: the answer may take MS more.
    std::optional<QString> askUnlessClosed(const QString& command) {
        if (socket_.state() != QLocalSocket::ConnectedState)
            return std::nullopt;
        socket_.write((command + QLatin1Char('\n')).toUtf8());
        if (!socket_.waitForBytesWritten(kAnswerMilliseconds))
            return std::nullopt;
        const int bound = kAnswerMilliseconds + ownWait(command);
        QElapsedTimer timer;
        timer.start();
        while (!socket_.canReadLine()) {
            const int left = bound - static_cast<int>(timer.elapsed());
            if (left > 0 && socket_.waitForReadyRead(left))
                continue;
            if (socket_.state() != QLocalSocket::ConnectedState)
                return std::nullopt;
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

    // Ends by itself, with status 0, within kExitMilliseconds.
    void expectExit(const QString& after) {
        if (!ended(kExitMilliseconds))
            fail(QStringLiteral("the program did not end after %1").arg(after));
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
            fail(QStringLiteral("the program ended with status %1").arg(process_.exitCode()));
    }

    bool running() const { return process_.state() != QProcess::NotRunning; }
    // Whether the program ends within `milliseconds`.
    // (waitForFinished answers false for a program that ended just before it was called.)
    bool ended(int milliseconds) {
        return !running() || process_.waitForFinished(milliseconds) || !running();
    }
    qint64 pid() const { return process_.processId(); }

    void stop() {
        process_.terminate();
        if (!process_.waitForFinished(kExitMilliseconds))
            process_.kill();
        process_.waitForFinished(kExitMilliseconds);
    }

private:
    // The milliseconds a command waits in the program before it answers.
    static int ownWait(const QString& command) {
        const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() != 3 || words[0] != QLatin1String("wait-for"))
            return 0;
        return std::max(words[2].toInt(), 0);
    }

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
    int warningsPassed = 0; // each gives the wait its time anew; a run shows at most a few
    while (timer.elapsed() < kScreenMilliseconds) {
        screen = app.ask(QStringLiteral("current-screen"));
        if (screen.startsWith(QLatin1String("ok ")) && accept(screen.mid(3)))
            return screen.mid(3);
        // A readiness warning nobody waits for: a machine busy with other tests measured the
        // loopback internet as a slow link. Continue passes it (once the click guard allows).
        if (screen == QLatin1String("ok readiness-warning") && warningsPassed < 4 &&
            app.ask(QStringLiteral("click readiness-continue")) == QLatin1String("ok")) {
            std::printf("a readiness warning showed while waiting for %s; continuing\n",
                        qPrintable(what));
            ++warningsPassed;
            timer.restart();
        }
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

constexpr int kInstallMilliseconds = 60000; // an install's end in the progress panel

// Clicks `button` once it takes clicks (a new screen ignores them for a moment); the screen may
// stay.
void press(App& app, const QString& button) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kScreenMilliseconds) {
        const QString answer = app.ask(QStringLiteral("click ") + button);
        if (answer == QLatin1String("ok"))
            return;
        if (!answer.endsWith(QLatin1String(" is disabled")))
            fail(QStringLiteral("click %1: %2").arg(button, answer));
        QThread::msleep(kPollMilliseconds);
    }
    fail(QStringLiteral("%1 never took a click").arg(button));
}

struct Run {
    QString program, scenario, appearance, folder, socketPath;
    Collector* collector = nullptr;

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

// The screen shown is `screen`; its screenshot is saved as `name`.
void shootAs(App& app, const Run& run, const QString& screen, const QString& name) {
    app.expect(QStringLiteral("current-screen"), QStringLiteral("ok ") + screen);
    const QString path = QStringLiteral("%1/%2-%3.png").arg(run.folder, name, run.appearance);
    app.expect(QStringLiteral("screenshot ") + path, QStringLiteral("ok ") + path);
    std::printf("shot %s\n", qPrintable(name));
}

void newMac(const Run& run) {
    const qrvn::test::AppInternet internet;
    {
        App app(run.program, run.socketPath, run.collector);
        run.shoot(app, QStringLiteral("consent"));
        app.expect(QStringLiteral("click consent-continue"), QStringLiteral("ok"));
        run.collector->waitFor(QStringLiteral("consent_given"));
        waitForScreen(app, QStringLiteral("welcome"));
        run.collector->waitFor(QStringLiteral("app_launched"));
        if (run.collector->count(QStringLiteral("app_launched")) != 1)
            fail(QStringLiteral("app_launched came %1 times")
                     .arg(run.collector->count(QStringLiteral("app_launched"))));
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
        // A stage screen: its title and its content; a category of apps has no guide article.
        if (diagnosis.startsWith(QLatin1String("stage-"))) {
            if (app.ask(QStringLiteral("label screen-title")).size() <= 3)
                fail(QStringLiteral("%1 shows no title").arg(diagnosis));
            app.expect(QStringLiteral("visible stage-content"), QStringLiteral("ok true"));
            app.expect(QStringLiteral("visible stage-article-link"), QStringLiteral("ok false"));
        }
        app.stop();
    }
    // The next launch remembers the consent.
    App app(run.program, run.socketPath, run.collector);
    waitForScreen(app, QStringLiteral("welcome"));
    app.expect(QStringLiteral("visible consent-continue"), QStringLiteral("ok false"));
    app.stop();
}

void stopScreen(const Run& run, const QString& screen, const QString& quit, const QString& event,
                const QJsonObject& data) {
    App app(run.program, run.socketPath, run.collector);
    app.expect(QStringLiteral("key Return"), QStringLiteral("ok")); // consent's default button
    waitForScreen(app, screen);
    run.shoot(app, screen);
    const auto shown = run.collector->waitFor(event);
    if (shown.data != data)
        fail(QStringLiteral("%1 came with %2")
                 .arg(event,
                      QString::fromUtf8(QJsonDocument(shown.data).toJson(QJsonDocument::Compact))));
    if (run.collector->count(event) != 1)
        fail(QStringLiteral("%1 came %2 times").arg(event).arg(run.collector->count(event)));
    app.quitBy(quit);
}

// Starts a second copy, which must hand over and end with status 0 within
// kSecondCopyMilliseconds.
void secondCopyHandsOver(const Run& run) {
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its own channel path, so that a copy that failed to hand over would not take the first's.
    environment.insert(QStringLiteral("QRVN_AUTOMATION_SOCKET"), run.socketPath + "-second");
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    second.start(run.program, {});
    if (!second.waitForFinished(kSecondCopyMilliseconds)) {
        second.kill();
        second.waitForFinished(kExitMilliseconds);
        fail(QStringLiteral("the second copy still ran after %1 ms").arg(kSecondCopyMilliseconds));
    }
    if (second.exitStatus() != QProcess::NormalExit || second.exitCode() != 0)
        fail(QStringLiteral("the second copy ended with status %1").arg(second.exitCode()));
    std::printf("second copy ended after %lld ms\n", static_cast<long long>(timer.elapsed()));
}

// Ctrl+Q as the user types it: with xdotool (the X server's test input, to the window given
// the focus), else through the channel's quit request. The focus and the key are two runs: a key
// chained after a search goes to the found window as a sent event, and a window shown again
// after a close got the Ctrl of such a pair but never its Q.
void pressControlQ(App& app) {
    const QString xdotool = QStringLiteral("/usr/bin/xdotool");
    if (QFileInfo(xdotool).isExecutable() && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        const auto run = [&](const QStringList& arguments) {
            QProcess xdo;
            xdo.setProcessChannelMode(QProcess::ForwardedChannels);
            xdo.start(xdotool, arguments);
            const bool done = xdo.waitForFinished(kExitMilliseconds) &&
                              xdo.exitStatus() == QProcess::NormalExit && xdo.exitCode() == 0;
            if (!done) {
                xdo.kill();
                xdo.waitForFinished(kExitMilliseconds);
            }
            return done;
        };
        const bool pressed =
            run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(app.pid()), QStringLiteral("--name"), QStringLiteral("."),
                 QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("%1")}) &&
            run({QStringLiteral("key"), QStringLiteral("ctrl+q")});
        // A quit that took at once ends the window under xdotool's feet, which it reports as an
        // error: the program's end, or its closed channel, shows the key arrived.
        if (pressed || app.ended(1000))
            return;
        std::printf("xdotool could not press Ctrl+Q; the channel quits instead\n");
    }
    const auto answer = app.askUnlessClosed(QStringLiteral("quit"));
    if (answer && *answer != QLatin1String("ok"))
        fail(QStringLiteral("quit: expected \"ok\", got \"%1\"").arg(*answer));
}

// Any other Mac: consent, then whatever screen follows, and the workflow when it is the welcome.
void walk(const Run& run) {
    App app(run.program, run.socketPath, run.collector);
    run.shoot(app, QStringLiteral("consent"));
    app.expect(QStringLiteral("key Return"), QStringLiteral("ok"));
    const auto settled = [](const QString& screen) {
        return screen != QLatin1String("consent") && screen != QLatin1String("paper");
    };
    QString screen = waitForScreen(app, QStringLiteral("the screen after consent"), settled);
    run.shoot(app, screen);
    if (screen == QLatin1String("welcome")) {
        app.expect(QStringLiteral("click welcome-diagnose-button"), QStringLiteral("ok"));
        screen = waitForScreen(app, QStringLiteral("the workflow"),
                               [](const QString& s) { return s != QLatin1String("welcome"); });
        run.shoot(app, screen);
    }
    app.stop();
}

// The application's own life on a consented Mac.
void lifecycle(const Run& run) {
    App app(run.program, run.socketPath, run.collector);
    run.shoot(app, QStringLiteral("consent"));
    app.expect(QStringLiteral("key Return"), QStringLiteral("ok")); // consent
    waitForScreen(app, QStringLiteral("welcome"));

    // A second copy hands over to this one and ends; this one goes on.
    secondCopyHandsOver(run);
    run.shoot(app, QStringLiteral("welcome"));

    // Quit during an install: the alert, one OK, and the application stays.
    app.expect(QStringLiteral("in-flight up"), QStringLiteral("ok 1"));
    pressControlQ(app);
    app.expect(QStringLiteral("wait-for alert 5000"), QStringLiteral("ok"));
    app.expect(QStringLiteral("label alert-message"),
               QStringLiteral("ok An install is still running"));
    app.expect(QStringLiteral("label alert-informative"),
               QStringLiteral("ok Let it finish before you quit. Stopping now could leave it "
                              "half-installed."));
    app.expect(QStringLiteral("label alert-button"), QStringLiteral("ok OK"));
    app.expect(QStringLiteral("click alert-button"), QStringLiteral("ok"));
    app.expect(QStringLiteral("visible alert"), QStringLiteral("ok false"));
    app.expect(QStringLiteral("current-screen"), QStringLiteral("ok welcome"));
    if (!app.running())
        fail(QStringLiteral("the program ended on Quit during an install"));

    // Closing the window during the install leaves the application running; a second launch
    // brings the window back through the hand-over.
    app.expect(QStringLiteral("close-window"), QStringLiteral("ok"));
    QElapsedTimer timer;
    timer.start();
    while (app.ask(QStringLiteral("visible main-window")) != QLatin1String("ok false")) {
        if (timer.elapsed() > kAnswerMilliseconds)
            fail(QStringLiteral("the window did not close"));
        QThread::msleep(50);
    }
    if (!app.running())
        fail(QStringLiteral("the program ended when its window closed during an install"));
    secondCopyHandsOver(run);
    app.expect(QStringLiteral("wait-for main-window 5000"), QStringLiteral("ok"));
    shootAs(app, run, QStringLiteral("welcome"), QStringLiteral("window-brought-back"));

    // The install over, Quit ends the application at once.
    app.expect(QStringLiteral("in-flight down"), QStringLiteral("ok 0"));
    pressControlQ(app);
    app.expectExit(QStringLiteral("Ctrl+Q"));
}

} // namespace

// The screens before the first stage.
#include "PreStageCourse.h"
// The stage screens, their installs and the category list.
#include "StagesCourse.h"
// The outcome screen and the road to it.
#include "OutcomeCourse.h"
// The panels over a stage: damaged tools, the licence, housekeeping, low disk.
#include "PanelsCourse.h"
// The pickers of a test edition: a package, skills, MCP servers, Git.
#include "PickersCourse.h"
// The whole run on a Mac without a walk of its own.
#include "WholeRunCourse.h"

namespace {

// The program as a person uses it, with the simulated internet serving its downloads; its status.
int byHand(const QString& program) {
    const qrvn::test::AppInternet internet;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QRVN_AUTOMATION_SOCKET"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, {});
    if (!process.waitForStarted(kStartMilliseconds))
        fail(QStringLiteral("cannot start %1").arg(program));
    process.waitForFinished(-1); // as long as the person keeps it open
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // progress lines before a failure's exit
    if (argc == 3 && argv[1] == std::string("--by-hand"))
        return byHand(QString::fromLocal8Bit(argv[2]));
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: %s PROGRAM SCENARIO APPEARANCE SCREENSHOT-FOLDER [COURSE]\n"
                     "       %s --by-hand PROGRAM\n",
                     argv[0], argv[0]);
        return 64;
    }
    const QString course = argc == 6 ? QString::fromLocal8Bit(argv[5]) : QString();
    Collector collector;
    Run run{QString::fromLocal8Bit(argv[1]),
            QString::fromLocal8Bit(argv[2]),
            QString::fromLocal8Bit(argv[3]),
            QString::fromLocal8Bit(argv[4]),
            {},
            &collector};
    const QString runtime = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    run.socketPath = QDir(runtime).filePath(
        QStringLiteral("qrvn-automation-%1").arg(QCoreApplication::applicationPid()));

    if (course == QLatin1String("lifecycle"))
        lifecycle(run);
    else if (course == QLatin1String("pre-stage") || course == QLatin1String("pre-stage-offline"))
        preStage(run, course == QLatin1String("pre-stage-offline"));
    else if (course == QLatin1String("stages"))
        stagesCourse(run);
    else if (course == QLatin1String("outcome") && (run.scenario == QLatin1String("new-mac") ||
                                                    run.scenario == QLatin1String("apps-mac")))
        outcomeCourse(run);
    else if (course == QLatin1String("outcome"))
        wholeRun(run);
    else if (course == QLatin1String("panels"))
        panelsCourse(run);
    else if (course == QLatin1String("pickers"))
        pickersCourse(run);
    else if (!course.isEmpty())
        fail(QStringLiteral("no course %1").arg(course));
    else if (run.scenario == QLatin1String("new-mac"))
        newMac(run);
    else if (run.scenario == QLatin1String("intel-mac"))
        stopScreen(run, QStringLiteral("apple-silicon-required"),
                   QStringLiteral("apple-silicon-quit"),
                   QStringLiteral("apple_silicon_required_shown"), {});
    else if (run.scenario == QLatin1String("macos-14"))
        stopScreen(run, QStringLiteral("macos-upgrade-required"),
                   QStringLiteral("macos-upgrade-quit"),
                   QStringLiteral("macos_upgrade_required_shown"),
                   QJsonObject{{QStringLiteral("macos_major"), 14},
                               {QStringLiteral("required_major"), 15}});
    else
        walk(run);
    std::printf("PASSED %s %s%s%s\n", qPrintable(run.scenario), qPrintable(run.appearance),
                course.isEmpty() ? "" : " ", qPrintable(course));
    return 0;
}
