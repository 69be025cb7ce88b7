#pragma once
// Alerts the application shows, behind an interface so that tests record them in place of a
// modal box that would wait for a click. The live ones are drawn in the theme (AlertBox).

#include <QString>

#include <optional>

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

    // Folder chooser and two-button alert (the example projects' folder).
    struct FolderChooser {
        QString prompt;      // the confirming button
        QString message;     // the line above the folders
        QString startFolder; // the folder shown first
    };
    // Escape presses the second button; Return presses the default one.
    struct Question {
        QString message;
        QString informative;
        QString firstButton;
        QString secondButton;
        // The second button is the default: the safe choice when the first drops something.
        bool secondIsDefault = false;
    };
    // The folder the user confirmed, or nothing when they cancelled.
    virtual std::optional<QString> chooseFolder(const FolderChooser&) { return std::nullopt; }
    // True when the user pressed the first button.
    virtual bool ask(const Question&) { return false; }
};

// An AlertBox modal to the application, over `parent` while it shows (else the active window).
class LiveDialogs final : public Dialogs {
public:
    explicit LiveDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    // Its one button is the default, and Escape presses it too.
    void warn(const Alert& alert) override;
    // A non-native QFileDialog for folders only; an AlertBox with the two buttons.
    std::optional<QString> chooseFolder(const FolderChooser& chooser) override;
    bool ask(const Question& question) override;

private:
    QWidget* parent_;
};

} // namespace qrvn
