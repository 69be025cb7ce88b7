#pragma once
// The closing question of a run, "Are you happy with this app?", on a scale of 0 to 10, with a
// follow-up prompt chosen by the score, an optional comment and a Dismiss button. The card never
// submits by itself: each pick of a score hands the host a submit action, which the host calls
// when the user finishes (or drops). Submitting claims the process's once-only key
// "satisfaction_resolved" (which the workflow controller's dismissal claims too), sends
// "nps_submitted" only when the claim wins, and sets "<prefix>.nps_submitted" either way, so
// later runs do not ask again.
//
// The comment goes out scrubbed (redactPrivateText: home folders, e-mail addresses, the user
// name, credentials), then trimmed and cut to 500 characters; blank becomes null.
//
// Picking a score runs one ease-out animation of 0.2 s on the card's clock: the picked circle
// fills in, the one picked before empties, and the prompt and editor fade in when they appear.
//
// Keyboard: each circle, Dismiss and the comment editor are Tab stops wearing the app's focus
// ring while focus came from the keyboard; Space picks the focused score.
//
// Geometry: the card is 492 wide (eleven 36-point circles 6 apart, and 18 on either side), with
// room for its hard shadow, 3 to the right and below, inside the widget.

#include "flow/EmitGuard.h"
#include "services/KeyValueStoring.h"
#include "support/Clock.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QGraphicsOpacityEffect;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace qrvn {

class ThemedText;

class SatisfactionFeedbackCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 492;
    static constexpr int kScoreSize = 36;
    static constexpr int kScoreSpacing = 6;
    static constexpr int kScaleWidth = 11 * kScoreSize + 10 * kScoreSpacing; // 456
    static constexpr int kCommentMinHeight = 60;
    static constexpr int kCommentMaxHeight = 90;
    static constexpr double kRadius = 12;
    static constexpr double kCommentRadius = 6;
    static constexpr double kDismissRadius = 8;
    static constexpr int kShadowOffset = 3;
    static constexpr std::chrono::milliseconds kPickAnimation{200};

    // A submit action; empty means "nothing pending".
    using SubmitAction = std::function<void()>;

    struct Actions {
        std::function<void()> onSubmitted;
        std::function<void(SubmitAction)> onPendingScoreChanged;
        std::function<void()> onDismissed;
    };

    // `store` holds the lasting flag and `guard` the once-only key; both outlive the card.
    SatisfactionFeedbackCard(KeyValueStoring& store, EmitGuard& guard, Actions actions,
                             QWidget* parent = nullptr);

    // The picked score; none while nothing is picked.
    std::optional<int> score() const { return score_; }
    bool didDismiss() const { return didDismiss_; }

    // Picks a score, as a click on its circle does.
    void pickScore(int score);
    // What the host's submit action does: nothing without a score.
    void submit();
    // What the Dismiss button does.
    void dismiss();

    // The prompt shown for a score.
    static QString promptForScore(int score);
    // The ease-out timing curve (control points (0, 0), (0.58, 1)): the share of the change shown
    // at `t`, the share of the time passed; both 0 to 1.
    static double easeOut(double t);

    // The clock the pick animation runs on (the system's by default).
    void setAnimationClock(std::shared_ptr<Clock> clock);
    // The eased share of the latest pick's animation shown now: 1 when none runs.
    double pickProgress() const;
    // Whether a pick's animation is still running.
    bool isAnimating() const { return animating_; }
    // Draws the animation at the clock's now (its timer does this on each frame), ending it
    // once its time is up.
    void advanceAnimation();

    // The typed comment, as the user sees it.
    QString comment() const;
    void setComment(const QString& comment);
    // The circle of the score (0 to 10), for tests and the accessibility tree.
    QAbstractButton* scoreButton(int score) const { return scoreButtons_.at(score); }
    // The drawn card inside the widget (without the shadow's room).
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    void startPickAnimation(std::optional<int> previous, bool followUpAppears);

    KeyValueStoring& store_;
    EmitGuard& guard_;
    Actions actions_;
    std::optional<int> score_;
    bool didDismiss_ = false;

    QWidget* header_;
    QWidget* rule_;
    QPushButton* dismissButton_;
    std::array<QAbstractButton*, 11> scoreButtons_{};
    ThemedText* prompt_;
    QWidget* followUp_; // the prompt and the comment editor, shown once a score is picked
    QWidget* commentFrame_;
    QPlainTextEdit* comment_;

    std::shared_ptr<Clock> clock_ = Clock::system();
    Clock::TimePoint pickStarted_{};
    bool animating_ = false;
    std::optional<int> unpicked_; // the circle emptying during the animation
    bool followUpFading_ = false;
    QTimer* animationTimer_;
    QGraphicsOpacityEffect* followUpFade_;
};

} // namespace qrvn
