#pragma once
// The step screens between the diagnosis summary and the first stage: the competing-owner
// notice, the readiness warnings, the login-shell notice and the Homebrew housekeeping question.
// Each page is built for one step by the workflow screen; none runs anything on the Mac, and the
// buttons of the guarded steps ignore clicks while the model's click guard is up.

#include "flow/SetupFlowModel.h"

#include <QString>
#include <QTextFormat>

#include <string>

class QLabel;
class QWidget;

namespace qrvn {

class SetupWorkflowView;
struct TextStyle;
class ThemeColor;

// The competing-owner step's page; an empty page when the owner has no copy.
QWidget* competingOwnerScreen(SetupWorkflowView& view, const std::string& owner);
QWidget* readinessWarningScreen(SetupWorkflowView& view,
                                const SetupFlowModel::ReadinessWarning& warning);
QWidget* loginShellNoticeScreen(SetupWorkflowView& view);
QWidget* brewHousekeepingScreen(SetupWorkflowView& view);

// Swallows clicks on `body` while the model's click guard is up (its look unchanged), for as long
// as `body` lives.
void guardWithModelClicks(QWidget* body, SetupFlowModel& model);
// A wrapping label in a theme style and colour that follows the appearance; Markdown text
// opens no links.
QLabel* themedLabel(const QString& text, const TextStyle& style, const ThemeColor& color,
                    Qt::TextFormat format = Qt::PlainText);

} // namespace qrvn
