/*
 * Shows the application's two kinds of alert, each from a plain struct. A call builds its box on
 * the stack, places it over the parent only while that is visible, and blocks in run() until a
 * button is pressed.
 */
#include "views/Dialogs.h"

#include "views/AlertBox.h"

namespace qrvn {

namespace {
QWidget* shownOrNone(QWidget* parent) {
    return parent && parent->isVisible() ? parent : nullptr;
}
} // namespace

void LiveDialogs::warn(const Alert& alert) {
    AlertBox box(alert.message, alert.informative, shownOrNone(parent_));
    box.setObjectName(QStringLiteral("alert"));
    CrayonButton* button = box.addButton(alert.button, QStringLiteral("alert-button"));
    box.setDefaultButton(button);
    box.setCancelButton(button); // Escape is the same refusal
    box.run();
}

bool LiveDialogs::ask(const Question& question) {
    AlertBox box(question.message, question.informative, shownOrNone(parent_));
    box.setObjectName(QStringLiteral("question"));
    CrayonButton* first = box.addButton(question.firstButton, QStringLiteral("question-first"));
    CrayonButton* second = box.addButton(question.secondButton, QStringLiteral("question-second"));
    box.setDefaultButton(question.secondIsDefault ? second : first);
    // Set apart from the default, so Escape gives false even when Return would press the first
    // button.
    box.setCancelButton(second);
    return box.run() == first;
}

} // namespace qrvn
