/*
 * Shows one page for the current step of a `SetupFlowModel` and replaces it as the model changes.
 * Model changes arrive at `modelChanged`, which swaps the page through `showStep`, updates the
 * click guard or updates the progress layer; answers go back to the model, whose next change
 * brings the next page. `pageStep_` records which step the page was built for, and clearing it
 * forces a rebuild of the same step. Work that belongs to a step's appearance is posted to the
 * dispatcher, so it runs after the swap and is dropped if the step has moved on. Much of the
 * remaining code keeps the keyboard focus on the page and away from the start-over button.
 */
#include "views/SetupWorkflowView.h"

#include "flow/StageScreenDecisions.h"
#include "model/ClaudeSpineCopyProvider.h"
#include "model/CompetingOwnerCopy.h"
#include "model/DomainTitle.h"
#include "probing/ReadinessScreenCopy.h"
#include "views/BetweenBandsScreens.h"
#include "views/BusyIndicator.h"
#include "views/CrayonButton.h"
#include "views/CrayonGeometry.h"
#include "views/DiagnosisSummaryView.h"
#include "views/ExperienceQuestionView.h"
#include "views/OutcomeScreen.h"
#include "views/PreStageScreens.h"
#include "views/ProgressHostSheet.h"
#include "views/ScreenScaffold.h"
#include "views/StageScreen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qrvn {

namespace {

using Step = SetupFlowModel::Step;

// The fallback is static so that the returned reference stays good after the call. The other
// branch refers to an object the config points to, so the result must not be kept longer than that
// object.
const SpineCopyProviding& copyOf(const ProductConfig& config) {
    static const ClaudeSpineCopyProvider fallback;
    return config.spineCopy ? *config.spineCopy : static_cast<const SpineCopyProviding&>(fallback);
}

std::string readinessTitle(const SetupFlowModel::ReadinessWarning& warning) {
    if (const auto* network = warning.as<SetupFlowModel::ReadinessWarning::Network>())
        return ReadinessScreenCopy::network(network->result.verdict,
                                            network->result.estimatedInstallSeconds,
                                            network->result.estimatedPayloadBytes)
            .windowTitle;
    if (const auto* disk = warning.as<SetupFlowModel::ReadinessWarning::Disk>())
        return ReadinessScreenCopy::disk(disk->result.verdict, disk->result.availableBytes,
                                         disk->result.worstCaseBytes, disk->result.limit)
            .windowTitle;
    // Reached by any warning that is neither network nor disk. A null pointer here gives version 0
    // instead of being read.
    const auto* old = warning.as<SetupFlowModel::ReadinessWarning::OutdatedMacOS>();
    return ReadinessScreenCopy::macOSTooOld(old ? old->major : 0).windowTitle;
}

// A page that fills the workflow screen, named for the screen it stands for.
QWidget* namedPage(const QString& name, QWidget* page = nullptr) {
    // The loading and verifying pages pass no widget and fill the new empty one themselves; the
    // other callers pass a finished page that just gets its name.
    if (!page)
        page = new QWidget;
    page->setObjectName(name);
    return page;
}

} // namespace

// Tests the kinds of step one after another and returns at the first match. Wording from the
// config or its copy provider is used where there is some; the product's name stands in for a
// missing question or interstitial.
std::string navigationTitleText(const Step& step, const ProductConfig& config) {
    const SpineCopyProviding& copy = copyOf(config);
    if (const auto* question = step.as<Step::ExperienceQuestion>()) {
        const auto& questions = config.preDiagnosisQuestions;
        // With two questions, indexes 0 and 1 have a title, while -1 and 2 fall back to the
        // product's name. The sign is tested before the cast to an unsigned type.
        if (question->index >= 0 && std::size_t(question->index) < questions.size())
            return questions[std::size_t(question->index)].windowTitle;
        return config.displayName;
    }
    if (const auto* warning = step.as<Step::ReadinessWarningCase>())
        return readinessTitle(warning->warning);
    if (step.as<Step::PostDiagnosisDecline>())
        return "Python setup";
    if (const auto* stage = step.as<Step::Stage>()) {
        // The copy provider may have no screen for this domain; the general domain title then
        // takes its place.
        if (const auto screen = copy.screenCopy(stage->domainID, std::nullopt))
            return screen->windowTitle;
        return domainTitle(stage->domainID);
    }
    if (step.as<Step::Loading>())
        return config.displayName;
    if (step.as<Step::BrewHousekeeping>())
        return "Homebrew update";
    if (step.as<Step::DiagnosisSummary>())
        return copy.summaryTitle();
    if (step.as<Step::LoginShellNotice>())
        return "Your terminal's shell";
    if (step.as<Step::Interstitial>()) {
        if (const auto& interstitial = config.spinePolicy.postPrimaryInterstitial)
            return interstitial->windowTitle;
        return config.displayName;
    }
    if (step.as<Step::Verifying>() || step.as<Step::Outcome>())
        return copy.doneTitle();
    if (step.as<Step::KeepGoingGate>())
        return copy.moreSectionTitle();
    // The satisfaction step has no test of its own above and ends here, as would any step not
    // listed.
    return copy.satisfactionTitle();
}

