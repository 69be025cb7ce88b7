#pragma once
// The workflow screen: the screen the root view pushes above the welcome screen. It owns one run
// (`SetupFlowModel`), starts it the first time it is shown and shows one page for the model's
// current step, with the step's window title and screen identifier (the diagnosis summary:
// "diagnosis-summary", rebuilt when the workflow, profile or probes change). Steps whose screens
// are not built yet show an empty page named "placeholder-<screen id>". While the model holds a
// pending install, an in-window modal layer covers the page and runs it on the step progress
// panel; the panel's end clears the pending install and hands the result to the model. The
// start-over button ("navigation-back", in a row of its own above the page at the page margin)
// and the Back shortcut (Command-[ on a Mac) pop the screen, back to the welcome screen, except
// while an install is pending, and only after the user confirms when the run holds answers or
// finished installs (the safe choice is the default; Escape stays).
//
// Focus: when the progress layer closes or a new page replaces one that held the focus, the
// focus goes to the page's primary action (else its first Tab stop), with its ring when the
// last press was a key; the start-over button takes the focus only by Tab or a click.
//
// Everything here runs on the user-interface thread; the model sends its blocking work off it
// and posts the results back, holding only a weak reference to itself. Popping the screen
// destroys the view, and with it the model and the selections.

#include "flow/SetupFlowModel.h"
#include "model/ExperienceQuestionCopy.h"
#include "model/ProductConfig.h"
#include "probing/QRVNLanguage.h"
#include "probing/SystemProfile.h"
#include "services/AppServices.h"
#include "views/AppNavigation.h"
#include "views/Clipboard.h"
#include "views/Dialogs.h"
#include "views/FeldrakeLinks.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QBoxLayout;
class QStackedLayout;

namespace qrvn {

class CrayonButton;
class LastInputWatch;
class ProgressHostSheet;
struct StepRunEnvironment;

// What the step screens share while the workflow screen is pushed: the user's selections and
// typed texts. Empty when the screen is created.
struct WorkflowSelections {
    std::set<QRVNLanguage> selectedLanguages;
    bool brewHousekeepingAccepted = false;
    std::string userPackageText;
    bool userPackageFieldFocused = false;
    std::set<std::string> selectedSkills;
    bool didSeedSkills = false;
    std::set<std::string> selectedMCP;
    std::map<std::string, std::string> mcpAPIKeys;
    std::string gitName;
    std::string gitEmail;
    std::set<std::string> selectedCasks;
    std::set<std::string> didSeedCasks; // the categories whose rows were pre-ticked
    std::set<std::string> openedApps;
    std::function<void()> pendingSatisfactionSubmit;
    // The typed-package field: the number of result lines it last saw, and its caret.
    std::size_t userPackageResultsSeen = 0;
    int userPackageCaret = 0;
};

// The window title of a step, from `config`'s copy (the default copy when the edition has
// none) and its display name.
std::string navigationTitleText(const SetupFlowModel::Step& step, const ProductConfig& config);

// What the workflow screen reads from the root view.
struct WorkflowEnvironment {
    AppServices services;
    LinkServices links;
    std::optional<SystemProfile> fallbackProfile; // the root view's machine profile
    // The model's collaborators; the dispatcher is required.
    SetupFlowModel::Collaborators collaborators;
    // Where "Copy" buttons write; the alerts and choosers the step screens show.
    std::shared_ptr<Clipboard> clipboard = systemClipboard();
    std::shared_ptr<Dialogs> dialogs = std::make_shared<LiveDialogs>();
    // The progress panel's run: a last say over each panel's run environment (tests' seams).
    std::function<void(StepRunEnvironment&)> adjustStepRun = nullptr;
};

class SetupWorkflowView : public QWidget {
    Q_OBJECT
public:
    // The model is made here, over a copy of the configuration in force.
    SetupWorkflowView(AppNavigation& navigation, WorkflowEnvironment environment,
                      QWidget* parent = nullptr);
    ~SetupWorkflowView() override;

