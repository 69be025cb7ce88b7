#pragma once
// The simulated internet for the application's run inside a simulated Mac: its server
// (simmac/internet/server.cpp) on 127.0.0.1:80 and :443 of the Mac's own network, so the
// program's network readiness check passes. The server runs while the object lives; its start
// is bounded (10 s) and a failed start ends the driver's run.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace qrvn::test {

class AppInternet {
public:
    AppInternet() {
        QDir(state_.path()).mkpath(QStringLiteral("files"));
        // Homebrew's formula index, as large as the check samples, so the Mac's loopback
        // measures as the fast link it is.
        serve(QStringLiteral("formulae.brew.sh/api"), QStringLiteral("formula.json"),
              "[" + QByteArray(kSampleBytes, ' ') + "]");
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.start(QStringLiteral(QRVN_APP_INTERNET_SERVER),
                      {QStringLiteral("--state"), state_.path(), QStringLiteral("--certificate"),
                       QStringLiteral(QRVN_APP_INTERNET_TLS "/server.pem"), QStringLiteral("--key"),
                       QStringLiteral(QRVN_APP_INTERNET_TLS "/server.key"),
                       state_.path() + QStringLiteral("/files"),
                       QStringLiteral(QRVN_APP_INTERNET_HOSTS),
                       QStringLiteral(QRVN_APP_INTERNET_CONTENT)});
        if (!server_.waitForStarted(kStartMilliseconds))
            stopWith("cannot start the simulated internet");
        QElapsedTimer timer;
        timer.start();
        while (!(answers(80) && answers(443))) {
            if (server_.state() == QProcess::NotRunning || timer.elapsed() > kStartMilliseconds)
                stopWith("the simulated internet did not start");
            QThread::msleep(20);
        }
    }

    ~AppInternet() {
        server_.terminate();
        if (!server_.waitForFinished(3000))
            server_.kill();
        server_.waitForFinished(2000);
    }

    AppInternet(const AppInternet&) = delete;
    AppInternet& operator=(const AppInternet&) = delete;

    // Adds a rule of the server's for "<host><path>" ("stalled 16", "delayed 2000" …), read at
    // the next request.
    void rule(const QString& hostAndPath, const QString& rule) {
        QFile file(state_.path() + QStringLiteral("/controls"));
        const QByteArray line =
            (hostAndPath + QLatin1Char(' ') + rule + QLatin1Char('\n')).toUtf8();
        if (!file.open(QIODevice::Append) || file.write(line) != line.size())
            stopWith("cannot write the simulated internet's rules");
    }
    // Removes every rule.
    void clearRules() {
        QFile file(state_.path() + QStringLiteral("/controls"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            stopWith("cannot clear the simulated internet's rules");
    }
    // The requests so far, "<method> <url> <status>[ <range>]" each.
    QStringList requests() const {
        QFile file(state_.path() + QStringLiteral("/requests.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    static constexpr int kStartMilliseconds = 10000;
    static constexpr int kSampleBytes = 800'000; // the readiness check's sample

    void serve(const QString& folder, const QString& name, const QByteArray& bytes) {
        const QString path = state_.path() + QStringLiteral("/files/") + folder;
        QDir().mkpath(path);
        QFile file(path + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            stopWith("cannot write the simulated internet's files");
    }

    static bool answers(quint16 port) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return socket.waitForConnected(200);
    }

    [[noreturn]] void stopWith(const char* message) {
        server_.kill();
        server_.waitForFinished(2000);
        std::fprintf(stderr, "FAILED: %s\n", message);
        std::exit(1);
    }

    QTemporaryDir state_;
    QProcess server_;
};

} // namespace qrvn::test
