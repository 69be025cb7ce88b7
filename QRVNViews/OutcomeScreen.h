#pragma once
// The outcome screen and the satisfaction question that may follow it. The outcome says whether
// the run's check passed, lists what is ready (or what is not), offers to open the apps and
// example projects the run produced, shows the post-run audit and the login-shell sentence,
// and asks whether the run did what the user came for. Its links and buttons open through the
// workflow's services; its category lines' links act only on what those lines list.

#include <QString>
#include <QUrl>

#include <string>

class QWidget;

namespace qrvn {

class SetupWorkflowView;
struct LinkServices;

// The page of the outcome step, built from what the model holds now.
QWidget* outcomeScreenView(SetupWorkflowView& view);
// The body of the satisfaction step: the score card and Done (Return presses Done).
QWidget* satisfactionStepContent(SetupWorkflowView& view);
// The feedback line: "Got anything you'd like to tell me? Message me on LinkedIn."; opening
// the profile reports "linkedin_link_clicked" with "passed" or "not_ready".
QWidget* doneScreenLinkedIn(bool passed, const LinkServices& links);

// The profile page the feedback line links to.
const QUrl& feedbackProfileURL();

// "resolved" or "not_resolved": reports the answer; when the score was given in an earlier run
// the run ends here (a kept bash or standard account forgotten, back to the first screen).
void answerOutcomeQuestion(SetupWorkflowView& view, const std::string& selfReport);

} // namespace qrvn