// Whether the latest press was a key: focus moved for the user then shows its ring.
class LastInputWatch final : public QObject {
public:
    // Starts as false, so focus given before the first key press does not count as keyboard use.
    bool keyboard = false;

protected:
    // Installed on the application, so it sees presses meant for any widget. It returns false to
    // let each event continue to its target; returning true would swallow the input of the whole
    // program.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            keyboard = true;
        else if (event->type() == QEvent::MouseButtonPress)
            keyboard = false;
        return false;
    }
};

// Creates the model and draws its first page, but does not start the flow: that waits for the
// first `showEvent`. The stack gets its parent when it is added to the layout.
SetupWorkflowView::SetupWorkflowView(AppNavigation& navigation, WorkflowEnvironment environment,
                                     QWidget* parent)
    : QWidget(parent), navigation_(navigation), environment_(std::move(environment)),
      model_(SetupFlowModel::create(ProductConfig::current(), environment_.collaborators)),
      stack_(new QStackedLayout), inputWatch_(std::make_unique<LastInputWatch>()) {
    setObjectName("setup-workflow");
    setMinimumWidth(720);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The way back to the welcome screen, in a row of its own above every page (the progress
    // layer covers it too).
    back_ = new CrayonButton(tr("‹ Start over"), CrayonButton::Style::tertiary,
                             CrayonButton::Size::chip, true, std::nullopt, [this] { goBack(); });
    back_->setObjectName("navigation-back");
    back_->setAccessibleName(tr("Start over from the welcome screen"));
    // This filter is for the button's `FocusIn` events, which decide whether it may keep the
    // focus.
    back_->installEventFilter(this);
    backRow_ = new QHBoxLayout;
    backRow_->setSpacing(0);
    backRow_->addWidget(back_);
    backRow_->addStretch(1);
    layout->addLayout(backRow_);
    layout->addLayout(stack_, 1);
    placeBackRow();
    // The watch is a member, so its destruction with the view also takes the filter off the
    // application.
    qApp->installEventFilter(inputWatch_.get());
    Appearance::shared().repaintOnChange(this);
    // The subscription precedes the first page, so a change made while that page is being built is
    // not missed.
    subscription_ = model_->observers.subscribe([this](FlowProperty p) { modelChanged(p); });
    showStep();
}

// Staying is the default answer, so pressing Return without reading does not discard the user's
// work.
Dialogs::Question SetupWorkflowView::leaveQuestion() {
    return {
        .message = tr("Start over?"),
        .informative = tr("Your answers and what this setup has done so far will be "
                          "forgotten, and you'll begin again at the first screen. Apps that are "
                          "already installed stay on your Mac."),
        .firstButton = tr("Start over"),
        .secondButton = tr("Keep going"),
        .secondIsDefault = true,
    };
}

// One of the three is enough: an answered question, something completed in this run, or a
// successful install. With none of them, `goBack` leaves without asking.
bool SetupWorkflowView::holdsUserWork() const {
    return !model_->questionAnswers.empty() || !model_->completedThisRun.empty() ||
           installSucceeded_;
}

void SetupWorkflowView::goBack() {
    if (model_->pendingInstall.get())
        return; // the progress layer is modal; its run ends first
    if (holdsUserWork()) {
        // The dialog can process events while it waits, and the view may be deleted during that
        // time. The guarded pointer is checked before any member is touched again.
        QPointer<SetupWorkflowView> self(this);
        // Without a dialog service the answer counts as no, so work is not discarded without a
        // question.
        const bool leave = environment_.dialogs && environment_.dialogs->ask(leaveQuestion());
        if (!self)
            return;
        if (!leave) {
            // The click or the dialog took the focus off the page; staying gives it back to a
            // control there.
            focusPage();
            return;
        }
    }
    navigation_.removeLast();
}

void SetupWorkflowView::placeBackRow() {
    // The drawn button starts at the page margin, where the page's column starts.
    const QMargins ring = controlMargins();
    // The button's own margins are subtracted so that its drawn edge, not its widget's edge, meets
    // the page column. With a page margin of 40 and a ring of 4 the row starts at 36 and the
    // drawing at 40. The page margin depends on the width, so resizing calls this again.
    backRow_->setContentsMargins(ScreenScaffold::pageMargin(width()) - ring.left(),
                                 kBackRowTopSpace - ring.top(), 0, 0);
}

// Gives the focus to the page's first usable primary button, else to the first control in Tab
// order, else to the view itself. It does nothing while the progress layer is up or the page is
// disabled, since the focus must not go underneath.
void SetupWorkflowView::focusPage() {
    if (!page_ || sheet_ || !page_->isEnabled())
        return;
    QWidget* target = nullptr;
    // Visibility is asked relative to the page, so a control counts even if the page's window is
    // not on screen yet, while one hidden inside the page does not.
    for (auto* button : page_->findChildren<CrayonButton*>())
        if (button->style() == CrayonButton::Style::primary && button->isVisibleTo(page_) &&
            button->isEnabled() && (button->focusPolicy() & Qt::TabFocus)) {
            target = button;
            break;
        }
    // The focus chain is a ring through the whole window, so widgets outside the page are passed
    // over and coming back to the page ends the walk. A primary button found above skips the loop
    // altogether.
    for (QWidget* next = page_->nextInFocusChain(); !target && next && next != page_;
         next = next->nextInFocusChain()) {
        if (!page_->isAncestorOf(next))
            continue;
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(page_) && next->isEnabled())
            target = next;
    }
    // The reason tells the control how it got the focus: after a key press it is given as if by
    // Tab, so the ring shows; after a click it is not.
    if (target)
        target->setFocus(inputWatch_->keyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason); // the shortcut still works; Space presses nothing
}

