#pragma once
// The screens before the first stage, end to end (included by AppWindowEndToEnd.cpp, whose App,
// Run and waits it uses). By scenario:
//   new-mac with the course "pre-stage-offline": no simulated internet, so the network warning
//   shows; its Stop returns to the welcome screen.
//   fish-shell: the login-shell notice offers Continue only and reports shell "fish".
//   bash-standard-account: the standard-account text, Continue only.
//   bash-shell: Switch to zsh and Keep bash; Switch opens the install panel over the notice,
//   and the account's shell is zsh afterwards.

#include <QFile>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace {

// A screenshot of whatever the window shows, named `name`, for the install panel over a screen.
void snapshot(App& app, const Run& run, const QString& name) {
    const QString path = QStringLiteral("%1/%2-%3.png").arg(run.folder, name, run.appearance);
    app.expect(QStringLiteral("screenshot ") + path, QStringLiteral("ok ") + path);
    std::printf("shot %s\n", qPrintable(name));
}

// What reachPreStage does with a readiness warning: continue past it (a loaded machine can
// measure the loopback as a slow link), or stop there for a course about the warning.
enum class Warnings { continuePast, stopAt };

// Consent, welcome and the questions, then the first screen that is none of them (the
// diagnosis summary is continued past, and readiness warnings unless `warnings` is stopAt).
QString reachPreStage(App& app, const Run& run, Warnings warnings = Warnings::continuePast) {
    app.expect(QStringLiteral("click consent-continue"), QStringLiteral("ok"));
    waitForScreen(app, QStringLiteral("welcome"));
    app.expect(QStringLiteral("click welcome-diagnose-button"), QStringLiteral("ok"));
    const auto past = [warnings](const QString& screen) {
        return !screen.startsWith(QLatin1String("question-")) &&
               screen != QLatin1String("welcome") && screen != QLatin1String("workflow-loading") &&
               screen != QLatin1String("paper") &&
               (warnings == Warnings::stopAt || screen != QLatin1String("readiness-warning"));
    };
    for (int step = 0; step < 8; ++step) {
        const QString screen = waitForScreen(
            app, QStringLiteral("a screen after the questions"),
            [&](const QString& s) { return past(s) || s.startsWith(QLatin1String("question-")); });
        if (screen.startsWith(QLatin1String("question-"))) {
            // Any answer does: the first of the question's buttons is its skip or a bucket.
            const QString key = screen.mid(int(sizeof("question-")) - 1);
            clickThrough(app, screen, key + QStringLiteral("-skip"));
            continue;
        }
        if (screen == QLatin1String("diagnosis-summary")) {
            run.shoot(app, screen);
            clickThrough(app, screen, QStringLiteral("diagnosis-continue"));
            continue;
        }
        return screen;
    }
    fail(QStringLiteral("the questions did not end"));
}

void expectEvent(const Run& run, const QString& name, const QJsonObject& subset) {
    const auto event = run.collector->waitFor(name);
    for (auto it = subset.begin(); it != subset.end(); ++it)
        if (event.data.value(it.key()) != it.value())
            fail(QStringLiteral("%1: %2 was %3")
                     .arg(name, it.key(),
                          QString::fromUtf8(
                              QJsonDocument(event.data).toJson(QJsonDocument::Compact))));
}

void preStage(const Run& run, bool offline) {
    std::optional<qrvn::test::AppInternet> internet;
    if (!offline)
        internet.emplace();
    App app(run.program, run.socketPath, run.collector);
    const QString first =
        reachPreStage(app, run, offline ? Warnings::stopAt : Warnings::continuePast);

    if (offline) {
        if (first != QLatin1String("readiness-warning"))
            fail(QStringLiteral("offline, the first screen was %1").arg(first));
        run.shoot(app, first);
        clickThrough(app, first, QStringLiteral("readiness-stop"));
        waitForScreen(app, QStringLiteral("welcome"));
        expectEvent(run, QStringLiteral("network_warning_action"),
                    {{QStringLiteral("action"), QStringLiteral("stop")}});
        app.stop();
        return;
    }
    if (first != QLatin1String("login-shell-notice"))
        fail(QStringLiteral("the first screen was %1, not the login-shell notice").arg(first));
    run.shoot(app, first);
    const bool offersSwitch = run.scenario == QLatin1String("bash-shell");
    app.expect(QStringLiteral("visible login-shell-switch"),
               offersSwitch ? QStringLiteral("ok true") : QStringLiteral("ok false"));
    app.expect(QStringLiteral("visible login-shell-continue"),
               offersSwitch ? QStringLiteral("ok false") : QStringLiteral("ok true"));
    if (run.scenario == QLatin1String("fish-shell")) {
        clickThrough(app, first, QStringLiteral("login-shell-continue"));
        expectEvent(run, QStringLiteral("login_shell_action"),
                    {{QStringLiteral("shell"), QStringLiteral("fish")},
                     {QStringLiteral("action"), QStringLiteral("continue")}});
    } else if (run.scenario == QLatin1String("bash-standard-account")) {
        app.expect(QStringLiteral("visible login-shell-own-settings"), QStringLiteral("ok false"));
        clickThrough(app, first, QStringLiteral("login-shell-continue"));
        expectEvent(run, QStringLiteral("login_shell_action"),
                    {{QStringLiteral("shell"), QStringLiteral("bash")},
                     {QStringLiteral("action"), QStringLiteral("standard_account")}});
    } else {
        // The switch runs in the install panel over the notice.
        QElapsedTimer timer;
        timer.start();
        while (app.ask(QStringLiteral("click login-shell-switch")) != QLatin1String("ok")) {
            if (timer.elapsed() > kScreenMilliseconds)
                fail(QStringLiteral("login-shell-switch never took a click"));
            QThread::msleep(kPollMilliseconds);
        }
        app.expect(QStringLiteral("wait-for setup-action-progress 5000"), QStringLiteral("ok"));
        snapshot(app, run, QStringLiteral("login-shell-switch-running"));
        app.expect(QStringLiteral("wait-for setup-action-continue 60000"), QStringLiteral("ok"));
        snapshot(app, run, QStringLiteral("login-shell-switch-ended"));
        // The password was answered (the Mac's dialog stand-in) and the account's shell is zsh.
        QFile accounts(QStringLiteral("/etc/passwd"));
        if (!accounts.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read /etc/passwd"));
        const QString user = qEnvironmentVariable("USER");
        bool zsh = false;
        for (const QByteArray& line : accounts.readAll().split('\n'))
            if (line.startsWith(user.toUtf8() + ':'))
                zsh = line.endsWith(":/bin/zsh");
        if (!zsh)
            fail(QStringLiteral("the account's shell is not zsh after the switch"));
        app.expect(QStringLiteral("key Return"), QStringLiteral("ok")); // Continue, the default
        const QString next =
            waitForScreen(app, QStringLiteral("the screen after the switch"), [](const QString& s) {
                return s != QLatin1String("login-shell-notice");
            });
        run.shoot(app, next);
    }
    app.stop();
}

} // namespace
