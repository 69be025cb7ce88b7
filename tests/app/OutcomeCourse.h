#pragma once
// The outcome screen and the road to it, end to end (included by AppWindowEndToEnd.cpp, whose App,
// Run and waits it uses, after PreStageCourse.h, whose helpers it uses). Two browsers, Brave and
// Orion, are ticked and installed from the simulated internet; the rest of the first band is
// skipped; the chosen apps' summary opens Brave; the keep-going gate is finished here. On the
// outcome the category lines' links open Orion and Brave and, where the Mac has yt-dlp (apps-mac),
// the tool in Terminal through its launcher; a link the lines do not hold opens nothing. "Not
// quite" leads to the score card: 8 and a comment, then Done returns to the welcome screen. Every
// request to open lands in the Mac's open.log; the events are checked as the collector gets them.

#include <QFile>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace {

const QString kOpenLog = QStringLiteral("/var/simmac/open.log");
const QString kOutcomeLines = QStringLiteral("outcome-category-lines");
constexpr int kPickSettleMilliseconds = 400; // the score card's pick animation, and some

// The requests the `open` stand-in recorded, one a line, arguments separated by tabs.
QStringList openRequests() {
    QFile file(kOpenLog);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The requests recorded after the first `before`: opening is synchronous, so a click's request
// is in the log when the click is answered.
QStringList openRequestsSince(qsizetype before) {
    return openRequests().mid(before);
}

void expectOpened(qsizetype before, const QStringList& expected, const QString& after) {
    const QStringList got = openRequestsSince(before);
    if (got != expected)
        fail(
            QStringLiteral("after %1, open.log got [%2], not [%3]")
                .arg(after, got.join(QStringLiteral(" | ")), expected.join(QStringLiteral(" | "))));
}

// Activates the outcome line link `href`, waiting for the lines to hold it (they are rebuilt
// once the Mac's apps are counted again after the screen shows).
void pressOutcomeLink(App& app, const QString& href) {
    const QString command = QStringLiteral("link %1 %2").arg(kOutcomeLines, href);
    QElapsedTimer timer;
    timer.start();
    QString answer;
    while (timer.elapsed() < kScreenMilliseconds) {
        answer = app.ask(command);
        if (answer == QLatin1String("ok"))
            return;
        if (!answer.contains(QLatin1String(" holds no link ")) &&
            !answer.startsWith(QLatin1String("error no visible object")))
            break;
        QThread::msleep(kPollMilliseconds);
    }
    fail(QStringLiteral("%1: %2").arg(command, answer));
}

// The events of `name` so far.
std::vector<Collector::Event> eventsNamed(const Run& run, const QString& name) {
    std::vector<Collector::Event> found;
    for (const auto& event : run.collector->events())
        if (event.name == name)
            found.push_back(event);
    return found;
}

QString compact(const QJsonObject& data) {
    return QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

// The first band after the browsers: every stage skipped, up to the chosen apps' summary.
void skipToChosenApps(App& app, const Run& run) {
    const auto settled = [](const QString& s) {
        return s != QLatin1String("stage-browsers") && s != QLatin1String("verifying") &&
               s != QLatin1String("workflow-loading") && s != QLatin1String("paper");
    };
    for (int step = 0; step < 16; ++step) {
        const QString screen = waitForScreen(app, QStringLiteral("a stage after the browsers"),
                                             [&](const QString& s) { return settled(s); });
        if (screen == QLatin1String("stage-apps-installed"))
            return;
        if (screen == QLatin1String("interstitial")) {
            run.shoot(app, screen);
            clickThrough(app, screen, QStringLiteral("paid-plan-continue"));
            continue;
        }
        if (!screen.startsWith(QLatin1String("stage-")))
            fail(QStringLiteral("on the way to the chosen apps: %1").arg(screen));
        clickThrough(app, screen, QStringLiteral("stage-skip"));
    }
    fail(QStringLiteral("the first band did not end"));
}

// The launcher the terminal link writes: a zsh script that prints the hint and starts a login
// shell in the home folder.
QByteArray ytDlpLauncher() {
    return QByteArrayLiteral("#!/bin/zsh\ncd ~ || exit 1\nclear\n"
                             "printf '%s\\n\\n' 'yt-dlp saves videos from YouTube and many other "
                             "sites. Type yt-dlp, a space and the video'\\''s web address, then "
                             "press Return.'\n"
                             "exec \"${SHELL:-/bin/zsh}\" -l\n");
}

void checkLauncher(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no launcher at %1").arg(path));
    const QByteArray bytes = file.readAll();
    if (bytes != ytDlpLauncher())
        fail(QStringLiteral("the launcher reads:\n%1").arg(QString::fromUtf8(bytes)));
    struct stat st {};
    if (::stat(qPrintable(path), &st) != 0 || (st.st_mode & 07777) != 0755)
        fail(QStringLiteral("the launcher's mode is %1").arg(st.st_mode & 07777, 0, 8));
    const QString folder = QFileInfo(path).absolutePath();
    if (::stat(qPrintable(folder), &st) != 0 || (st.st_mode & 07777) != 0700)
        fail(QStringLiteral("the launcher folder's mode is %1").arg(st.st_mode & 07777, 0, 8));
}

void outcomeCourse(const Run& run) {
    const qrvn::test::AppInternet internet;
    App app(run.program, run.socketPath, run.collector);
    const bool hasYtDlp = run.scenario == QLatin1String("apps-mac");

    // The first category: Brave and Orion ticked and installed together.
    const QString first = reachPreStage(app, run);
    if (first != QLatin1String("stage-browsers"))
        fail(QStringLiteral("the first stage was %1, not the browsers").arg(first));
    press(app, QStringLiteral("install-brave"));
    press(app, QStringLiteral("install-orion"));
    run.shoot(app, first);
    press(app, QStringLiteral("browsers"));
    app.expect(QStringLiteral("wait-for setup-action-progress 5000"), QStringLiteral("ok"));
    app.expect(QStringLiteral("wait-for setup-action-continue 60000"), QStringLiteral("ok"));
    snapshot(app, run, QStringLiteral("browsers-installed"));
    app.expect(QStringLiteral("key Return"), QStringLiteral("ok")); // Continue, the default

    // The chosen apps, each with its open button; Brave opens from its bundle.
    skipToChosenApps(app, run);
    const QString chosen = QStringLiteral("stage-apps-installed");
    app.expect(QStringLiteral("wait-for chosen-open-orion 5000"), QStringLiteral("ok"));
    qsizetype opens = openRequests().size();
    press(app, QStringLiteral("chosen-open-brave"));
    expectOpened(opens, {QStringLiteral("-a\t/Applications/Brave Browser.app")},
                 QStringLiteral("Open Brave"));
    run.shoot(app, chosen); // taking clicks now
    clickThrough(app, chosen, QStringLiteral("chosen-apps-continue"));

    // The keep-going gate, finished here.
    const QString gate =
        waitForScreen(app, QStringLiteral("the keep-going gate"),
                      [](const QString& s) { return s.startsWith(QLatin1String("keep-going")); });
    app.expect(QStringLiteral("visible keep-going"), QStringLiteral("ok true"));
    run.shoot(app, gate);
    clickThrough(app, gate, QStringLiteral("finish-here"));
    expectEvent(run, QStringLiteral("keep_going_action"),
                {{QStringLiteral("action"), QStringLiteral("finish_here")},
                 {QStringLiteral("display_in_run"), 1}});

    // The outcome: the category lines' links act inside the app.
    waitForScreen(app, QStringLiteral("outcome"));
    opens = openRequests().size();
    pressOutcomeLink(app, QStringLiteral("qrvn-open-app://app?bundle=Orion.app"));
    run.shoot(app, QStringLiteral("outcome"));
    pressOutcomeLink(app, QStringLiteral("qrvn-open-app://app?bundle=Brave%20Browser.app"));
    QStringList expected{QStringLiteral("-a\t/Applications/Orion.app"),
                         QStringLiteral("-a\t/Applications/Brave Browser.app")};
    if (hasYtDlp) {
        const QString launcher = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")) +
                                 QStringLiteral("/Quorvane-terminal/yt-dlp.command");
        pressOutcomeLink(app, QStringLiteral("qrvn-open-app://terminal?command=yt-dlp"));
        checkLauncher(QDir::cleanPath(launcher));
        expected.push_back(QDir::cleanPath(launcher));
    }
    // A link the lines do not hold is not there to press, and nothing opens.
    for (const char* unlisted :
         {"qrvn-open-app://app?bundle=Safari.app", "qrvn-open-app://terminal?command=ffmpeg",
          "https://example.test/"})
        app.expect(QStringLiteral("link %1 %2").arg(kOutcomeLines, QLatin1String(unlisted)),
                   QStringLiteral("error %1 holds no link %2")
                       .arg(kOutcomeLines, QLatin1String(unlisted)));
    expectOpened(opens, expected, QStringLiteral("the outcome's links"));

    // "Not quite", then the score card: 8 and a comment; Done returns to the welcome screen.
    clickThrough(app, QStringLiteral("outcome"), QStringLiteral("outcome-blocked"));
    waitForScreen(app, QStringLiteral("satisfaction"));
    // The chosen apps are installed: the check's own verdict is that the run likely did its job.
    expectEvent(run, QStringLiteral("outcome_reported"),
                {{QStringLiteral("engine_outcome"), QStringLiteral("likely_resolved")},
                 {QStringLiteral("self_report"), QStringLiteral("not_resolved")}});
    const auto shown = run.collector->waitFor(QStringLiteral("nps_shown"));
    if (!shown.data.isEmpty())
        fail(QStringLiteral("nps_shown came with %1").arg(compact(shown.data)));
    run.shoot(app, QStringLiteral("satisfaction"));
    press(app, QStringLiteral("satisfaction-score-8"));
    app.expect(QStringLiteral("text satisfaction-comment Two browsers in one go"),
               QStringLiteral("ok"));
    // The picked circle fills and the comment box fades in over a fifth of a second.
    QThread::msleep(kPickSettleMilliseconds);
    snapshot(app, run, QStringLiteral("satisfaction-scored"));
    clickThrough(app, QStringLiteral("satisfaction"), QStringLiteral("satisfaction-done"));
    waitForScreen(app, QStringLiteral("welcome"));
    expectEvent(run, QStringLiteral("nps_submitted"),
                {{QStringLiteral("score"), 8},
                 {QStringLiteral("reason"), QStringLiteral("Two browsers in one go")}});

    // Each app reported opened once, whichever way it was opened and however often.
    QStringList apps{QStringLiteral("Brave Browser"), QStringLiteral("Orion")};
    if (hasYtDlp)
        apps.push_back(QStringLiteral("yt-dlp"));
    for (const auto& name : apps) {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            int count = 0;
            for (const auto& event : eventsNamed(run, QStringLiteral("app_opened")))
                count += event.data.value(QStringLiteral("app")).toString() == name;
            if (count == 1)
                break;
            if (count > 1 || timer.elapsed() > kEventMilliseconds)
                fail(QStringLiteral("app_opened came %1 times for %2").arg(count).arg(name));
            QThread::msleep(50);
        }
    }
    const auto opened = eventsNamed(run, QStringLiteral("app_opened"));
    if (opened.size() != std::size_t(apps.size()))
        fail(QStringLiteral("app_opened came %1 times").arg(opened.size()));
    for (const char* once : {"outcome_reported", "nps_shown", "nps_submitted", "keep_going_action"})
        if (run.collector->count(QLatin1String(once)) != 1)
            fail(QStringLiteral("%1 came %2 times")
                     .arg(QLatin1String(once))
                     .arg(run.collector->count(QLatin1String(once))));
    app.stop();
}

} // namespace
