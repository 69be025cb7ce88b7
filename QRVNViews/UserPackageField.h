#pragma once
// The field of the typed-package stage: the result line of every package installed from it, the
// field (Return installs), the reason a text is refused, the install button beside the stage's
// Skip or Done, the browse link and the hint. It redraws its parts in place when the model or
// the text changes and keeps one editor, so the caret and the focus stay where they were; a
// new result line empties the field and gives it the focus, and the field takes the focus back
// when the install panel closes and the click guard after it goes down. The text, caret and
// focus live in the workflow screen's selections, so a stage page drawn anew restores them.

#include "views/StageContent.h"

#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace qrvn {

class CrayonButton;

class UserPackageField : public QWidget {
    Q_OBJECT
public:
    UserPackageField(const StageContext& context, StageKind::UserPackageInstall kind,
                     QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    // The button's and Return's action: a rejected text does nothing.
    void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildResults();
    // Gives the field the focus now, or once the field is on screen and enabled.
    void focusField();

    StageContext context_;
    QObject* view_; // the workflow view, to tell when its own part is gone (torn down)
    StageKind::UserPackageInstall kind_;
    FlowObservers::Subscription subscription_;
    QVBoxLayout* results_;
    QLineEdit* field_;
    QWidget* rejection_;
    CrayonButton* button_;
    QVBoxLayout* skipSlot_;
    bool focusPending_ = false;
};

} // namespace qrvn
