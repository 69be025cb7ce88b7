#pragma once
// The links inside the outcome screen's category lines. They use the app's own scheme,
// "qrvn-open-app", with one of three hosts and one query item: app?bundle=<Name>.app,
// terminal?command=<tool> and project?name=<item>. The scheme is never registered with the
// system: the labels that show the lines handle their links themselves and refuse any other.
// A link acts only on what the current outcome lines list: an app bundle, a tool with a hint
// (opened in Terminal through a small launcher file) or an item's folder (shown in a Finder
// window). Nothing here goes through a shell.

#include "flow/OutcomeScreen.h"
#include "model/SpineRenderPolicy.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <string>

namespace qrvn {

class SetupWorkflowView;

// The link's address, its value percent-encoded as a query value.
QUrl outcomeLinkURL(const OutcomeLink& link);

// The line as rich text: plain runs escaped, linked runs underlined anchors.
QString outcomeLineText(const SpineRenderPolicy::OutcomeLine& line);

// The value of a link of each kind; none for any other address (scheme and host compared
// exactly; the first query item of the kind's name; see isLinkBundleName/isLinkCommandName).
std::optional<std::string> parseOpenAppLink(const QUrl& url);
std::optional<std::string> parseOpenTerminalLink(const QUrl& url);
std::optional<std::string> parseOpenProjectLink(const QUrl& url);

// The category lines' link action: the app (when a line lists that bundle), else the tool in
// Terminal (when a line lists it with a hint), else the item's folder. True when handled.
bool handleOutcomeLink(SetupWorkflowView& view, const QUrl& url);

// Writes the tool's launcher into the private launcher folder and opens it; "app_opened" with
// the command the first time. A launcher that cannot be written opens and reports nothing.
void openTerminalLink(SetupWorkflowView& view, const std::string& command, const std::string& hint);

} // namespace qrvn
