#pragma once
// Test builds only: the automation channel. Listens on the local socket at the path given (the
// application passes QRVN_AUTOMATION_SOCKET) and answers each command line with one line,
// acting on the window's widgets by object name (support/AutomationCommand.h). Other top-level
// windows of the application (an alert) are searched too. "quit" and "close-window" are answered
// first and done right after, as an alert they bring up waits for a click in its own loop.

#include "support/AutomationCommand.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace qrvn {

class MainWindow;
class RunLifecycle;

// What the channel reaches beyond the window: the count of step runs in flight ("in-flight"),
// and the application's quit request ("quit"). Either may be absent; its commands then fail.
struct AutomationHooks {
    RunLifecycle* lifecycle = nullptr;
    std::function<void()> quit;
};

class AutomationServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxClients = 4;

    AutomationServer(MainWindow& window, AutomationHooks hooks = {}, QObject* parent = nullptr);

    // Listens at `path` (an earlier socket file there is replaced); false when it cannot.
    bool listen(const QString& path);

    // The answer to one line.
    std::string answer(std::string_view line);

private:
    void accept();
    void read(QLocalSocket* socket, AutomationLineReader& reader);
    std::string execute(const AutomationCommand& command);
    QWidget* visibleWidget(const std::string& objectName) const;

    MainWindow& window_;
    AutomationHooks hooks_;
    QLocalServer* server_;
    int clients_ = 0;
};

} // namespace qrvn