bool SetupWorkflowView::eventFilter(QObject* watched, QEvent* event) {
    // The start-over button takes the focus only by Tab or a click, or back when the window or a
    // popup gives back the focus it had; never as the control left over when another goes (a
    // page replaced, a layer closed).
    if (watched == back_ && event->type() == QEvent::FocusIn) {
        // The cast is valid because the type was tested as `FocusIn` just before. Reasons not
        // listed here count as focus that merely fell to the button.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
            reason != Qt::MouseFocusReason && reason != Qt::ShortcutFocusReason &&
            reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Runs from the event loop, after the focus change in progress has finished.
                    // By then the focus may have moved on by itself, so it is checked again. With
                    // `this` as the context, the call is dropped if the view has gone.
                    if (back_->hasFocus())
                        focusPage();
                },
                Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void SetupWorkflowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QRVNTheme::paper.resolved(Appearance::shared().scheme()));
}

SetupWorkflowView::~SetupWorkflowView() {
    // Unsubscribing comes first: stopping the run below may change the model, and `modelChanged`
    // must not then rebuild pages in a view that is being destroyed.
    subscription_.reset();
    // A run still going stops here, while this is still a whole workflow view.
    delete sheet_;
    sheet_ = nullptr;
}

QString SetupWorkflowView::pageName() const {
    return page_ ? page_->objectName() : QString();
}

void SetupWorkflowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_)
        return;
    // Showing the view again after it was hidden must not start the flow a second time. The flag
    // is set before `start`, so a show event during that call is covered too.
    started_ = true;
    model_->start(environment_.services, environment_.fallbackProfile);
}

