#pragma once
// The Git stage's panel: the name and e-mail fields (or the note that Git already has them),
// "Set up Git with GitHub" beside the stage's Skip, and the GitHub sign-up link. The fields are
// made once and edit the workflow screen's selections; the button and the caption that says why
// a text is refused are updated in place, so caret and focus survive. Return does nothing.

#include "views/StageContent.h"

#include <QWidget>

class QLineEdit;

namespace qrvn {

class CrayonButton;
class ThemedText;

class GitPanel : public QWidget {
    Q_OBJECT
public:
    explicit GitPanel(const StageContext& context, QWidget* parent = nullptr);

    void startGitSetup();

private:
    void refresh();
    const SetupProbeBundle& probes() const;

    StageContext context_;
    FlowObservers::Subscription subscription_;
    QLineEdit* name_ = nullptr;
    QLineEdit* email_ = nullptr;
    ThemedText* problem_ = nullptr;
    CrayonButton* button_;
};

} // namespace qrvn
