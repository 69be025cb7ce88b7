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
// Geometry: the card is 492 wide (eleven 36-point circles 6 apart, and 18 on either side), with
// room for its hard shadow, 3 to the right and below, inside the widget.

#include "flow/EmitGuard.h"
#include "services/KeyValueStoring.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QPlainTextEdit;
class QPushButton;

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
    static constexpr int kShadowOffset = 3;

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
};

} // namespace qrvn
