// The workflow screen's progress host: the layer over the page while a pending install runs,
// and where the panel's end goes.

#include "flow/ProgressHost.h"
#include "progress/StepRunLoop.h"
#include "services/DefaultAddresses.h"
#include "views/ProgressHostSheet.h"
#include "views/SetupActionProgressView.h"
#include "views/SetupWorkflowView.h"

#include <QApplication>
#include <QPointer>

namespace qrvn {

void SetupWorkflowView::updateSheet() {
    const auto& pending = model_->pendingInstall.get();
    if (sheet_ && (!pending || pending->id != sheet_->installID())) {
        // Its run has ended or is left behind; the layer may be running the click that ended it.
        ProgressHostSheet* old = sheet_;
        sheet_ = nullptr;
        // The focus goes to the page before the layer hides, so that it never falls to the
        // start-over button, the one control enabled beside the layer.
        if (!pending && page_) {
            page_->setEnabled(true);
            if (old->isAncestorOf(QApplication::focusWidget()) || !QApplication::focusWidget())
                focusPage();
        }
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (!pending) {
        if (page_)
            page_->setEnabled(true);
        return;
    }
    if (page_)
        page_->setEnabled(false);
    if (sheet_)
        return;

    // A fresh panel, run loop, runner and watchers for every pending install.
    const SetupFlowModel::PendingInstall install = *pending;
    StepProgressModel state;
    state.title = install.title;
    state.remediations = install.remediations;
    state.notices = install.notices;
    state.continuesPastFailure = install.continuesPastFailure;
    state.connectionWasSlow = model_->connectionWasSlow;
    state.isAdministrator = ProgressHost::isAdministrator(*model_);

    const auto& services = environment_.services;
    StepRunEnvironment run;
    run.runner =
        ProgressHost::makeRunner(*model_, services, *environment_.collaborators.processWide);
    run.services = services;
    run.main = environment_.collaborators.dispatcher;
    run.clock = environment_.collaborators.clock;
    run.processState = environment_.collaborators.processWide;
    run.copyToClipboard = [clipboard = environment_.clipboard](const std::string& text) {
        if (clipboard)
            clipboard->setText(QString::fromStdString(text));
    };
    run.openInBrowser = [opener = services.urlOpener](const std::string& address) {
        if (opener)
            opener->open(address);
    };
    run.githubHost = DefaultAddresses::shared().githubHost;
    if (services.fs)
        run.homeFolder = services.fs->homeDirectory().string();
    if (environment_.adjustStepRun)
        environment_.adjustStepRun(run);

    auto reports = std::make_shared<bool>(true);
    auto onFinish = [view = QPointer<SetupWorkflowView>(this), reports,
                     install](SetupActionProgressView::Outcome outcome,
                              const std::optional<SetupActionProgressView::FailureDetail>& detail) {
        // The flag first: a view being taken down is no longer one to look at.
        if (*reports && view)
            view->finishPendingInstall(install, outcome, detail);
    };
    auto loop = StepRunLoop::make(std::move(state), std::move(run), std::move(onFinish));
    auto* panel = SetupActionProgressWidget::over(std::move(loop), environment_.links);
    sheet_ = new ProgressHostSheet(install.id, panel, reports, this);
    setScreenID(sheet_, QString::fromStdString(model_->screenID(model_->step.get())));
    sheet_->setGeometry(rect());
    sheet_->show();
    sheet_->raise();
    sheet_->appear();
}

void SetupWorkflowView::finishPendingInstall(
    const SetupFlowModel::PendingInstall& install, SetupActionProgressView::Outcome outcome,
    const std::optional<SetupActionProgressView::FailureDetail>& detail) {
    // The first end closes the layer; a second report of the same panel does nothing.
    const auto current = model_->pendingInstall.get();
    if (!current || current->id != install.id)
        return;
    model_->pendingInstall.set(std::nullopt);
    installSucceeded_ = installSucceeded_ || outcome == SetupActionProgressView::Outcome::success;
    if (ProgressHost::finishRoute(install) == ProgressHost::FinishRoute::loginShell) {
        model_->loginShellRunFinished(outcome, detail);
        return;
    }
    environment_.collaborators.dispatcher->post(
        [view = QPointer<SetupWorkflowView>(this), install, outcome, detail] {
            if (!view)
                return;
            view->model_->installFinished(outcome, detail, install.remediations, install,
                                          view->environment_.services,
                                          view->environment_.fallbackProfile);
        });
}

void SetupWorkflowView::cancelPendingInstall() {
    if (const auto pending = model_->pendingInstall.get())
        finishPendingInstall(*pending, SetupActionProgressView::Outcome::canceled, std::nullopt);
}

} // namespace qrvn
