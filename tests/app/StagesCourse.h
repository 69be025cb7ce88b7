#pragma once
// The stage screens, their installs and the category list, end to end (included by
// AppWindowEndToEnd.cpp, whose App, Run and waits it uses, after PreStageCourse.h, whose
// snapshot and expectEvent it uses). In new-mac the apps come from their makers' downloads on
// the simulated internet; in developer-mac through Homebrew's stand-in.
//   1. Consent, welcome and the questions lead straight to the first stage, the web browsers:
//      this edition shows no diagnosis summary.
//   2. Firefox's install stalls (its download, or Homebrew's); Cancel reports
//      "remediation_canceled" once and leaves no program of the application's running.
//   3. Brave and DuckDuckGo install; the panel while running and after; Continue goes on to
//      the next stage.
//   4. The next stages are skipped, but for the media players: VLC fails (its signing team, or
//      Homebrew's checksum), the failed panel shows no help link.
//   5. The rest is skipped up to the outcome; both browsers are in /Applications.
//   6. A second launch in the same Mac shows their rows as "Already on this Mac", unavailable.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace {

constexpr int kChildrenMilliseconds = 10000; // a cancelled install's programs to end

// The first event of that name whose data `accept` takes, waiting at most kEventMilliseconds.
Collector::Event waitForEvent(const Run& run, const QString& name,
                              const std::function<bool(const QJsonObject&)>& accept) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kEventMilliseconds) {
        for (const auto& event : run.collector->events())
            if (event.name == name && accept(event.data))
                return event;
        QThread::msleep(50);
    }
    fail(QStringLiteral("no matching \"%1\" event reached the collector").arg(name));
}

// The processes descended from `pid`, as /proc shows them (the Mac's own PID namespace).
QStringList descendants(qint64 pid) {
    QMap<qint64, qint64> parents; // process -> parent
    QMap<qint64, QString> names;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 id = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const qsizetype open = line.indexOf('(');
        if (close < 0 || open < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields[0] == "Z")
            continue; // a zombie has ended
        parents.insert(id, fields[1].toLongLong());
        names.insert(id, QString::fromUtf8(line.mid(open + 1, close - open - 1)));
    }
    QStringList found;
    for (auto it = parents.begin(); it != parents.end(); ++it) {
        qint64 up = it.value();
        for (int depth = 0; up > 1 && depth < 64; ++depth) {
            if (up == pid) {
                found << QStringLiteral("%1 (%2)").arg(it.key()).arg(names.value(it.key()));
                break;
            }
            up = parents.value(up, 0);
        }
    }
    return found;
}

void expectNoChildren(const App& app, const QString& after) {
    QElapsedTimer timer;
    timer.start();
    QStringList left = descendants(app.pid());
    while (!left.isEmpty() && timer.elapsed() < kChildrenMilliseconds) {
        QThread::msleep(100);
        left = descendants(app.pid());
    }
    if (!left.isEmpty())
        fail(QStringLiteral("after %1 these still run: %2").arg(after, left.join(", ")));
}

// The stages' walk in one Mac.
class StagesWalk {
public:
    explicit StagesWalk(const Run& run)
        : run_(run), homebrew_(run.scenario == QLatin1String("developer-mac")) {}

    void walk() {
        {
            App app(run_.program, run_.socketPath, run_.collector);
            app.expect(QStringLiteral("click consent-continue"), QStringLiteral("ok"));
            const QString first = pastTheQuestions(app);
            if (first != QLatin1String("stage-browsers"))
                fail(QStringLiteral("the first stage was %1, not the web browsers").arg(first));
            shootStage(app, first);
            cancelAStalledInstall(app);
            installTwoBrowsers(app);
            skipTheRest(app);
            for (const QString& bundle :
                 {QStringLiteral("Brave Browser.app"), QStringLiteral("DuckDuckGo.app")})
                if (!QFileInfo(QStringLiteral("/Applications/") + bundle).isDir())
                    fail(QStringLiteral("%1 is not in /Applications").arg(bundle));
            if (QFileInfo::exists(QStringLiteral("/Applications/Firefox.app")))
                fail(QStringLiteral("the cancelled Firefox is in /Applications"));
            const int canceled = run_.collector->count(QStringLiteral("remediation_canceled"));
            if (canceled != 1)
                fail(QStringLiteral("remediation_canceled came %1 times").arg(canceled));
            app.stop();
        }
        secondLaunch();
    }

private:
    // Welcome and the questions (each answered, or skipped when it is none of these); returns
    // the first screen after them, which is no diagnosis summary. A readiness warning is
    // continued past by the shared wait.
    QString pastTheQuestions(App& app) {
        waitForScreen(app, QStringLiteral("welcome"));
        app.expect(QStringLiteral("click welcome-diagnose-button"), QStringLiteral("ok"));
        const QMap<QString, QString> answers{
            {QStringLiteral("question-experience"), QStringLiteral("experience-learning")},
            {QStringLiteral("question-price"), QStringLiteral("price-completely-free")},
        };
        for (int step = 0; step < 8; ++step) {
            const QString screen =
                waitForScreen(app, QStringLiteral("the first stage"), [](const QString& s) {
                    return s != QLatin1String("welcome") &&
                           s != QLatin1String("workflow-loading") && s != QLatin1String("paper") &&
                           s != QLatin1String("readiness-warning");
                });
            if (!screen.startsWith(QLatin1String("question-"))) {
                if (screen == QLatin1String("diagnosis-summary"))
                    fail(QStringLiteral("this edition showed the diagnosis summary"));
                return screen;
            }
            clickThrough(app, screen,
                         answers.value(screen, screen.mid(int(sizeof("question-")) - 1) +
                                                   QStringLiteral("-skip")));
        }
        fail(QStringLiteral("the questions did not end"));
    }