    SetupFlowModel& model() { return *model_; }
    std::weak_ptr<SetupFlowModel> modelHandle() const { return model_; }
    WorkflowSelections& selections() { return selections_; }
    AppNavigation& navigation() { return navigation_; }
    const WorkflowEnvironment& environment() const { return environment_; }

    // The page of the current step, and its name (the object name of the page).
    QWidget* page() const { return page_; }
    QString pageName() const;
    // The window title of the current step.
    QString navigationTitle() const { return title_; }
    // The start-over row's space above the button.
    static constexpr int kBackRowTopSpace = 10;
    // Pops this screen off the navigation path, unless an install is pending or the user
    // declines the question `leaveQuestion` (asked when `holdsUserWork`).
    void goBack();
    // Whether leaving drops something of the user's: an answer, a finished stage or install.
    bool holdsUserWork() const;
    static Dialogs::Question leaveQuestion();
    // The progress layer while the model holds a pending install; nothing otherwise.
    ProgressHostSheet* sheet() const { return sheet_; }

    // The question tasks of the question screen. An answer or skip counts once per question
    // and run: it stores the value and the skipped flag, sends the question's event and goes
    // on with the run.
    void answerQuestion(const ExperienceQuestionCopy& question, const std::string& value);
    void skipQuestion(const ExperienceQuestionCopy& question);
    // Notes the question as shown (its "question_shown" goes out once per key).
    void reportQuestionShown(const ExperienceQuestionCopy& question);

    // Opening apps: the one open-app action of the app results, the outcome screen and its
    // links ("app_opened" once per name in `selections().openedApps`), and the example-project
    // folders of this run and earlier ones.
    void openApp(const SpineRenderPolicy::OpenableApp& app);
    std::vector<std::string> exampleProjectFolders();

    // The progress panel's end for `install`: clears the pending install first, then hands the
    // result to the login-shell notice (a panel of exactly the shell switch) or to the stage's
    // install result (on the dispatcher, after this turn).
    void finishPendingInstall(const SetupFlowModel::PendingInstall& install,
                              SetupActionProgressView::Outcome outcome,
                              const std::optional<SetupActionProgressView::FailureDetail>& detail);
    // Ends the pending install as canceled without running it.
    void cancelPendingInstall();
    // Dismissing the sheet by other means: clears the pending install, nothing more.
    void dismissSheet();

signals:
    // The page shown changed; `name` is its object name.
    void pageChanged(const QString& name);
    void navigationTitleChanged(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void modelChanged(FlowProperty property);
    void showStep();
    QWidget* makePage(const SetupFlowModel::Step& step);
    // The question's shown report; the verifying step's verification.
    void stepTask(const SetupFlowModel::Step& step);
    void updateSheet();
    void updateGuard();
    // Puts the focus on the page's primary action, else its first Tab stop.
    void focusPage();
    void placeBackRow();

    // The stage screen: its shown report, once per showing of a stage step.
    void postStageShown(const SetupFlowModel::Step& step);
    std::optional<SetupFlowModel::Step> lastShownStep_;
    bool stageShownPosted_ = false;

    AppNavigation& navigation_;
    WorkflowEnvironment environment_;
    std::shared_ptr<SetupFlowModel> model_;
    FlowObservers::Subscription subscription_;
    WorkflowSelections selections_;
    QStackedLayout* stack_;
    QWidget* page_ = nullptr;
    std::optional<SetupFlowModel::Step> pageStep_;
    ProgressHostSheet* sheet_ = nullptr;
    CrayonButton* back_ = nullptr;
    QBoxLayout* backRow_ = nullptr;
    bool installSucceeded_ = false; // an install of this run ended well
    std::unique_ptr<LastInputWatch> inputWatch_;
    bool started_ = false;
    QString title_;
    // The outcome page is being redrawn for new audit results: its refresh does not run again.
    bool rebuildingOutcome_ = false;
};

} // namespace qrvn
