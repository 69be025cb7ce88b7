#pragma once
// The step progress panel: draws a `StepProgressModel` (title, the output box scrolled to the
// last shown line at its bottom edge, the amber escalation card, and either the running row with its spinner,
// status, "I'll do this later" and Cancel, or the ended row with the help link and Continue) and
// hands its buttons to the actions it was given. `over` binds it to a run loop: the loop's
// changes redraw it and its buttons drive the loop.
//
// Keys: while the run goes on, Escape and Return do nothing; after the end (or a cancel), both
// are Continue.

#include "progress/StepProgressModel.h"
#include "views/FeldrakeLinks.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace qrvn {

class CrayonButton;
class StepRunLoop;
class ThemedText;

class SetupActionProgressWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 600;
    static constexpr int kMinimumHeight = 420;
    static constexpr double kCornerRadius = 14;

    struct Actions {
        std::function<void()> cancel;
        std::function<void()> deferSignIn;
        std::function<void()> pressContinue;
        std::function<void(InstallEscalation::Option)> chooseOption;
        std::function<void()> copyCommand;
    };

    SetupActionProgressWidget(Actions actions, LinkServices links, QWidget* parent = nullptr);
    ~SetupActionProgressWidget() override;

    // A panel over `loop`: drawn from its model after every change; its buttons call the loop.
    // The panel holds the loop; `appear` starts it.
    static SetupActionProgressWidget* over(std::shared_ptr<StepRunLoop> loop, LinkServices links,
                                           QWidget* parent = nullptr);
    const std::shared_ptr<StepRunLoop>& loop() const { return loop_; }

    // Draws `model`.
    void render(const StepProgressModel& model);
    // Whether the panel last drew a running run.
    bool isRunning() const { return running_; }
    // The lines the output box shows now.
    QStringList shownLines() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void renderLines(const StepProgressModel& model);
    void renderEscalation(const StepProgressModel& model);
    void scrollToEnd();

    Actions actions_;
    LinkServices links_;
    std::shared_ptr<StepRunLoop> loop_;
    bool running_ = true;

    ThemedText* title_;
    QScrollArea* scroll_;
    QWidget* linesHost_;
    QVBoxLayout* linesLayout_;
    std::vector<std::string> shown_;
    std::size_t lineCount_ = 0;
    // The box keeps its last line at its bottom edge through every relayout (new lines, the
    // run's end, a resize) until the user scrolls away from the end.
    bool followsEnd_ = true;

    QWidget* card_;
    QVBoxLayout* cardLayout_;
    std::optional<InstallEscalation> cardEscalation_;
    std::optional<std::string> cardCommand_;

    QWidget* runningRow_;
    CrayonButton* defer_;
    QWidget* endedRow_;
    QWidget* helpLink_ = nullptr;
    QWidget* failureRow_;
    ThemedText* failureText_;
    std::optional<std::string> helpAddress_;
    QVBoxLayout* endedLinkSlot_;
};

} // namespace qrvn
