/*
 * Lets a local client drive the window with lines of text and answers each line with one reply. A
 * connection is accepted with a line reader of its own; read feeds it the arriving bytes, answer
 * parses a finished line, and execute carries the command out on the live widgets and returns the
 * reply. Widgets are found by object name, and only while they are visible. The work runs on the
 * user-interface thread inside the socket's signal, so a command that would end the program or
 * close the window is put off until its reply is written.
 */
#include "AutomationServer.h"

#include "MainWindow.h"
#include "RootView.h"

#include "flow/RunLifecycle.h"
#include "views/ClickShield.h"
#include "views/ThemedText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <map>
#include <memory>

namespace qrvn {

namespace {

// The bytes read from a client at once.
constexpr qint64 kReadChunk = 4096;

// Built on the first call and kept, so the iterators that execute compares come from the same map.
const std::map<std::string, Qt::Key>& keyNames() {
    static const std::map<std::string, Qt::Key> names{
        {"Return", Qt::Key_Return},   {"Enter", Qt::Key_Enter},         {"Tab", Qt::Key_Tab},
        {"Backtab", Qt::Key_Backtab}, {"Escape", Qt::Key_Escape},       {"Space", Qt::Key_Space},
        {"Up", Qt::Key_Up},           {"Down", Qt::Key_Down},           {"Left", Qt::Key_Left},
        {"Right", Qt::Key_Right},     {"Backspace", Qt::Key_Backspace},
    };
    return names;
}

// Whether the rich text of `label` holds an anchor to `href`.
bool holdsLink(const QLabel& label, const QString& href) {
    // Markup shown literally is no link: plain text is ruled out, and automatic text is put to
    // Qt's own test for rich text.
    if (label.textFormat() == Qt::PlainText ||
        (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text())))
        return false;
    QTextDocument document;
    if (label.textFormat() == Qt::MarkdownText)
        document.setMarkdown(label.text());
    else
        document.setHtml(label.text());
    // The text is walked fragment by fragment, since an anchor with mixed formatting is split into
    // several; one with the exact href is enough.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            if (fragment.fragment().charFormat().isAnchor() &&
                fragment.fragment().charFormat().anchorHref() == href)
                return true;
    return false;
}

} // namespace

AutomationServer::AutomationServer(MainWindow& window, AutomationHooks hooks, QObject* parent)
    : QObject(parent), window_(window), hooks_(std::move(hooks)), server_(new QLocalServer(this)) {
    // The access option has to be set before listen, when the socket is created.
    server_->setSocketOptions(QLocalServer::UserAccessOption); // the user's alone
    server_->setMaxPendingConnections(kMaxClients);
    connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

bool AutomationServer::listen(const QString& path) {
    // A socket file left behind by a run that crashed would make listen fail, so it is removed
    // first.
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

void AutomationServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // A client over the limit is dropped before its disconnected signal is connected, so
        // clients_ is neither raised nor lowered for it.
        if (clients_ >= kMaxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++clients_;
        socket->setReadBufferSize(kReadChunk);
        // The lambda shares ownership of the reader, which lives as long as the connection and
        // keeps one client's input apart from another's.
        auto reader = std::make_shared<AutomationLineReader>();
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, reader] { read(socket, *reader); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            --clients_;
            socket->deleteLater();
        });
    }
}

// Drains the socket in chunks and answers the finished lines in the order they came. An overlong
// line gets an error and is never parsed. The loop ends on 0, nothing more to read, and on -1, a
// failed read.
void AutomationServer::read(QLocalSocket* socket, AutomationLineReader& reader) {
    char buffer[kReadChunk];
    qint64 count = 0;
    while ((count = socket->read(buffer, sizeof buffer)) > 0) {
        for (const auto& line :
             reader.feed(std::string_view(buffer, static_cast<std::size_t>(count)))) {
            const std::string reply =
                line.overlong ? automationError("line too long") : answer(line.text);
            socket->write(reply.data(), static_cast<qint64>(reply.size()));
            socket->write("\n", 1);
        }
    }
    socket->flush();
}

std::string AutomationServer::answer(std::string_view line) {
    const auto parsed = parseAutomationCommand(line);
    if (const auto* error = std::get_if<AutomationParseError>(&parsed))
        return automationError(error->message);
    return execute(std::get<AutomationCommand>(parsed));
}

// Searches the main window first, then the other visible top-level windows, such as dialogs. A
// name may belong to several widgets, so hidden ones are passed over until a visible one turns up.
// Visible means shown in Qt's sense; the widget may still be covered by another window.
QWidget* AutomationServer::visibleWidget(const std::string& objectName) const {
    const QString name = QString::fromStdString(objectName);
    if (window_.objectName() == name)
        return window_.isVisible() ? &window_ : nullptr;
    for (QWidget* widget : window_.findChildren<QWidget*>(name))
        if (widget->isVisible())
            return widget;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == &window_ || !top->isVisible())
            continue;
        if (top->objectName() == name)
            return top;
        for (QWidget* widget : top->findChildren<QWidget*>(name))
            if (widget->isVisible())
                return widget;
    }
    return nullptr;
}

