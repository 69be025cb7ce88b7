/*
 * Turns the linked runs of outcome lines into rich-text anchors and acts on the addresses those
 * anchors send back when clicked. outcomeLinkURL and the parse functions take scheme, host and
 * query name from the same sources, so what one writes the others can read. A parsed value isn't
 * acted on by itself: handleOutcomeLink first looks it up in the model's current lines.
 */
#include "views/OutcomeLinks.h"

#include "services/TerminalCommandFile.h"
#include "telemetry/TelemetryEvents.h"
#include "views/SetupWorkflowView.h"

#include <QUrlQuery>

namespace qrvn {

namespace {

// The value comes back fully decoded. An item that is there but has an empty value gives an empty
// string, not nullopt.
std::optional<std::string> queryValue(const QUrl& url, OutcomeLink::Kind kind) {
    if (url.scheme() != QLatin1String(kOutcomeLinkScheme))
        return std::nullopt;
    if (url.host() != QString::fromStdString(outcomeLinkHost(kind)))
        return std::nullopt;
    if (!url.hasQuery())
        return std::nullopt;
    const QUrlQuery query(url);
    const QString name = QString::fromStdString(outcomeLinkQueryName(kind));
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        if (key == name)
            return value.toStdString();
    return std::nullopt;
}

} // namespace

QUrl outcomeLinkURL(const OutcomeLink& link) {
    QUrl url;
    url.setScheme(QLatin1String(kOutcomeLinkScheme));
    url.setHost(QString::fromStdString(outcomeLinkHost(link.kind)));
    QUrlQuery query;
    // Encode the value ourselves so that "&", "=", "+" and "#" stay inside it.
    query.addQueryItem(QString::fromStdString(outcomeLinkQueryName(link.kind)),
                       QString::fromLatin1(QUrl::toPercentEncoding(
                           QString::fromStdString(link.value), QByteArray(), "+")));
    url.setQuery(query);
    return url;
}

QString outcomeLineText(const SpineRenderPolicy::OutcomeLine& line) {
    QString html;
    for (const auto& run : outcomeLineRuns(line)) {
        const QString text = QString::fromStdString(run.text).toHtmlEscaped();
        if (!run.link) {
            html += text;
            continue;
        }
        const QString href = outcomeLinkURL(*run.link).toString(QUrl::FullyEncoded);
        // Both values go into one arg call: in a second, chained call the start of an escape such
        // as %2B in the address would be taken for the place marker %2.
        html += QStringLiteral("<a href=\"%1\" style=\"text-decoration: underline;\">%2</a>")
                    .arg(href.toHtmlEscaped(), text);
    }
    return html;
}

std::optional<std::string> parseOpenAppLink(const QUrl& url) {
    auto value = queryValue(url, OutcomeLink::Kind::app);
    if (!value || !isLinkBundleName(*value))
        return std::nullopt;
    return value;
}

std::optional<std::string> parseOpenTerminalLink(const QUrl& url) {
    auto value = queryValue(url, OutcomeLink::Kind::terminal);
    if (!value || !isLinkCommandName(*value))
        return std::nullopt;
    return value;
}

// The form of the name isn't checked here; handleOutcomeLink accepts a name only when a current
// line yields a folder for it.
std::optional<std::string> parseOpenProjectLink(const QUrl& url) {
    return queryValue(url, OutcomeLink::Kind::project);
}

bool handleOutcomeLink(SetupWorkflowView& view, const QUrl& url) {
    // The lines are read at the time of the click, so a label drawn earlier can't act on something
    // that is no longer listed.
    const auto lines = view.model().outcomeLines.get();
    const AppServices& services = view.environment().services;
    if (const auto bundle = parseOpenAppLink(url)) {
        // Only a bundle that a current line lists, like the other kinds.
        if (!outcomeLinesListBundle(lines, *bundle))
            return false;
        view.openApp(SpineRenderPolicy::OpenableApp{*bundle, *bundle, false, std::nullopt});
        return true;
    }
    if (const auto command = parseOpenTerminalLink(url)) {
        if (const auto hint = outcomeTerminalHint(lines, *command)) {
            openTerminalLink(view, *command, *hint);
            return true;
        }
    }
    if (const auto name = parseOpenProjectLink(url)) {
        if (const auto folder = outcomeProjectFolder(lines, *name)) {
            // A listed folder counts as handled even when there is no workspace to show it.
            if (services.workspace)
                services.workspace->reveal(*folder);
            return true;
        }
    }
    return false;
}

void openTerminalLink(SetupWorkflowView& view, const std::string& command,
                      const std::string& hint) {
    std::filesystem::path launcher;
    try {
        launcher = writeTerminalCommandFile(command, hint, terminalCommandFolder());
    } catch (const std::exception&) {
        return; // nothing opens; the link can be clicked again
    }
    // insert reports true only for a command not yet in the set, so a second click opens the
    // launcher again without another event.
    if (view.selections().openedApps.insert(command).second)
        TelemetryEvents::send("app_opened", {{"app", JSONValue::string(command)}});
    if (const auto& workspace = view.environment().services.workspace)
        workspace->open(launcher.string());
}

} // namespace qrvn
