/*
 * Lets a second start of the application wake the copy already running and then end. The listening
 * side takes clients from a local socket, gathers one short line from each in a property of that
 * socket, and turns an exact match into a signal; the disconnected handler alone gives a client's
 * place back. The sending side blocks in steps that share one deadline. A younger copy's message
 * can arrive only after listen has succeeded in the older one.
 */
#include "SingleCopyHandOver.h"

#include "services/SingleCopy.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace qrvn {

HandOverServer::HandOverServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(kMaxClients);
    connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

// removeServer does not ask whether another copy still listens at the path, so call this only in
// the copy that found no older one.
bool HandOverServer::listen(const QString& path) {
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

QString HandOverServer::path() const {
    return server_->fullServerName();
}

void HandOverServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The pending limit covers only connections not yet taken; this count covers the taken
        // ones. A refused socket has no disconnected handler yet, so clients_ stays right.
        if (clients_ >= kMaxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++clients_;
        socket->setReadBufferSize(kMessageLimit);
        socket->setProperty("received", QByteArray());
        // A client that holds the connection open without a word is dropped.
        QTimer::singleShot(kClientMilliseconds, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            --clients_;
            socket->deleteLater();
        });
    }
}

void HandOverServer::read(QLocalSocket* socket) {
    QByteArray received = socket->property("received").toByteArray();
    // With 40 bytes already kept, at most 24 more are read, so the total never passes 64.
    received += socket->read(kMessageLimit - received.size());
    socket->setProperty("received", received);
    const qsizetype newline = received.indexOf('\n');
    if (newline < 0 && received.size() < kMessageLimit)
        return; // the line is not complete yet
    if (newline >= 0 && received.left(newline) ==
                            QByteArray(kActivateMessage.data(), qsizetype(kActivateMessage.size())))
        emit activateRequested();
    socket->disconnectFromServer();
}

bool sendActivation(const QString& path, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    QLocalSocket socket;
    socket.connectToServer(path);
    // A negative time would make the Qt wait unbounded, hence the floor of 0.
    if (!socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 0))))
        return false;
    socket.write(QByteArray(kActivateMessage.data(), qsizetype(kActivateMessage.size())) + '\n');
    const bool written =
        socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 0))) ||
        socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(std::max<qint64>(deadline.remainingTime(), 0)));
    return written;
}

std::optional<QString> handOverSocketPath() {
    const auto folder =
        handOverFolder(std::getenv("XDG_RUNTIME_DIR"), QDir::tempPath().toStdString(), getuid());
    if (!folder)
        return std::nullopt;
    return QDir(QString::fromStdString(*folder)).filePath(QString::fromLatin1(kHandOverSocketName));
}

bool handOverToOlderCopy(std::chrono::milliseconds limit) {
    // The list of running copies alone decides, so a listener that does not answer still ends this
    // copy.
    if (!earliestOtherCopy(listRunningCopies(), thisCopy()))
        return false;
    // The exit follows whatever the hand-over did.
    if (const auto path = handOverSocketPath())
        sendActivation(*path, limit);
    return true;
}

} // namespace qrvn
