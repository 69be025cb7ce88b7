#pragma once
// Alerts the application shows, behind an interface so that tests record them in place of a
// modal box that would wait for a click.

#include <QString>

class QWidget;

namespace qrvn {

struct Alert {
    QString message;     // the bold first line
    QString informative; // the sentence below it
    QString button;      // the one button
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a warning with its one button, modal to the application, and returns once the user
    // pressed it.
    virtual void warn(const Alert& alert) = 0;
};

// A QMessageBox of the warning style over `parent` (none: application-modal on its own).
class LiveDialogs final : public Dialogs {
public:
    explicit LiveDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void warn(const Alert& alert) override;

private:
    QWidget* parent_;
};

} // namespace qrvn
