#pragma once
// The pickers of a test edition, end to end (included by AppWindowEndToEnd.cpp, whose App, Run
// and waits it uses, after PreStageCourse.h, whose reachPreStage and snapshot it uses). The
// program is quorvane_pickers_edition (tests/app/PickersEditionProgram.cpp); on developer-mac
// the Command Line Tools and Homebrew are ready and pass by themselves, then:
//   the package field: nothing to install while blank; "ripgrep" typed and installed with
//   Return through the brew stand-in; its result line, an empty field and Done come back;
//   skills: Humanizer ticked and added to the Mac's agents (Claude's folder among them);
//   connectors: Notion (signed in later, no key) and Slack with a key typed into its masked
//   field; ~/.claude.json is then the user's alone, and the key is in no label the channel
//   reads and in no event the collector got;
//   Git: the name and email are set, so the button signs in to GitHub through the gh stand-in's
//   device flow, whose page the browser is asked to open (/var/simmac/open.log).
// Each picker is shot before and after, and each install panel at its end.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace {

const QString kSlackKey = QStringLiteral("xoxb-end-to-end-7Q4vK2");

// The text `name` shows, which must not hold the typed key.
QString shownText(App& app, const QString& name) {
    const QString answer = app.ask(QStringLiteral("label ") + name);
    if (answer.contains(kSlackKey))
        fail(QStringLiteral("label %1 handed out the key").arg(name));
    if (answer != QLatin1String("ok") && !answer.startsWith(QLatin1String("ok ")))
        fail(QStringLiteral("label %1: %2").arg(name, answer));
    return answer.mid(3);
}

// The output lines of the install panel, as shown.
QStringList panelLines(App& app) {
    QStringList lines;
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("setup-action-line-%1").arg(i);
        if (app.ask(QStringLiteral("visible ") + name) != QLatin1String("ok true"))
            break;
        lines << shownText(app, name);
    }
    return lines;
}

// The install panel the stage opened, titled `title`, runs to its end; its end is shot as
// `name`, its lines are checked, and Continue closes it.
QStringList runInstallPanel(App& app, const Run& run, const QString& title, const QString& name) {
    app.expect(QStringLiteral("wait-for setup-action-progress 5000"), QStringLiteral("ok"));
    app.expect(QStringLiteral("label setup-action-title"), QStringLiteral("ok ") + title);
    app.expect(QStringLiteral("wait-for setup-action-continue 60000"), QStringLiteral("ok"));
    snapshot(app, run, name);
    const QStringList lines = panelLines(app);
    std::printf("%s: %s\n", qPrintable(name), qPrintable(lines.join(QStringLiteral(" | "))));
    app.expect(QStringLiteral("click setup-action-continue"), QStringLiteral("ok"));
    QElapsedTimer timer;
    timer.start();
    while (app.ask(QStringLiteral("visible setup-action-progress")) != QLatin1String("ok false")) {
        if (timer.elapsed() > kScreenMilliseconds)
            fail(QStringLiteral("the install panel of %1 did not close").arg(title));
        QThread::msleep(kPollMilliseconds);
    }
    return lines;
}

// The remedy's completion, waited for at the collector; any other end fails the run.
void expectCompleted(const Run& run, const QString& remediationID) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kEventMilliseconds) {
        for (const auto& event : run.collector->events()) {
            if (event.data.value(QStringLiteral("remediation_id")).toString() != remediationID)
                continue;
            if (event.name == QLatin1String("remediation_completed"))
                return;
            if (event.name == QLatin1String("remediation_failed") ||
                event.name == QLatin1String("remediation_canceled"))
                fail(QStringLiteral("%1: %2 %3")
                         .arg(remediationID, event.name,
                              QString::fromUtf8(
                                  QJsonDocument(event.data).toJson(QJsonDocument::Compact))));
        }
        QThread::msleep(50);
    }
    fail(QStringLiteral("%1 never completed").arg(remediationID));
}

void expectFile(const QString& path) {
    if (!QFileInfo::exists(path))
        fail(QStringLiteral("%1 is missing").arg(path));
}

