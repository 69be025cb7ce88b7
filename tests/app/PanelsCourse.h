#pragma once
// The panels over a stage, end to end (included by AppWindowEndToEnd.cpp, whose App, Run and
// waits it uses, after PreStageCourse.h, whose walk to the first screen it shares). By scenario:
//   damaged-tools: the reinstall leaves the tools damaged (Software Update installs nothing), so
//   the damaged-tools panel shows; Show in Finder, Copy the command, Check again, then Skip.
//   xcode-license: the licence text; Agree runs the acceptance, after which the licence check
//   passes.
//   homebrew-stale-off-path: Homebrew off PATH and its index three days old; skipping the
//   Homebrew stage asks whether to refresh the index, with its age.
//   low-disk: the disk warning before the stages; Continue anyway goes on.

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QString>

namespace {

constexpr int kStagesToTarget = 40; // the stages and gates walked past, at most

// A usage event `name` whose data holds `subset`, waited for at most kEventMilliseconds.
Collector::Event waitForEventWith(const Run& run, const QString& name, const QJsonObject& subset) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kEventMilliseconds) {
        for (const auto& event : run.collector->events()) {
            bool holds = event.name == name;
            for (auto it = subset.begin(); holds && it != subset.end(); ++it)
                holds = event.data.value(it.key()) == it.value();
            if (holds)
                return event;
        }
        QThread::msleep(50);
    }
    fail(QStringLiteral("no \"%1\" event with %2")
             .arg(name, QString::fromUtf8(QJsonDocument(subset).toJson(QJsonDocument::Compact))));
}

void expectLabel(App& app, const QString& name, const QString& text) {
    app.expect(QStringLiteral("label ") + name, QStringLiteral("ok ") + text);
}

// The screen once it is settled: neither the blank page nor a loading one.
QString currentScreen(App& app) {
    return waitForScreen(app, QStringLiteral("a settled screen"), [](const QString& s) {
        return s != QLatin1String("paper") && s != QLatin1String("workflow-loading") &&
               s != QLatin1String("verifying");
    });
}

// Continue on a readiness warning: the next warning (the same page, another title) or the
// screen after the warnings.
void continueReadiness(App& app) {
    const QString title = app.ask(QStringLiteral("label screen-title"));
    press(app, QStringLiteral("readiness-continue"));
    QElapsedTimer timer;
    timer.start();
    while (app.ask(QStringLiteral("current-screen")) == QLatin1String("ok readiness-warning") &&
           app.ask(QStringLiteral("label screen-title")) == title) {
        if (timer.elapsed() > kScreenMilliseconds)
            fail(QStringLiteral("Continue did not leave the warning %1").arg(title));
        QThread::msleep(kPollMilliseconds);
    }
}

// From the first screen after the questions to the stage `target`: every other stage is
// skipped (or continued past), and the keep-going gate kept going.
void walkToStage(App& app, const Run& run, const QString& target) {
    QString screen = reachPreStage(app, run);
    for (int step = 0; step < kStagesToTarget; ++step) {
        if (screen == target)
            return;
        QString button;
        if (screen.startsWith(QLatin1String("keep-going"))) {
            button = QStringLiteral("keep-going");
        } else if (screen.startsWith(QLatin1String("stage-"))) {
            for (const char* name : {"stage-skip", "chosen-apps-continue"})
                if (app.ask(QStringLiteral("visible %1").arg(QLatin1String(name))) ==
                    QLatin1String("ok true")) {
                    button = QLatin1String(name);
                    break;
                }
        }
        if (button.isEmpty())
            fail(QStringLiteral("on the way to %1: no way past %2").arg(target, screen));
        clickThrough(app, screen, button);
        screen = currentScreen(app); // the check between the bands goes on by itself
    }
    fail(QStringLiteral("%1 did not come within %2 screens").arg(target).arg(kStagesToTarget));
}