// Runs one command to its end and returns the reply text. Commands on a named widget look it up
// afresh, so no widget pointer is kept from one command to the next.
std::string AutomationServer::execute(const AutomationCommand& command) {
    using Kind = AutomationCommand::Kind;
    switch (command.kind) {
    case Kind::currentScreen:
        return automationOk(window_.root().currentScreenName().toStdString());
    case Kind::visible:
        return automationOk(visibleWidget(command.target) ? "true" : "false");
    case Kind::click: {
        QWidget* widget = visibleWidget(command.target);
        if (!widget)
            return automationError("no visible object named " + command.target);
        // A widget under a raised click shield looks enabled but takes no click yet.
        if (!widget->isEnabled() || ClickShield::shields(widget))
            return automationError(command.target + " is disabled");
        // The click goes straight to the named widget at its centre, (59, 19) for one of 120 by
        // 40. Its events are delivered before the call returns, so handlers that run directly have
        // finished when the reply is sent.
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        return automationOk();
    }
    case Kind::key: {
        const auto found = keyNames().find(command.target);
        if (found == keyNames().end())
            return automationError("unknown key " + command.target);
        // Keys go to the active window; a display without a window manager activates none.
        if (!window_.isActiveWindow()) {
            window_.activateWindow();
            QApplication::setActiveWindow(&window_);
        }
        // A focus widget in another window is not used; the key then goes to the main window
        // itself.
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != &window_)
            target = &window_;
        QTest::keyClick(target, found->second);
        return automationOk();
    }
    case Kind::text: {
        QWidget* widget = visibleWidget(command.target);
        if (!widget)
            return automationError("no visible object named " + command.target);
        // The field is not cleared first: the characters are typed into whatever it already holds.
        widget->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(widget, QString::fromStdString(command.argument));
        return automationOk();
    }
    case Kind::waitFor: {
        const int wait =
            command.argument.empty() ? kAutomationDefaultWaitMs : std::stoi(command.argument);
        QDeadlineTimer deadline(wait);
        // The widget is looked for before the deadline is checked, so one already visible succeeds
        // even with a wait of 0. With "500" the search repeats about every 20 ms for half a
        // second.
        while (!visibleWidget(command.target)) {
            if (deadline.hasExpired())
                return automationError("no visible object named " + command.target + " within " +
                                       std::to_string(wait) + " ms");
            // qWait keeps the event loop running; a plain sleep would stop the very screen change
            // being waited for.
            QTest::qWait(20);
        }
        return automationOk();
    }
    case Kind::label: {
        QWidget* widget = visibleWidget(command.target);
        if (!widget)
            return automationError("no visible object named " + command.target);
        // The kinds of text widget are tried in turn and the accessible name comes last. An empty
        // label is still a good reply with no text, while a composite without a name is an error.
        if (auto* label = qobject_cast<QLabel*>(widget))
            return automationOk(label->text().toStdString());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return automationOk(button->text().toStdString());
        // What the field shows: a masked field's dots, never the text typed into it.
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            return automationOk(field->displayText().toStdString());
        if (auto* editor = qobject_cast<QPlainTextEdit*>(widget))
            return automationOk(editor->toPlainText().toStdString());
        if (auto* text = qobject_cast<ThemedText*>(widget))
            return automationOk(text->text().toStdString());
        // A composite (a status row) is read as assistive technology reads it.
        if (!widget->accessibleName().isEmpty())
            return automationOk(widget->accessibleName().toStdString());
        return automationError(command.target + " shows no text");
    }
    case Kind::link: {
        QWidget* widget = visibleWidget(command.target);
        if (!widget)
            return automationError("no visible object named " + command.target);
        const QString href = QString::fromStdString(command.argument);
        // findChildren leaves out the widget itself, so a target that is a label is added at the
        // front.
        QList<QLabel*> labels = widget->findChildren<QLabel*>();
        if (auto* label = qobject_cast<QLabel*>(widget))
            labels.prepend(label);
        for (QLabel* label : labels) {
            if (!label->isVisible() || !label->isEnabled() || !holdsLink(*label, href))
                continue;
            // What a click on the link does: the label reports its href.
            emit label->linkActivated(href);
            return automationOk();
        }
        return automationError(command.target + " holds no link " + command.argument);
    }
    case Kind::inFlight:
        if (!hooks_.lifecycle)
            return automationError("no run lifecycle");
        // The word "up" raises the count; a different target lowers it. The reply gives the count
        // after the change.
        if (command.target == "up")
            hooks_.lifecycle->stepRunStarted();
        else
            hooks_.lifecycle->stepRunEnded();
        return automationOk(std::to_string(hooks_.lifecycle->inFlightCount));
    case Kind::quit:
        if (!hooks_.quit)
            return automationError("no quit request");
        // A timer of 0 fires once control is back in the event loop, after read has written the
        // reply; quitting here directly could end the program with the client still waiting.
        QTimer::singleShot(0, this, [this] { hooks_.quit(); });
        return automationOk();
    case Kind::closeWindow:
        // Put off for the same reason. With the window as context, the call is dropped if the
        // window is gone by then.
        QTimer::singleShot(0, &window_, [this] { window_.close(); });
        return automationOk();
    case Kind::screenshot: {
        // grab draws the window's own widgets into the picture, so a separate dialog or another
        // program in front does not appear in it.
        const QPixmap shot = window_.grab();
        if (!shot.save(QString::fromStdString(command.target), "PNG"))
            return automationError("cannot write " + command.target);
        return automationOk(command.target);
    }
    }
    // The cases above all return, so only a kind without a case gets here. Having no default label
    // lets a compiler warn when a new kind is not handled.
    return automationError("unknown command");
}

} // namespace qrvn
