// The example-projects panel: install the edition's starter projects into ~/Projects or into a
// folder the user chooses.
#include "views/ExampleProjects.h"

#include "configuration/TemplateTreeCopier.h"
#include "flow/AppResults.h"
#include "model/ClaudeSpineCopyProvider.h"
#include "model/ProductConfig.h"
#include "views/CrayonButton.h"
#include "views/CrayonWrap.h"
#include "views/InstallList.h"
#include "views/StageContent.h"

#include <QVBoxLayout>
#include <QWidget>

namespace qrvn {

// Loops until a folder passes the copier's test or the user gives up, either in the chooser or in
// the question after a refusal. What comes back is the resolved path that was tested, not the text
// the dialog returned, so the install writes to the place that was checked.
std::optional<std::string> chooseProjectFolder(Dialogs& dialogs,
                                               const std::shared_ptr<FileSystemOperating>& fs,
                                               const std::string& prompt) {
    if (!fs)
        return std::nullopt;
    const auto home = fs->homeDirectory();
    const auto projects = home / "Projects";
    const TemplateTreeCopier copier{fs};
    for (;;) {
        // Looked up again on each round, because the folder may have been created or removed while
        // a dialog was open.
        const auto [exists, isFolder] = fs->fileExistsIsDirectory(projects.string());
        // A plain file named Projects does not count: with home /Users/me, the chooser then starts
        // in /Users/me and not in /Users/me/Projects.
        const auto start = exists && isFolder ? projects : home;
        const auto chosen = dialogs.chooseFolder({.prompt = QStringLiteral("Choose"),
                                                  .message = QString::fromStdString(prompt),
                                                  .startFolder = QString::fromStdString(start)});
        if (!chosen || chosen->isEmpty())
            return std::nullopt;
        // Tested where it really is: a link inside the home folder may point out of it.
        const auto path = fs->resolvingSymlinksInPath(chosen->toStdString());
        // An empty result means the folder is accepted; otherwise it holds the text shown to the
        // user as the reason.
        const auto problem = copier.destinationProblem(path);
        if (!problem)
            return path;
        const bool again = dialogs.ask({.message = QStringLiteral("Choose another folder"),
                                        .informative = QString::fromStdString(*problem),
                                        .firstButton = QStringLiteral("Choose another folder"),
                                        .secondButton = QStringLiteral("Cancel")});
        if (!again)
            return std::nullopt;
    }
}

namespace {

// The configured copy wins over the fallback. The fallback is static because a reference to it
// leaves this function.
const SpineCopyProviding& spineCopy() {
    static const ClaudeSpineCopyProvider fallback;
    const auto& config = ProductConfig::current();
    return config.spineCopy ? *config.spineCopy : static_cast<const SpineCopyProviding&>(fallback);
}

// Both install buttons end here. The category choice is applied before the pending install is set,
// so the choice is already in the model when the install is requested.
void startProjectsInstall(const StageContext& context, const std::vector<std::string>& templates,
                          const std::optional<std::string>& destination) {
    auto& model = context.model();
    // A project stage has no selection keys: the choice is reported without options.
    model.applyCategoryChoice(context.domainID, TelemetryEvents::CategoryChoiceAction::install, {},
                              context.services().fs);
    model.pendingInstall.set(exampleProjectsInstall(templates, destination));
}

} // namespace

// The templates are taken by value and copied into both button callbacks, which run long after
// this call has returned.
QWidget* exampleProjectsPanel(const StageContext& context, std::vector<std::string> templates) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("example-projects"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    // The panel's buttons are the stage's actions.
    auto* actions = new QWidget;
    actions->setObjectName(QString::fromLatin1(kStageActionsName));
    column->addWidget(actions);
    auto* wrap = new CrayonWrap(12, 12, actions);

    auto* choose =
        new CrayonButton(QStringLiteral("Choose my folder\u2026"), CrayonButton::Style::secondary,
                         CrayonButton::Size::regular, true, std::nullopt, [context, templates] {
                             const auto& environment = context.environment();
                             // Without a dialogs service the button does nothing, as there is no
                             // way to ask for a folder.
                             if (!environment.dialogs)
                                 return;
                             const auto folder =
                                 chooseProjectFolder(*environment.dialogs, context.services().fs,
                                                     spineCopy().projectLocationPrompt());
                             // A cancelled choice leaves the model untouched, so the stage stays
                             // as it was and the panel can be used again.
                             if (folder)
                                 startProjectsInstall(context, templates, folder);
                         });
    choose->setObjectName(QStringLiteral("choose-project-folder"));
    wrap->addWidget(choose);

    auto* create =
        new CrayonButton(QStringLiteral("Install in Projects"), CrayonButton::Style::primary,
                         CrayonButton::Size::regular, true, std::nullopt, [context, templates] {
                             // No destination is passed here: the default location is left to
                             // exampleProjectsInstall, and neither the chooser nor its folder test
                             // runs.
                             startProjectsInstall(context, templates, std::nullopt);
                         });
    create->setObjectName(QStringLiteral("create-project"));
    wrap->addWidget(create);

    wrap->addWidget(stageSkipOrDone(context));
    return panel;
}

} // namespace qrvn
