// The remedy action list, the stage button row, the grouped install and the path-repair panel.
#include "views/InstallList.h"

#include "flow/StageSelections.h"
#include "model/ProductConfig.h"
#include "model/SharedStageCatalog.h"
#include "views/CheckRow.h"
#include "views/CrayonButton.h"
#include "views/CrayonWrap.h"
#include "views/GroupCard.h"
#include "views/QRVNTheme.h"
#include "views/ThemedText.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace qrvn {

namespace {

// Runs a callback at the first Show event of the watched widget and then does nothing more. The
// widget is its parent, so it is deleted with it and nobody has to keep a pointer.
class FirstShowWatcher : public QObject {
public:
    FirstShowWatcher(QWidget* watched, std::function<void()> shown)
        : QObject(watched), shown_(std::move(shown)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && shown_) {
            // The callback is taken out of the member before it runs, so a Show event raised from
            // inside it finds nothing to call. A moved-from std::function may still hold
            // something, hence the explicit null.
            auto shown = std::move(shown_);
            shown_ = nullptr;
            shown();
        }
        // The base filter lets the event through, so the widget still handles its own Show.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> shown_;
};

// Ties shared state to a QObject's lifetime: as a child of the owner it is deleted with it and
// then drops its reference.
class StateKeeper : public QObject {
public:
    StateKeeper(QObject* owner, std::shared_ptr<void> state)
        : QObject(owner), state_(std::move(state)) {}

private:
    std::shared_ptr<void> state_;
};

// The caption under a remedy's button; none when it is empty.
QWidget* captionText(const SetupRemediation& remedy) {
    const std::string caption =
        remedyCaption(remedy, ProductConfig::current().spinePolicy.remediationCaptions);
    // Null tells the caller to add no row at all, which avoids an empty line with spacing around
    // it.
    if (caption.empty())
        return nullptr;
    auto* text = new ThemedText(QString::fromStdString(caption), QRVNTheme::caption,
                                QRVNTheme::inkSecondary);
    text->setObjectName(QString::fromStdString("stage-caption-" + remedy.id()));
    return text;
}

CrayonButton* installButton(const SetupRemediation& remedy, std::function<void()> action) {
    auto* button = new CrayonButton(QString::fromStdString(remedy.displayLabel()),
                                    CrayonButton::Style::primary, CrayonButton::Size::regular, true,
                                    std::nullopt, std::move(action));
    button->setObjectName(QString::fromStdString("stage-install-" + remedy.id()));
    return button;
}

} // namespace

QVBoxLayout* leadingColumn(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return layout;
}

QWidget* crayonWrapOf(std::initializer_list<QWidget*> widgets) {
    auto* holder = new QWidget;
    auto* wrap = new CrayonWrap(12, 12, holder);
    // Null entries are skipped, so a caller can write an optional button inline, as
    // remedyActionRow() does with its Skip.
    for (QWidget* widget : widgets)
        if (widget)
            wrap->addWidget(widget);
    return holder;
}

QWidget* stageActionsOf(std::initializer_list<QWidget*> widgets) {
    QWidget* row = crayonWrapOf(widgets);
    row->setObjectName(QString::fromLatin1(kStageActionsName));
    return row;
}

void onFirstShow(QWidget* widget, std::function<void()> shown) {
    new FirstShowWatcher(widget, std::move(shown));
}

// Queues the work on the owner's event loop, so it runs after the current handler has returned. If
// the owner is deleted first, Qt drops the call, so the work may rely on the owner being alive.
void afterThisTurn(QObject* owner, std::function<void()> work) {
    QMetaObject::invokeMethod(owner, std::move(work), Qt::QueuedConnection);
}

void keepAlive(QObject* owner, std::shared_ptr<void> state) {
    new StateKeeper(owner, std::move(state));
}

// Reports the stage's current choice to the model. The keys are worked out from the kind of stage
// and the four selection sets, so selections must be up to date before this is called.
void applySelection(const StageContext& context, TelemetryEvents::CategoryChoiceAction action) {
    const std::string& stageID = context.domainID;
    SetupFlowModel& model = context.model();
    const WorkflowSelections& chosen = context.selections();
    const auto keys =
        applySelectionKeys(model.specialStageKind(stageID), stageID, chosen.selectedCasks,
                           chosen.selectedSkills, chosen.selectedMCP, chosen.selectedLanguages);
    model.applyCategoryChoice(stageID, action, keys, context.services().fs);
}

void skipStageAction(const StageContext& context) {
    // The choice is recorded before the model is told to skip the stage.
    applySelection(context, TelemetryEvents::CategoryChoiceAction::skip);
    context.model().skipStage(context.domainID);
}

void startRemedyInstall(const StageContext& context, const SetupRemediation& remedy) {
    SetupFlowModel& model = context.model();
    // The guard stands before the two recording calls, so a click during a pending install leaves
    // no trace of an offer or a choice.
    if (model.pendingInstall.get())
        return; // one install at a time
    model.recordOfferAction(context.domainID);
    applySelection(context, TelemetryEvents::CategoryChoiceAction::install);
    startPendingInstall(model, remedyPendingInstall(remedy));
}