// Runs `program` with `arguments` and gives its exit status (-1 when it did not end).
int statusOf(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kAnswerMilliseconds)) {
        process.kill();
        process.waitForFinished(kExitMilliseconds);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Writes `text` into the simulated Mac's control file `name` (/var/simmac/NAME).
void control(const QString& name, const QByteArray& text) {
    QFile file(QStringLiteral("/var/simmac/") + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        fail(QStringLiteral("cannot write /var/simmac/%1").arg(name));
}

// The progress panel over a stage: its run ends, its screenshot, then Continue.
void finishInstall(App& app, const Run& run, const QString& shot) {
    app.expect(QStringLiteral("wait-for setup-action-progress 5000"), QStringLiteral("ok"));
    app.expect(QStringLiteral("wait-for setup-action-continue %1").arg(kInstallMilliseconds),
               QStringLiteral("ok"));
    snapshot(app, run, shot);
    press(app, QStringLiteral("setup-action-continue"));
}

void damagedTools(const Run& run) {
    const qrvn::test::AppInternet internet;
    // The reinstall ends well yet installs nothing: the tools stay damaged.
    control(QStringLiteral("softwareupdate-install"), "missing\n");
    App app(run.program, run.socketPath, run.collector);
    walkToStage(app, run, QStringLiteral("stage-clt"));
    run.shoot(app, QStringLiteral("stage-clt"));
    press(app, QStringLiteral("stage-install-clt"));
    finishInstall(app, run, QStringLiteral("clt-reinstall-ended"));

    app.expect(QStringLiteral("wait-for clt-damaged-panel %1").arg(kScreenMilliseconds),
               QStringLiteral("ok"));
    app.expect(QStringLiteral("visible clt-damaged-still-there"), QStringLiteral("ok false"));
    app.expect(QStringLiteral("visible clt-damaged-command"), QStringLiteral("ok true"));
    snapshot(app, run, QStringLiteral("clt-damaged"));

    press(app, QStringLiteral("clt-damaged-show-in-finder"));
    waitForEventWith(run, QStringLiteral("clt_damaged_action"),
                     {{QStringLiteral("action"), QStringLiteral("show_in_finder")}});
    const QByteArray revealed = "-R\t/Library/Developer/CommandLineTools\n";
    QElapsedTimer timer;
    timer.start();
    while (true) {
        QFile log(QStringLiteral("/var/simmac/open.log"));
        if (log.open(QIODevice::ReadOnly) && log.readAll().contains(revealed))
            break;
        if (timer.elapsed() > kEventMilliseconds)
            fail(QStringLiteral("open.log never showed the tools' folder revealed"));
        QThread::msleep(kPollMilliseconds);
    }

    press(app, QStringLiteral("clt-damaged-copy-command"));
    waitForEventWith(run, QStringLiteral("clt_damaged_action"),
                     {{QStringLiteral("action"), QStringLiteral("copy_command")}});

    // The folder is still there when checked again.
    press(app, QStringLiteral("clt-damaged-check-again"));
    waitForEventWith(run, QStringLiteral("clt_damaged_action"),
                     {{QStringLiteral("action"), QStringLiteral("still_present")}});
    app.expect(QStringLiteral("wait-for clt-damaged-still-there 5000"), QStringLiteral("ok"));
    snapshot(app, run, QStringLiteral("clt-damaged-still-there"));

    clickThrough(app, QStringLiteral("stage-clt"), QStringLiteral("stage-skip"));
    waitForEventWith(run, QStringLiteral("clt_damaged_action"),
                     {{QStringLiteral("action"), QStringLiteral("skipped")}});
    app.stop();
}

void xcodeLicense(const Run& run) {
    const qrvn::test::AppInternet internet;
    const QString xcodebuild = QStringLiteral("/usr/bin/xcodebuild");
    const QStringList check{QStringLiteral("-license"), QStringLiteral("check")};
    if (statusOf(xcodebuild, check) == 0)
        fail(QStringLiteral("the licence check passed before the licence was accepted"));
    App app(run.program, run.socketPath, run.collector);
    walkToStage(app, run, QStringLiteral("stage-xcode-license"));
    app.expect(QStringLiteral("visible xcode-license-text"), QStringLiteral("ok true"));
    expectLabel(app, QStringLiteral("xcode-license-line-0"),
                QStringLiteral("DEVELOPER TOOLS LICENCE AGREEMENT"));
    run.shoot(app, QStringLiteral("stage-xcode-license"));

    press(app, QStringLiteral("xcode-license-agree"));
    finishInstall(app, run, QStringLiteral("xcode-license-accepted"));
    waitForScreen(app, QStringLiteral("a screen after the licence"),
                  [](const QString& s) { return s != QLatin1String("stage-xcode-license"); });
    if (const int status = statusOf(xcodebuild, check); status != 0)
        fail(QStringLiteral("the licence check ended with %1 after Agree").arg(status));
    app.stop();
}

// The age of Homebrew's index as the housekeeping question words it ("3 days ago" for an index
// three days old); the Mac may have been kept from an earlier day, so it is read from the file.
QString indexAgeText() {
    const QFileInfo index(QDir::homePath() +
                          QStringLiteral("/Library/Caches/Homebrew/api/formula.jws.json"));
    if (!index.exists())
        fail(QStringLiteral("no Homebrew index at %1").arg(index.filePath()));
    const qint64 hours = index.lastModified().secsTo(QDateTime::currentDateTime()) / 3600;
    if (hours < 48)
        fail(QStringLiteral("the Homebrew index is only %1 hours old").arg(hours));
    return QStringLiteral("%1 days ago").arg(hours / 24);
}

void housekeeping(const Run& run) {
    const qrvn::test::AppInternet internet;
    const QString age = indexAgeText();
    App app(run.program, run.socketPath, run.collector);
    walkToStage(app, run, QStringLiteral("stage-homebrew"));
    run.shoot(app, QStringLiteral("stage-homebrew"));
    clickThrough(app, QStringLiteral("stage-homebrew"), QStringLiteral("stage-skip"));
    waitForScreen(app, QStringLiteral("brew-housekeeping"));
    const QString explainer = app.ask(QStringLiteral("label screen-explainer"));
    if (!explainer.contains(QStringLiteral("Yours was last refreshed ") + age + QLatin1Char('.')))
        fail(QStringLiteral("the explainer does not give the age %1: %2").arg(age, explainer));
    app.expect(QStringLiteral("click refresh-brew-index"), QStringLiteral("ok"));
    run.shoot(app, QStringLiteral("brew-housekeeping"));
    // Return is Continue.
    app.expect(QStringLiteral("key Return"), QStringLiteral("ok"));
    waitForScreen(app, QStringLiteral("a screen after the housekeeping question"),
                  [](const QString& s) { return s != QLatin1String("brew-housekeeping"); });
    const auto choice = run.collector->waitFor(QStringLiteral("brew_index_refresh_choice"));
    if (choice.data.value(QStringLiteral("accepted")) != QJsonValue(true) ||
        choice.data.value(QStringLiteral("index_age_hours")).toInt() < 48)
        fail(
            QStringLiteral("brew_index_refresh_choice came with %1")
                .arg(QString::fromUtf8(QJsonDocument(choice.data).toJson(QJsonDocument::Compact))));
    app.stop();
}

void lowDisk(const Run& run) {
    const qrvn::test::AppInternet internet;
    App app(run.program, run.socketPath, run.collector);
    const QString first = reachPreStage(app, run, Warnings::stopAt);
    if (first != QLatin1String("readiness-warning"))
        fail(QStringLiteral("with little free space, the first screen was %1").arg(first));
    const auto check = run.collector->waitFor(QStringLiteral("disk_space_check"));
    if (check.data.value(QStringLiteral("verdict")) != QJsonValue(QStringLiteral("low")))
        fail(QStringLiteral("the disk check came with %1")
                 .arg(QString::fromUtf8(QJsonDocument(check.data).toJson(QJsonDocument::Compact))));
    // A loaded machine may measure the loopback as a slow link: that warning comes first. The
    // run's categories need no developer tools, so the disk's limit is what the run may add.
    const QString diskTitle = QStringLiteral("You may run short of disk space");
    for (int shown = 0; app.ask(QStringLiteral("label screen-title")) != "ok " + diskTitle;
         ++shown) {
        if (shown == 1 || app.ask(QStringLiteral("current-screen")) != "ok " + first)
            fail(QStringLiteral("the disk warning did not show"));
        continueReadiness(app);
    }
    expectLabel(app, QStringLiteral("readiness-continue"), QStringLiteral("Continue anyway"));
    expectLabel(app, QStringLiteral("readiness-stop"), QStringLiteral("Stop and free up space"));
    const QString explainer = app.ask(QStringLiteral("label screen-explainer"));
    if (!explainer.contains(QStringLiteral("your Mac has about 4 GB free")))
        fail(QStringLiteral("the warning does not give the 4 GB free: %1").arg(explainer));
    run.shoot(app, first);
    clickThrough(app, first, QStringLiteral("readiness-continue"));
    waitForEventWith(run, QStringLiteral("disk_warning_action"),
                     {{QStringLiteral("action"), QStringLiteral("continue")},
                      {QStringLiteral("verdict"), QStringLiteral("low")}});
    const QString next = currentScreen(app);
    run.shoot(app, next);
    app.stop();
}

void panelsCourse(const Run& run) {
    if (run.scenario == QLatin1String("damaged-tools"))
        damagedTools(run);
    else if (run.scenario == QLatin1String("xcode-license"))
        xcodeLicense(run);
    else if (run.scenario == QLatin1String("homebrew-stale-off-path"))
        housekeeping(run);
    else if (run.scenario == QLatin1String("low-disk"))
        lowDisk(run);
    else
        fail(QStringLiteral("the panels course has no walk for %1").arg(run.scenario));
}

} // namespace