// Waits for the stage `screen` and shoots it.
void arriveAt(App& app, const Run& run, const QString& screen) {
    waitForScreen(app, screen);
    run.shoot(app, screen);
}

void packageField(App& app, const Run& run) {
    arriveAt(app, run, QStringLiteral("stage-user-package"));
    press(app, QStringLiteral("user-package-field"));
    app.expect(QStringLiteral("visible user-package-rejection"), QStringLiteral("ok false"));
    app.expect(QStringLiteral("click install-user-package"),
               QStringLiteral("error install-user-package is disabled"));
    app.expect(QStringLiteral("label stage-skip"), QStringLiteral("ok Skip"));

    app.expect(QStringLiteral("text user-package-field ripgrep"), QStringLiteral("ok"));
    app.expect(QStringLiteral("visible user-package-rejection"), QStringLiteral("ok false"));
    snapshot(app, run, QStringLiteral("stage-user-package-typed"));
    app.expect(QStringLiteral("key Return"), QStringLiteral("ok")); // the field's Return installs
    runInstallPanel(app, run, QStringLiteral("Install ripgrep"),
                    QStringLiteral("user-package-installed"));
    expectCompleted(run, QStringLiteral("brew:user-package"));
    expectFile(QStringLiteral("/opt/homebrew/bin/rg"));

    // Back on the field: the result line, an empty field with the focus, and Done.
    app.expect(QStringLiteral("wait-for user-package-result-ripgrep 5000"), QStringLiteral("ok"));
    app.expect(QStringLiteral("label user-package-result-ripgrep"),
               QStringLiteral("ok Ready: ripgrep"));
    app.expect(QStringLiteral("label user-package-field"), QStringLiteral("ok"));
    app.expect(QStringLiteral("visible stage-skip"), QStringLiteral("ok false"));
    press(app, QStringLiteral("user-package-field"));
    snapshot(app, run, QStringLiteral("stage-user-package-done"));
    clickThrough(app, QStringLiteral("stage-user-package"), QStringLiteral("user-package-done"));
}

void skills(App& app, const Run& run) {
    const QString home = QDir::homePath();
    arriveAt(app, run, QStringLiteral("stage-skills"));
    // Ticked, unticked (the button waits for a choice), ticked again.
    press(app, QStringLiteral("skill-humanizer"));
    app.expect(QStringLiteral("click skill-humanizer"), QStringLiteral("ok"));
    app.expect(QStringLiteral("click add-skills"), QStringLiteral("error add-skills is disabled"));
    app.expect(QStringLiteral("click skill-humanizer"), QStringLiteral("ok"));
    snapshot(app, run, QStringLiteral("stage-skills-ticked"));
    app.expect(QStringLiteral("click add-skills"), QStringLiteral("ok"));
    runInstallPanel(app, run, QStringLiteral("Add skills to your AI assistant"),
                    QStringLiteral("skills-added"));
    expectCompleted(run, QStringLiteral("skill:humanizer"));
    expectFile(home + QStringLiteral("/.claude/skills/humanizer/SKILL.md"));
    for (const char* other : {"grilling", "wait-what"})
        if (QFileInfo::exists(home + QStringLiteral("/.claude/skills/") + QLatin1String(other)))
            fail(QStringLiteral("the skill %1 was added unticked").arg(QLatin1String(other)));
}

