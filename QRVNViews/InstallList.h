#pragma once
// The actions that every stage content shares: reporting the stage's choice, the Skip action and
// a remedy's own install, plus the small layout helpers of the install list and the pickers.

#include "telemetry/CategoryChoiceAction.h"
#include "views/StageContent.h"

#include <functional>
#include <memory>

class QObject;
class QVBoxLayout;

namespace qrvn {

// Reports the stage's choice with the options ticked now ("category_choice" and the edition's
// hook, for the stages the model treats as categories). Every picker's install and skip action
// runs it before it sets the pending install.
void applySelection(const StageContext& context, TelemetryEvents::CategoryChoiceAction action);
// The Skip button's action: the choice reported as skipped, then the stage skipped.
void skipStageAction(const StageContext& context);
// A remedy's install button: the offer accepted, the choice reported, that remedy alone pending.
void startRemedyInstall(const StageContext& context, const SetupRemediation& remedy);

// A widget holding a CrayonWrap of spacing 12 and line spacing 12 with `widgets` in order.
QWidget* crayonWrapOf(std::initializer_list<QWidget*> widgets);
// The object name of a stage content's own action row (its install button and Skip), which the
// stage screen keeps in view under the scrolling page.
inline constexpr const char* kStageActionsName = "stage-actions";
// A `crayonWrapOf` named as the stage's action row.
QWidget* stageActionsOf(std::initializer_list<QWidget*> widgets);
// A column aligned leading and top, no margins.
QVBoxLayout* leadingColumn(QWidget* widget, int spacing);
// Runs `shown` the first time `widget` comes on screen.
void onFirstShow(QWidget* widget, std::function<void()> shown);
// Runs `work` after the current event, while `owner` lives: a row's click redraws the row (and
// replaces its action) only once the action has returned.
void afterThisTurn(QObject* owner, std::function<void()> work);
// Keeps `state` alive as long as `owner`.
void keepAlive(QObject* owner, std::shared_ptr<void> state);

} // namespace qrvn
