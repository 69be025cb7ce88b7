#pragma once
// A workflow screen over fakes for the step screens' tests: the user-interface thread is a
// manual dispatcher on a virtual clock, background work runs at once, telemetry is recorded,
// links, files and applications open into recorders, copies land in a recording clipboard and
// alerts in a recording dialog. `enterRun` puts a probed run (workflow, profile, probes) on the
// model and shows a step, without starting the model.

#include "fakes/FlowHarness.h"
#include "fakes/FlowServices.h"
#include "fakes/ManualDispatcher.h"
#include "fakes/TelemetryRecorder.h"
#include "progress/StepRunLoop.h"
#include "views/AppNavigation.h"
#include "views/ControlTestSupport.h"
#include "views/CrayonButton.h"
#include "views/RecordingClipboard.h"
#include "views/SetupWorkflowView.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qrvn::test {

class RecordingDialogs final : public Dialogs {
public:
    void warn(const Alert& alert) override { alerts.push_back(alert); }
    std::vector<Alert> alerts;

    // Folder choosers and questions: each records what was shown and takes the next scripted
    // answer (none left: cancelled, second button).
    std::optional<QString> chooseFolder(const FolderChooser& chooser) override {
        choosers.push_back(chooser);
        if (folderAnswers.empty())
            return std::nullopt;
        auto answer = folderAnswers.front();
        folderAnswers.erase(folderAnswers.begin());
        return answer;
    }
    bool ask(const Question& question) override {
        questions.push_back(question);
        if (questionAnswers.empty())
            return false;
        const bool answer = questionAnswers.front();
        questionAnswers.erase(questionAnswers.begin());
        return answer;
    }
    std::vector<std::optional<QString>> folderAnswers;
    std::vector<bool> questionAnswers;
    std::vector<FolderChooser> choosers;
    std::vector<Question> questions;
};

class WorkflowScreenTest : public ControlTest {
protected:
    // The screen over the edition in force (wrap the test in a ScopedEdition to change it).
    SetupWorkflowView& screen() {
        if (!view_) {
            SetupFlowModel::Collaborators collaborators;
            collaborators.dispatcher = dispatcher;
            collaborators.clock = clock;
            collaborators.processWide = &processWide;
            collaborators.runScreen = &runScreen;
            // The satisfaction flag is read from the recorded store.
            collaborators.standardDefaults = services.store;
            collaborators.runInBackground = [](std::function<void()> work) { work(); };
            collaborators.profileMachine = [](const AppServices&) -> std::optional<SystemProfile> {
                return std::nullopt;
            };
            // The shell's quit, counted.
            collaborators.quitApplication = [this] { ++quitRequests; };
            WorkflowEnvironment environment{
                services.services(), LinkServices{services.opener, services.store, "guide.test"},
                std::nullopt, collaborators};
            environment.clipboard = clipboard;
            environment.dialogs = dialogs;
            // The progress panel's run: the test's seams.
            // By default no remedy runs a program: each stream stays open until the test ends.
            environment.adjustStepRun = [this](StepRunEnvironment& run) {
                run.startRemedy = [this](const SetupRemediation& remedy, const std::string&) {
                    auto [stream, feed] = SetupRemediationRunner::Stream::make();
                    heldStreams.push_back(feed);
                    startedRemedies.push_back(remedy.id());
                    return std::move(stream);
                };
                run.stopsPending = [] { return false; };
                run.passwordDialogOpen = [] { return false; };
                run.deletePromptMarker = [] {};
                if (stepRunHook)
                    stepRunHook(run);
            };
            view_ = std::make_unique<SetupWorkflowView>(navigation, std::move(environment));
            view_->resize(1000, 760);
        }
        return *view_;
    }
    SetupFlowModel& model() { return screen().model(); }
    // Takes the screen down, as closing its window does.
    void dropScreen() { view_.reset(); }

    // A probed run on the model, then `step` shown (the click guard let down).
    void enterRun(SetupWorkflow workflow, SystemProfile profile, SetupProbeBundle probes,
                  SetupFlowModel::Step step) {
        auto& m = model();
        m.profile.set(std::move(profile));
        m.probes.set(std::move(probes));
        m.workflow.set(std::move(workflow));
        show(std::move(step));
    }
    // Shows `step` and lets the click guard down.
    void show(SetupFlowModel::Step step) {
        model().step.set(std::move(step));
        if (!screen().isVisible())
            screen().show();
        settle();
        clock->advance(2.0);
        settle();
    }
    // Runs posted work and Qt events until neither has any left.
    void settle() {
        for (int round = 0; round < 50; ++round) {
            QApplication::processEvents();
            if (dispatcher->runDue() == 0)
                break;
        }
        QApplication::processEvents();
    }
    // Runs posted work until `done` holds; real time at most two seconds (the progress panel
    // reads its remedy's stream on a thread).
    bool pumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    template <class T = QWidget> T* find(const char* name) {
        return screen().findChild<T*>(QString::fromLatin1(name));
    }
    CrayonButton* button(const char* name) { return find<CrayonButton>(name); }
    int eventsNamed(const std::string& name) {
        int count = 0;
        for (const auto& event : telemetry.events())
            count += event.name == name;
        return count;
    }

    TelemetryRecorder telemetry;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualDispatcher> dispatcher = std::make_shared<ManualDispatcher>(clock);
    ProcessWideState processWide;
    SetupRunScreen runScreen;
    FlowServices services;
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    AppNavigation navigation;
    // Requests to quit the application.
    int quitRequests = 0;
    // The progress panel's run environment, adjusted before each panel starts.
    std::function<void(StepRunEnvironment&)> stepRunHook;
    // The remedies the progress panel started, and their open streams (unless the hook
    // replaced them).
    std::vector<std::string> startedRemedies;
    std::vector<SetupRemediationRunner::Continuation> heldStreams;

private:
    std::unique_ptr<SetupWorkflowView> view_;
};

} // namespace qrvn::test