    void shootStage(App& app, const QString& stage) {
        if (shot_.contains(stage))
            return;
        shot_.insert(stage);
        run_.shoot(app, stage);
        if (app.ask(QStringLiteral("label screen-title")).size() <= 3)
            fail(QStringLiteral("%1 shows no title").arg(stage));
    }

    // Ticks the rows (their object names), presses the category's install button and waits
    // for the panel.
    void install(App& app, const QString& category, const QStringList& rows) {
        for (const QString& row : rows)
            press(app, row);
        press(app, category);
        app.expect(QStringLiteral("wait-for setup-action-progress 8000"), QStringLiteral("ok"));
    }

    // Until the panel's Continue shows: the install has ended. Asked in steps shorter than the
    // driver's wait for an answer.
    void waitForTheEnd(App& app) {
        QElapsedTimer timer;
        timer.start();
        while (app.ask(QStringLiteral("wait-for setup-action-continue 5000")) !=
               QLatin1String("ok"))
            if (timer.elapsed() > kInstallMilliseconds)
                fail(QStringLiteral("the install did not end"));
    }

    void cancelAStalledInstall(App& app) {
        if (homebrew_)
            writeBrewControls(QStringLiteral("install hangs firefox\n"));
        else
            internet_.rule(QStringLiteral("download.mozilla.org/"), QStringLiteral("stalled 16"));
        install(app, QStringLiteral("browsers"), {QStringLiteral("install-firefox")});
        waitForStall(app);
        snapshot(app, run_, QStringLiteral("browsers-stalled"));
        app.expect(QStringLiteral("visible setup-action-continue"), QStringLiteral("ok false"));
        press(app, QStringLiteral("setup-action-cancel"));
        const auto canceled = run_.collector->waitFor(QStringLiteral("remediation_canceled"));
        if (!canceled.data.value(QStringLiteral("remediation_id"))
                 .toString()
                 .contains(QLatin1String("firefox")))
            fail(QStringLiteral("the cancel was reported for %1")
                     .arg(canceled.data.value(QStringLiteral("remediation_id")).toString()));
        expectNoChildren(app, QStringLiteral("Cancel"));
        app.expect(QStringLiteral("visible setup-action-progress"), QStringLiteral("ok false"));
        app.expect(QStringLiteral("current-screen"), QStringLiteral("ok stage-browsers"));
        if (homebrew_)
            writeBrewControls({});
        else
            internet_.clearRules();
        press(app, QStringLiteral("install-firefox")); // untick it
    }