QWidget* stageSkipOrDone(const StageContext& context) {
    SetupFlowModel& model = context.model();
    // Once the user-package stage has results, the same place in the row holds a Done button that
    // advances the flow instead of skipping.
    if (context.domainID == "user-package" && !model.userPackageResults.get().empty()) {
        auto* done = new CrayonButton("Done", CrayonButton::Style::tertiary,
                                      CrayonButton::Size::regular, true, std::nullopt,
                                      [&model] { model.advanceAfterStage("user-package"); });
        done->setObjectName("user-package-done");
        return done;
    }
    auto* skip =
        new CrayonButton("Skip", CrayonButton::Style::tertiary, CrayonButton::Size::regular, true,
                         std::nullopt, [context] { skipStageAction(context); });
    skip->setObjectName("stage-skip");
    return skip;
}

QWidget* remedyActionRow(const StageContext& context, const SetupRemediation& remedy,
                         bool carriesSkip) {
    auto* row = new QWidget;
    row->setObjectName(QString::fromStdString(remedy.id()));
    auto* column = leadingColumn(row, 9);
    QWidget* button =
        installButton(remedy, [context, remedy] { startRemedyInstall(context, remedy); });
    column->addWidget(crayonWrapOf({button, carriesSkip ? stageSkipOrDone(context) : nullptr}));
    if (QWidget* caption = captionText(remedy))
        column->addWidget(caption);
    return row;
}

void startGroupedInstall(const StageContext& context, const StageKind::GroupedInstall& kind) {
    startPendingInstall(context.model(), groupedPendingInstall(kind, context.remediations));
}

// Builds the path-repair stage: a tick row for the desktop app, then the repair button with Skip
// and a caption. The tick lives in the selections rather than in the row, so the row is redrawn
// from there after a click and the install reads it from there too.
QWidget* pathRepairPanel(const StageContext& context) {
    const CaskChoice& desktop = SharedStageCatalog::claudeDesktopChoice();
    auto* panel = new QWidget;
    panel->setObjectName("path-repair");
    auto* column = leadingColumn(panel, 12);

    auto* card = new GroupCard(std::nullopt);
    auto* row = new CheckRow({});
    row->setObjectName(QString::fromStdString(desktop.accessibilityID));
    card->addContent(row);
    column->addWidget(card);
    // The callbacks below can outlive the row; the QPointer turns null when the row is deleted,
    // which refresh tests first.
    QPointer<CheckRow> rowHandle(row);
    auto refresh = [context, desktop, rowHandle] {
        if (!rowHandle)
            return;
        const bool ticked = context.selections().selectedCasks.contains(desktop.remediationID);
        CheckRow::Content content;
        content.state = ticked ? CheckRow::State::checked : CheckRow::State::unchecked;
        content.title = QString::fromStdString(desktop.label);
        if (desktop.subtitle)
            content.detail = QString::fromStdString(*desktop.subtitle);
        content.fillWidth = true;
        content.action = [context, desktop, rowHandle] {
            toggleChoice(context.selections().selectedCasks, desktop.remediationID);
            // setContent() hands the row a whole new Content, action included, so it waits until
            // the action now running has returned. The row is the owner of the queued call, which
            // is why rowHandle needs no null test inside.
            afterThisTurn(rowHandle, [context, desktop, rowHandle] {
                // Starts from the row's present content and changes only the state, so title,
                // detail and action carry over.
                CheckRow::Content next = rowHandle->content();
                next.state = context.selections().selectedCasks.contains(desktop.remediationID)
                                 ? CheckRow::State::checked
                                 : CheckRow::State::unchecked;
                rowHandle->setContent(std::move(next));
            });
        };
        rowHandle->setContent(std::move(content));
    };
    // Fills the row, made empty above, before the panel is shown. The first show runs it again
    // because seeding may have changed the tick.
    refresh();

    const auto& remedies = context.remediations;
    const auto repair = std::ranges::find_if(remedies, [](const SetupRemediation& remedy) {
        return remedy.as<SetupRemediation::RepairPath>() != nullptr;
    });
    // Without a RepairPath remedy the panel consists of the tick row alone.
    if (repair != remedies.end()) {
        // Copied because the iterator points into the caller's context, while the button's action
        // needs the remedy later.
        const SetupRemediation chosenRepair = *repair;
        QWidget* button = installButton(chosenRepair, [context, chosenRepair, desktop] {
            SetupFlowModel& model = context.model();
            if (model.pendingInstall.get())
                return;
            model.recordOfferAction(context.domainID);
            // Read at the moment of the click, so the install follows the tick as it stands then
            // and not as it stood when the panel was built.
            const bool withDesktop =
                context.selections().selectedCasks.contains(desktop.remediationID);
            startPendingInstall(
                model, pathRepairPendingInstall(
                           chosenRepair, pathRepairRemedies(context.remediations, withDesktop)));
        });
        column->addWidget(crayonWrapOf({button, stageSkipOrDone(context)}));
        if (QWidget* caption = captionText(chosenRepair))
            column->addWidget(caption);
    }

    onFirstShow(panel, [context, desktop, refresh] {
        WorkflowSelections& chosen = context.selections();
        // insert().second is true only when this stage was not yet in the set, so the default tick
        // is given once. If the user unticks the row and the panel is built again, the second
        // insert returns false and the row stays unticked.
        if (chosen.didSeedCasks.insert(context.domainID).second)
            chosen.selectedCasks.insert(desktop.remediationID);
        refresh();
    });
    return panel;
}

} // namespace qrvn