void connectors(App& app, const Run& run) {
    const QString home = QDir::homePath();
    arriveAt(app, run, QStringLiteral("stage-mcp-workteams"));
    app.expect(QStringLiteral("visible mcp-key-slack"), QStringLiteral("ok false"));
    press(app, QStringLiteral("mcp-notion"));
    app.expect(QStringLiteral("click mcp-slack"), QStringLiteral("ok"));
    app.expect(QStringLiteral("wait-for mcp-key-slack 2000"), QStringLiteral("ok"));
    // An OAuth server never takes a key.
    app.expect(QStringLiteral("visible mcp-key-notion"), QStringLiteral("ok false"));
    app.expect(QStringLiteral("text mcp-key-slack ") + kSlackKey, QStringLiteral("ok"));
    const QString masked = shownText(app, QStringLiteral("mcp-key-slack"));
    if (masked.size() != kSlackKey.size())
        fail(QStringLiteral("the key field shows \"%1\"").arg(masked));
    snapshot(app, run, QStringLiteral("stage-mcp-workteams-key"));
    press(app, QStringLiteral("add-mcp"));
    runInstallPanel(app, run, QStringLiteral("Add connectors"), QStringLiteral("mcp-added"));
    expectCompleted(run, QStringLiteral("mcp:notion"));
    expectCompleted(run, QStringLiteral("mcp:slack"));

    // The agents' settings file: both servers, readable by its owner alone.
    const QString settings = home + QStringLiteral("/.claude.json");
    struct stat facts {};
    if (::stat(QFile::encodeName(settings).constData(), &facts) != 0)
        fail(QStringLiteral("%1 is missing").arg(settings));
    if ((facts.st_mode & 07777) != 0600)
        fail(QStringLiteral("%1 has mode %2").arg(settings).arg(facts.st_mode & 07777, 4, 8));
    QFile file(settings);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(settings));
    const QJsonObject servers = QJsonDocument::fromJson(file.readAll())
                                    .object()
                                    .value(QStringLiteral("mcpServers"))
                                    .toObject();
    for (const char* slug : {"notion", "slack"})
        if (!servers.contains(QLatin1String(slug)))
            fail(QStringLiteral("%1 holds no %2").arg(settings, QLatin1String(slug)));
}

void gitSetUp(App& app, const Run& run) {
    arriveAt(app, run, QStringLiteral("stage-git"));
    // developer-mac has a Git identity and gh, signed out above.
    app.expect(QStringLiteral("visible git-identity-set"), QStringLiteral("ok true"));
    app.expect(QStringLiteral("visible git-name"), QStringLiteral("ok false"));
    press(app, QStringLiteral("setup-git"));
    const QStringList lines = runInstallPanel(app, run, QStringLiteral("Set up Git with GitHub"),
                                              QStringLiteral("git-signed-in"));
    if (!lines.join(QLatin1Char('\n')).contains(QLatin1String("ABCD-1234")))
        fail(QStringLiteral("the panel does not show the one-time code"));
    QFile log(QStringLiteral("/var/simmac/open.log"));
    if (!log.open(QIODevice::ReadOnly) ||
        !log.readAll().contains("https://github.com/login/device"))
        fail(QStringLiteral("the browser was not asked for GitHub's device page"));
    const QString after =
        waitForScreen(app, QStringLiteral("a screen after the sign-in"), [](const QString& screen) {
            return screen != QLatin1String("workflow-loading");
        });
    snapshot(app, run, QStringLiteral("after-git-") + after);
}

// No event the collector got holds the typed key.
void expectKeyInNoEvent(const Run& run) {
    for (const auto& event : run.collector->events())
        if (QJsonDocument(event.data).toJson().contains(kSlackKey.toUtf8()))
            fail(QStringLiteral("the event %1 holds the key").arg(event.name));
}

void pickersCourse(const Run& run) {
    // Signed out of GitHub (gh keeps its account in hosts.yml), so the Git stage has work to do.
    const QString hosts = QDir::homePath() + QStringLiteral("/.config/gh/hosts.yml");
    if (QFileInfo::exists(hosts) && !QFile::remove(hosts))
        fail(QStringLiteral("cannot sign gh out"));
    const qrvn::test::AppInternet internet;
    App app(run.program, run.socketPath, run.collector);
    run.shoot(app, QStringLiteral("consent"));
    const QString first = reachPreStage(app, run);
    if (first == QLatin1String("brew-housekeeping")) {
        run.shoot(app, first);
        clickThrough(app, first, QStringLiteral("brew-housekeeping-continue"));
    }
    packageField(app, run);
    skills(app, run);
    connectors(app, run);
    expectKeyInNoEvent(run);
    gitSetUp(app, run);
    expectKeyInNoEvent(run);
    app.stop();
}

} // namespace
