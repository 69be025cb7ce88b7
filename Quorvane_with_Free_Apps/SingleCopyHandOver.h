#pragma once
// The hand-over between copies of the application over a local socket in the user's private
// folder (services/SingleCopy.h): the oldest copy listens; a younger copy sends "activate" and
// ends. The listener reads a capped few bytes from each client and acts only on "activate".

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace qrvn {

class HandOverServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxClients = 4;
    static constexpr qint64 kMessageLimit = 64;      // bytes read from a client, in all
    static constexpr int kClientMilliseconds = 2000; // a client is dropped after this

    explicit HandOverServer(QObject* parent = nullptr);
    // Listens at `path` (a socket file left there by an ended copy is replaced); false when it
    // cannot.
    bool listen(const QString& path);
    QString path() const;

signals:
    void activateRequested();

private:
    void accept();
    void read(QLocalSocket* socket);

    QLocalServer* server_;
    int clients_ = 0;
};

// Sends "activate" to the copy listening at `path`; true when the message was written out. Never
// takes longer than `limit`, whatever the other side does.
bool sendActivation(const QString& path,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

// The path of the hand-over socket, in this user's private folder; none when there is no such
// folder.
std::optional<QString> handOverSocketPath();

// The start-up check: when an older copy of this application runs, hands activation to it
// (bounded by `limit`) and returns true: this copy must then end with status 0. False when this
// copy is the one that runs.
bool handOverToOlderCopy(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

} // namespace qrvn
