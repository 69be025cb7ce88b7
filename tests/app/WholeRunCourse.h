#pragma once
// The whole run on any Mac the program runs on, end to end (included by AppWindowEndToEnd.cpp
// after PanelsCourse.h, whose waits it uses): the outcome course of a scenario without a walk of
// its own. From consent to the outcome every screen is shot once as the Mac makes it: the two
// browsers are ticked and installed (the panel shot as it ends, well or not), every other stage
// skipped, notices and warnings continued past, the keep-going gate finished here; on the
// outcome "Not quite" leads to the score card, whose Done returns to the welcome screen. Where a
// Mac's run differs in a way a person sees, the table below names what it shows.

#include <QSet>
#include <QString>

#include <initializer_list>

namespace {

// What the keep-going gate says on a Mac (its screen, and its first note when it has one).
struct GateOfMac {
    const char* scenario;
    const char* gate;
    const char* note;
};
constexpr GateOfMac kGatesOfMacs[] = {
    {"standard-account", "keep-going-missing", "You'll need an administrator's name and password."},
    {"macos-26", "keep-going-missing",
     "Update macOS first: Apple doesn't offer the Command Line Tools for this version."},
};

void expectGateOfMac(App& app, const Run& run, const QString& gate) {
    for (const auto& mac : kGatesOfMacs) {
        if (run.scenario != QLatin1String(mac.scenario))
            continue;
        if (gate != QLatin1String(mac.gate))
            fail(QStringLiteral("the keep-going gate was %1, not %2").arg(gate, mac.gate));
        expectLabel(app, QStringLiteral("keep-going-note-0"), QString::fromUtf8(mac.note));
    }
}

// The first of `buttons` that shows, or none.
QString visibleButton(App& app, std::initializer_list<const char*> buttons) {
    for (const char* name : buttons)
        if (app.ask(QStringLiteral("visible %1").arg(QLatin1String(name))) ==
            QLatin1String("ok true"))
            return QLatin1String(name);
    return {};
}

// The settled screen after `stage`, once it has gone, or `stage` itself when it stays up
// kScreenMilliseconds.
QString waitForStageAfter(App& app, const QString& stage) {
    QElapsedTimer timer;
    timer.start();
    QString screen = currentScreen(app);
    while (screen == stage && timer.elapsed() < kScreenMilliseconds) {
        QThread::msleep(kPollMilliseconds);
        screen = currentScreen(app);
    }
    return screen;
}

void wholeRun(const Run& run) {
    const qrvn::test::AppInternet internet;
    App app(run.program, run.socketPath, run.collector);
    QString screen = reachPreStage(app, run);
    QSet<QString> shot;
    for (int step = 0; step < kStagesToTarget; ++step) {
        if (!shot.contains(screen)) {
            run.shoot(app, screen);
            shot.insert(screen);
        }
        if (screen == QLatin1String("outcome")) {
            clickThrough(app, screen, QStringLiteral("outcome-blocked"));
            waitForScreen(app, QStringLiteral("satisfaction"));
            run.shoot(app, QStringLiteral("satisfaction"));
            clickThrough(app, QStringLiteral("satisfaction"), QStringLiteral("satisfaction-done"));
            waitForScreen(app, QStringLiteral("welcome"));
            expectEvent(run, QStringLiteral("outcome_reported"),
                        {{QStringLiteral("self_report"), QStringLiteral("not_resolved")}});
            app.stop();
            return;
        }
        QString button;
        if (screen == QLatin1String("stage-browsers")) {
            press(app, QStringLiteral("install-brave"));
            press(app, QStringLiteral("install-orion"));
            press(app, QStringLiteral("browsers"));
            app.expect(QStringLiteral("wait-for setup-action-progress 5000"), QStringLiteral("ok"));
            app.expect(
                QStringLiteral("wait-for setup-action-continue %1").arg(kInstallMilliseconds),
                QStringLiteral("ok"));
            snapshot(app, run, QStringLiteral("browsers-installed"));
            app.expect(QStringLiteral("key Return"), QStringLiteral("ok")); // Continue
            // The install's end reaches the flow after the panel closes and a check follows, so
            // the stage stays up a moment; past the wait it is the stage holding the user.
            screen = waitForStageAfter(app, QStringLiteral("stage-browsers"));
            if (screen != QLatin1String("stage-browsers"))
                continue;
            button = visibleButton(app, {"stage-skip", "stage-blocked-continue"});
        } else if (screen.startsWith(QLatin1String("keep-going"))) {
            expectGateOfMac(app, run, screen);
            button = QStringLiteral("finish-here");
        } else if (screen == QLatin1String("login-shell-notice")) {
            button = visibleButton(app, {"login-shell-continue", "login-shell-keep"});
        } else if (screen == QLatin1String("readiness-warning")) {
            button = QStringLiteral("readiness-continue");
        } else if (screen == QLatin1String("brew-housekeeping")) {
            button = QStringLiteral("brew-housekeeping-continue");
        } else if (screen == QLatin1String("interstitial")) {
            button = QStringLiteral("paid-plan-continue");
        } else if (screen.startsWith(QLatin1String("stage-"))) {
            button =
                visibleButton(app, {"stage-skip", "chosen-apps-continue", "stage-blocked-continue"});
        }
        if (button.isEmpty())
            fail(QStringLiteral("the whole run found no way past %1").arg(screen));
        clickThrough(app, screen, button);
        screen = currentScreen(app);
    }
    fail(QStringLiteral("the outcome did not come within %1 screens").arg(kStagesToTarget));
}

} // namespace