// Qt reports the Command key on macOS as `ControlModifier`, so one test serves both. The keypad
// flag is masked out, but another modifier such as Shift makes the comparison fail, and the key
// goes to the base class.
void SetupWorkflowView::keyPressEvent(QKeyEvent* event) {
    // Command-[ (Control-[ elsewhere) or the system's Back keys, from anywhere on the page.
    const bool back = event->matches(QKeySequence::Back) ||
                      (event->key() == Qt::Key_BracketLeft &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
    if (!back)
        return QWidget::keyPressEvent(event);
    event->accept();
    goBack();
}

void SetupWorkflowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The row's margin follows the width. The progress layer is sized by hand below, because it
    // covers the whole view, back row included, and no layout does that for it.
    placeBackRow();
    if (sheet_)
        sheet_->setGeometry(rect());
}

// Routes each property to the smallest update that shows it. Where a page must be redrawn for an
// unchanged step, `pageStep_` is reset first; otherwise `showStep` would see the same step and
// return.
void SetupWorkflowView::modelChanged(FlowProperty property) {
    switch (property) {
    case FlowProperty::step:
        showStep();
        break;
    case FlowProperty::pendingInstall:
        updateSheet();
        break;
    case FlowProperty::clicksGuarded:
        updateGuard();
        break;
    case FlowProperty::workflow:
    case FlowProperty::profile:
    case FlowProperty::probes:
        // The summary derives its rows from these: a re-probe shows at once.
        if (model_->step.get().as<Step::DiagnosisSummary>()) {
            // Clearing the record makes `showStep` build a new summary although the step is the
            // same.
            pageStep_.reset();
            showStep();
        }
        break;
    // The outcome shows the audit and the category lines as they arrive.
    case FlowProperty::outcomeAudit:
    case FlowProperty::outcomeLines:
        if (model_->step.get().as<Step::Outcome>()) {
            // While this is set, `showStep` does not post the outcome's task again. That task
            // refreshes the audit, so posting it on each redraw caused by the audit could go round
            // without end.
            rebuildingOutcome_ = true;
            pageStep_.reset();
            showStep();
            rebuildingOutcome_ = false;
        }
        break;
    default:
        break;
    }
    // A stage screen draws from most of the model's fields: a failure, a re-probe or a refusal
    // shows at once.
    if (model_->step.get().as<Step::Stage>() && stageScreenReads(property) && pageStep_) {
        // This comes after the switch, so a property already handled there can redraw the stage
        // page as well. A step change has usually built the page by then.
        pageStep_.reset();
        showStep();
    }
}

// Builds the new page first, then moves the focus off the old one, switches the stack, and lets
// the old page go last. Guard and progress layer are brought up to date before the signals are
// sent, so listeners find the view complete.
void SetupWorkflowView::showStep() {
    const Step step = model_->step.get();
    if (pageStep_ && *pageStep_ == step)
        return;
    const ProductConfig& config = ProductConfig::current();
    const QString screenID = QString::fromStdString(model_->screenID(step));
    setScreenID(this, screenID);

    // `lastShownStep_` survives the resets of `pageStep_`, which tells a new step from a redraw.
    // When a failure redraws a stage, the two steps are equal, `stageShownPosted_` stays true, and
    // the stage is not reported as shown a second time.
    const bool stepChanged = lastShownStep_ != step;
    if (stepChanged)
        stageShownPosted_ = false;
    lastShownStep_ = step;
    QWidget* page = makePage(step);
    setScreenID(page, screenID);
    QWidget* previous = page_;
    // The new page holds the focus when the old page had it (or nobody, or the start-over button
    // as the control left over), so that Tab starts at its first control and no control has an
    // unseen focus (unless the progress layer has it, or a control of the page takes it as it
    // appears). The focus leaves the old page first, or the stack would hand it to the next
    // control in the chain.
    QWidget* focused = QApplication::focusWidget();
    const bool holdsFocus = !sheet_ && (!focused || focused == back_ ||
                                        (previous && previous->isAncestorOf(focused)));
    if (holdsFocus && focused)
        setFocus(Qt::OtherFocusReason);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    page_ = page;
    pageStep_ = step;
    // A control of the page may have taken the focus as it appeared; it keeps it. With no focused
    // widget at all the test also passes, and the page takes the focus.
    if (holdsFocus && !page_->isAncestorOf(QApplication::focusWidget()))
        page_->setFocus(Qt::OtherFocusReason);
    if (previous) {
        stack_->removeWidget(previous);
        previous->hide();
        previous->deleteLater(); // it may be running the click that changed the step
    }
    // The new page was made without knowing whether clicks are guarded now, so the state is
    // applied to it here.
    updateGuard();
    updateSheet();
    // The new page was added after the layer and could lie above it, so the layer is brought to
    // the front again.
    if (sheet_)
        sheet_->raise();

    const QString title = QString::fromStdString(navigationTitleText(step, config));
    // The title is announced when its text changes, whereas `pageChanged` below is sent for every
    // new page, redraws of the same step included.
    if (title != title_) {
        title_ = title;
        emit navigationTitleChanged(title_);
    }
    emit pageChanged(page_->objectName());

    // A stage page can also be showing something other than its stage; the report waits for a
    // redraw in which `showsStage` is true.
    if (auto* stage = qobject_cast<StageScreen*>(page_); stage && stage->showsStage())
        postStageShown(step);

    // The step's own task runs after this turn, while the view lives and the step holds.
    if (step.as<Step::ExperienceQuestion>() || step.as<Step::Verifying>() ||
        step.as<Step::Interstitial>() || step.as<Step::KeepGoingGate>() ||
        (step.as<Step::Outcome>() && !rebuildingOutcome_))
        environment_.collaborators.dispatcher->post(
            [view = QPointer<SetupWorkflowView>(this), step] {
                if (view && view->model_->step.get() == step)
                    view->stepTask(step);
            });
}