    // Until the stalled install has begun its download: the simulated internet saw Firefox's
    // request, or Homebrew's install waits.
    void waitForStall(App& app) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kScreenMilliseconds) {
            if (homebrew_) {
                for (const QString& process : descendants(app.pid()))
                    if (process.endsWith(QLatin1String("(sleep)")))
                        return;
            } else {
                for (const QString& request : internet_.requests())
                    if (request.contains(QLatin1String("download.mozilla.org")))
                        return;
            }
            QThread::msleep(kPollMilliseconds);
        }
        fail(QStringLiteral("Firefox's install never began its download"));
    }

    void installTwoBrowsers(App& app) {
        // DuckDuckGo's download answers late, so the panel is seen running.
        if (!homebrew_)
            internet_.rule(QStringLiteral("staticcdn.duckduckgo.com/macos-desktop-browser/"
                                          "duckduckgo.dmg"),
                           QStringLiteral("delayed 1500"));
        install(app, QStringLiteral("browsers"),
                {QStringLiteral("install-brave"), QStringLiteral("install-duckduckgo")});
        snapshot(app, run_, QStringLiteral("browsers-running"));
        waitForTheEnd(app);
        snapshot(app, run_, QStringLiteral("browsers-installed"));
        internet_.clearRules();
        app.expect(QStringLiteral("visible setup-action-help-link"), QStringLiteral("ok false"));
        clickThrough(app, QStringLiteral("stage-browsers"),
                     QStringLiteral("setup-action-continue"));
        const QString next =
            waitForScreen(app, QStringLiteral("the next stage"), [](const QString& screen) {
                return screen != QLatin1String("paper") && screen != QLatin1String("verifying");
            });
        if (!next.startsWith(QLatin1String("stage-")))
            fail(QStringLiteral("Continue after the install went to %1, not the next stage")
                     .arg(next));
    }

    void failAnInstall(App& app) {
        if (homebrew_)
            writeBrewControls(QStringLiteral("fail vlc checksum\n"));
        install(app, QStringLiteral("media"), {QStringLiteral("install-vlc")});
        waitForTheEnd(app);
        snapshot(app, run_, QStringLiteral("media-failed"));
        const QString reason =
            homebrew_ ? QStringLiteral("cask_checksum_mismatch") : QStringLiteral("team_mismatch");
        waitForEvent(run_, QStringLiteral("remediation_failed"), [&](const QJsonObject& data) {
            return data.value(QStringLiteral("reason")).toString() == reason;
        });
        app.expect(QStringLiteral("visible setup-action-help-link"), QStringLiteral("ok false"));
        if (QFileInfo::exists(QStringLiteral("/Applications/VLC.app")))
            fail(QStringLiteral("the refused VLC is in /Applications"));
        clickThrough(app, QStringLiteral("stage-media"), QStringLiteral("setup-action-continue"));
    }

    // Every screen up to the outcome: a stage is shot and skipped (the media players' first
    // fail their install), a screen between the bands finishes here.
    void skipTheRest(App& app) {
        for (int step = 0; step < 40; ++step) {
            const QString screen =
                waitForScreen(app, QStringLiteral("a settled screen"), [](const QString& s) {
                    return s != QLatin1String("verifying") && s != QLatin1String("paper");
                });
            if (screen == QLatin1String("outcome") || screen == QLatin1String("satisfaction")) {
                run_.shoot(app, screen);
                return;
            }
            if (screen.startsWith(QLatin1String("stage-"))) {
                shootStage(app, screen);
                if (screen == QLatin1String("stage-media") && !failed_) {
                    failed_ = true;
                    failAnInstall(app);
                    continue;
                }
            } else if (!shot_.contains(screen)) {
                shot_.insert(screen);
                run_.shoot(app, screen);
            }
            bool moved = false;
            for (const char* button :
                 {"stage-skip", "chosen-apps-continue", "stage-blocked-continue", "finish-here",
                  "paid-plan-continue"})
                if (app.ask(QStringLiteral("visible %1").arg(QLatin1String(button))) ==
                    QLatin1String("ok true")) {
                    clickThrough(app, screen, QLatin1String(button));
                    moved = true;
                    break;
                }
            if (!moved)
                fail(QStringLiteral("%1 offers no way on").arg(screen));
        }
        fail(QStringLiteral("the stages did not reach the outcome"));
    }

    // The next launch in the same Mac: the installed browsers' rows are unavailable.
    void secondLaunch() {
        App app(run_.program, run_.socketPath, run_.collector);
        const QString first = pastTheQuestions(app);
        if (first != QLatin1String("stage-browsers"))
            fail(QStringLiteral("the second run's first stage was %1").arg(first));
        snapshot(app, run_, QStringLiteral("stage-browsers-second-run"));
        for (const char* row : {"install-brave", "install-duckduckgo"}) {
            const QString name = QLatin1String(row);
            app.expect(QStringLiteral("label %1-installed").arg(name),
                       QStringLiteral("ok Already on this Mac"));
            app.expect(QStringLiteral("click ") + name,
                       QStringLiteral("error %1 is disabled").arg(name));
        }
        app.expect(QStringLiteral("visible install-firefox-installed"), QStringLiteral("ok false"));
        app.stop();
    }

    static void writeBrewControls(const QString& text) {
        QFile file(QStringLiteral("/var/simmac/brew-controls"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text.toUtf8()) != text.toUtf8().size())
            fail(QStringLiteral("cannot write /var/simmac/brew-controls"));
    }

    const Run& run_;
    const bool homebrew_;
    qrvn::test::AppInternet internet_;
    QSet<QString> shot_;
    bool failed_ = false;
};

void stagesCourse(const Run& run) {
    if (run.scenario != QLatin1String("new-mac") && run.scenario != QLatin1String("developer-mac"))
        fail(QStringLiteral("the stages course runs in new-mac and developer-mac, not %1")
                 .arg(run.scenario));
    StagesWalk(run).walk();
}

} // namespace