// Runs from the dispatcher and not inside `showStep`, so a change it makes to the model finds the
// page swap already finished and can safely replace that page.
void SetupWorkflowView::stepTask(const Step& step) {
    const ProductConfig& config = ProductConfig::current();
    if (const auto* question = step.as<Step::ExperienceQuestion>()) {
        const auto& questions = config.preDiagnosisQuestions;
        if (question->index >= 0 && std::size_t(question->index) < questions.size())
            reportQuestionShown(questions[std::size_t(question->index)]);
    }
    if (step.as<Step::Verifying>())
        model_->startVerification(environment_.services);
    // The interstitial's and the keep-going gate's appearance.
    if (step.as<Step::Interstitial>() || step.as<Step::KeepGoingGate>())
        betweenBandsTask(*this, step);
    // The outcome's audit (or category lines) as the Mac is now.
    if (step.as<Step::Outcome>())
        model_->refreshOutcomeAudit(environment_.services);
}

// Returns a new page without a parent; `showStep` adds it to the stack, which gives it one. The
// page handles captured here point to this view, which owns the page once it is in the stack.
QWidget* SetupWorkflowView::makePage(const Step& step) {
    const ProductConfig& config = ProductConfig::current();
    const QString screenID = QString::fromStdString(model_->screenID(step));

    if (step.as<Step::Loading>()) {
        auto* page = namedPage(QStringLiteral("workflow-loading"));
        auto* layout = new QVBoxLayout(page);
        auto* busy = new BusyIndicator;
        busy->setObjectName("workflow-loading-indicator");
        layout->addWidget(busy);
        return page;
    }
    if (const auto* question = step.as<Step::ExperienceQuestion>()) {
        ExperienceQuestionView::Actions actions{
            .answer =
                [this](const ExperienceQuestionCopy& q, const ExperienceQuestionCopy::Bucket& b) {
                    // The model records the bucket's value, not its label.
                    answerQuestion(q, b.value);
                },
            .skip = [this](const ExperienceQuestionCopy& q) { skipQuestion(q); },
        };
        auto* view = new ExperienceQuestionView(config.preDiagnosisQuestions, question->index,
                                                config.urls.articleBase, std::move(actions),
                                                environment_.links);
        return namedPage(QStringLiteral("question-") + screenID, view);
    }
    if (step.as<Step::DiagnosisSummary>())
        return namedPage(
            QStringLiteral("diagnosis-summary"),
            new DiagnosisSummaryView(model_, environment_.services, environment_.links));
    if (const auto* stage = step.as<Step::Stage>())
        return namedPage(QStringLiteral("stage-") + QString::fromStdString(stage->domainID),
                         new StageScreen(*this, stage->domainID));
    if (step.as<Step::Verifying>()) {
        auto* page = namedPage(QStringLiteral("verifying"));
        auto* layout = new QVBoxLayout(page);
        layout->setSpacing(12);
        // The equal stretches above and below hold the content at mid-height whatever the window's
        // size.
        layout->addStretch(1);
        layout->addWidget(verifyingContent(), 0, Qt::AlignHCenter);
        layout->addStretch(1);
        return page;
    }
    // The screens between the bands: the interstitial and the keep-going gate.
    if (step.as<Step::Interstitial>())
        return interstitialScreen(*this);
    if (step.as<Step::KeepGoingGate>())
        return keepGoingScreen(*this);
    if (step.as<Step::Outcome>())
        return namedPage(QStringLiteral("outcome"), outcomeScreenView(*this));
    if (step.as<Step::Satisfaction>()) {
        auto* content = satisfactionStepContent(*this);
        ScreenScaffold::Options options;
        options.title = tr("We need your feedback");
        options.largeTitle = true;
        options.explainer = tr("One quick question before you go.");
        options.showsArticleLink = false;
        auto* scaffold = new ScreenScaffold(std::move(options), content, environment_.links);
        return namedPage(QStringLiteral("satisfaction"), scaffold);
    }
    // The screens before the first stage.
    if (const auto* decline = step.as<Step::PostDiagnosisDecline>())
        return namedPage(QStringLiteral("post-diagnosis-decline"),
                         competingOwnerScreen(*this, decline->owner));
    if (const auto* warning = step.as<Step::ReadinessWarningCase>())
        return namedPage(QStringLiteral("readiness-warning"),
                         readinessWarningScreen(*this, warning->warning));
    if (step.as<Step::LoginShellNotice>())
        return namedPage(QStringLiteral("login-shell-notice"), loginShellNoticeScreen(*this));
    if (step.as<Step::BrewHousekeeping>())
        return namedPage(QStringLiteral("brew-housekeeping"), brewHousekeepingScreen(*this));
    // The screens of the remaining steps come later: their title on the page.
    ScreenScaffold::Options options;
    options.title = QString::fromStdString(navigationTitleText(step, config));
    auto* scaffold = new ScreenScaffold(std::move(options), new QWidget, environment_.links);
    return namedPage(QStringLiteral("placeholder-") + screenID, scaffold);
}

// The casts give null for pages of other kinds, and for no page, so those are passed over. It is
// called both when the guard changes and after each page swap.
void SetupWorkflowView::updateGuard() {
    if (auto* question = qobject_cast<ExperienceQuestionView*>(page_))
        question->setGuarded(model_->clicksGuarded.get());
    if (auto* stage = qobject_cast<StageScreen*>(page_))
        stage->setGuarded(model_->clicksGuarded.get());
}

void SetupWorkflowView::postStageShown(const Step& step) {
    if (stageShownPosted_)
        return;
    // Set before the task is posted, so a redraw that happens before the task runs cannot queue a
    // second one. `showStep` clears it when the step changes.
    stageShownPosted_ = true;
    environment_.collaborators.dispatcher->post([view = QPointer<SetupWorkflowView>(this), step] {
        // The pointer refers to the step captured by the task, which lives as long as the task
        // runs. The report is dropped if the view is gone or the model has moved to another step.
        const auto* stage = step.as<Step::Stage>();
        if (view && stage && view->model_->step.get() == step)
            view->model_->stageShown(stage->domainID, view->environment_.services.fs);
    });
}

void SetupWorkflowView::dismissSheet() {
    // Clears the model's pending install and leaves the widget alone; the property change comes
    // back through `modelChanged`, which calls `updateSheet`.
    model_->pendingInstall.set(std::nullopt);
}

void SetupWorkflowView::answerQuestion(const ExperienceQuestionCopy& question,
                                       const std::string& value) {
    // The `false` marks a real answer. `skipQuestion` records through the same call with `true`
    // and the question's own skip value, so a skipped question also has a value under its key.
    model_->recordQuestionAnswer(question.key, value, false, environment_.services,
                                 environment_.fallbackProfile);
}

void SetupWorkflowView::skipQuestion(const ExperienceQuestionCopy& question) {
    model_->recordQuestionAnswer(question.key, question.skipValue, true, environment_.services,
                                 environment_.fallbackProfile);
}

void SetupWorkflowView::reportQuestionShown(const ExperienceQuestionCopy& question) {
    model_->noteQuestionShown(question.key);
}

} // namespace qrvn
