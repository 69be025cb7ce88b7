/*
 * Draws and runs a card that asks for a score from 0 to 10, then for a comment, and hands both to
 * telemetry. A click on a circle goes through pickScore(), which stores the score, lets render()
 * bring the widgets in line with it, starts a short animation and gives the host a submit callback
 * to call later; picking alone sends nothing. Submitting and dismissing claim the same guard key,
 * and each sends its event only if its claim succeeds. The widgets hold no truth of their own
 * about the choice: score_ and didDismiss_ decide, so code that changes either must call render()
 * afterwards.
 */
#include "views/SatisfactionFeedbackCard.h"

#include "model/ConsentFlags.h"
#include "services/PrivacyScrubber.h"
#include "telemetry/TelemetryEvents.h"
#include "views/CrayonPaint.h"
#include "views/OutsideFocusRing.h"
#include "views/ThemedText.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qrvn {

namespace {

// The system's background of editable text (white in the light look, near black in the dark).
constexpr ThemeColor textBackground{0xFFFFFF, 0x1E1E1E};

// Blends two colours channel by channel, alpha included: share 0 gives `from`, 1 gives `to`. A
// channel going from 255 to 58 at share 0.5 comes to 156.5 and is rounded to 157. The share must
// stay within 0 to 1, or a channel can leave the range QColor accepts.
QColor mixed(const QColor& from, const QColor& to, double share) {
    const auto channel = [share](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * share));
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()), channel(from.alpha(), to.alpha()));
}

// One score: the number centred on a 36-point circle, filled in ink while selected.
class ScoreCircle : public QAbstractButton {
public:
    // How far the circle is drawn as selected, 0 to 1 (between only while it animates).
    void setSelection(double selection) {
        // Every animation frame sets all eleven circles, so this test spares the unchanged ones a
        // repaint.
        if (selection == selection_)
            return;
        selection_ = selection;
        update();
    }
    double selection() const { return selection_; }

    ScoreCircle(int value, QWidget* parent = nullptr) : QAbstractButton(parent) {
        setText(QString::number(value));
        // The checked state carries the choice for the button itself, while the painting follows
        // selection_ alone. A click on the circle already chosen would uncheck it; the render()
        // call in pickScore() checks it again.
        setCheckable(true);
        setFixedSize(SatisfactionFeedbackCard::kScoreSize, SatisfactionFeedbackCard::kScoreSize);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the circle, but a click does not move the keyboard focus to it.
        setFocusPolicy(Qt::TabFocus);
        Appearance::shared().repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme scheme = Appearance::shared().scheme();
        const bool dark = scheme == ColorScheme::dark;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(rect());
        QPainterPath shape;
        shape.addEllipse(circle);
        const double s = selection_;
        painter.fillPath(
            shape, mixed(tokenAt(QRVNTheme::card, scheme), tokenAt(QRVNTheme::ink, scheme), s));
        // The border, 2 points drawn inside the circle.
        QPen pen(mixed(tokenAt(QRVNTheme::ink, scheme, dark ? 0.7 : 1.0),
                       tokenAt(QRVNTheme::ink, scheme), s),
                 2);
        painter.setPen(pen);
        // The pen is 2 wide and centred on its path, so an inset of 1 puts the stroke's outer edge
        // exactly on the widget's edge; without it, half the border would be cut off.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        painter.setFont(QRVNTheme::buttonLabel.font());
        painter.setPen(
            mixed(tokenAt(QRVNTheme::ink, scheme), tokenAt(QRVNTheme::paper, scheme), s));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    double selection_ = 0;
};

// The plain Dismiss button: its title in the chip font and secondary ink, 10 points either side,
// 32 points high, the whole rectangle clickable.
class PlainTextButton : public QPushButton {
public:
    explicit PlainTextButton(const QString& title) : QPushButton(title) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(QRVNTheme::chipLabel.font());
        Appearance::shared().repaintOnChange(this);
    }
    // The 20 is the 10 points on either side that paintEvent() takes off again. The width is
    // measured in the font the constructor set, the same one the title is painted in.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 20, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(tokenAt(QRVNTheme::inkSecondary, Appearance::shared().scheme(),
                               isEnabled() ? 1.0 : 0.5));
        painter.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignCenter, text());
    }
};

// The comment editor's frame: the text background inside a 1-point rounded border (radius 6)
// in the muted ink.
class CommentFrame : public QWidget {
public:
    CommentFrame() { Appearance::shared().repaintOnChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme scheme = Appearance::shared().scheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a point of inset centres the 1-point border within the outermost row of pixels,
        // which keeps it sharp and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = crayonRoundedRect(box, SatisfactionFeedbackCard::kCommentRadius);
        painter.fillPath(shape, tokenAt(textBackground, scheme));
        painter.setPen(QPen(tokenAt(QRVNTheme::inkMuted, scheme), 1));
        painter.drawPath(shape);
    }
};

} // namespace

// Builds the widget tree without parents at first; the layouts adopt each piece as they are
// attached to their containers. The fade effect takes followUp_ as its parent in the initialiser
// list, so followUp_ has to be declared before followUpFade_ in the class.
SatisfactionFeedbackCard::SatisfactionFeedbackCard(KeyValueStoring& store, EmitGuard& guard,
                                                   Actions actions, QWidget* parent)
    : QWidget(parent), store_(store), guard_(guard), actions_(std::move(actions)),
      header_(new QWidget), rule_(new QWidget), dismissButton_(new PlainTextButton(tr("Dismiss"))),
      prompt_(new ThemedText(QString(), QRVNTheme::caption, QRVNTheme::inkSecondary)),
      followUp_(new QWidget), commentFrame_(new CommentFrame), comment_(new QPlainTextEdit),
      animationTimer_(new QTimer(this)), followUpFade_(new QGraphicsOpacityEffect(followUp_)) {
    setObjectName(QStringLiteral("satisfaction-card"));
    dismissButton_->setObjectName(QStringLiteral("satisfaction-dismiss"));
    comment_->setObjectName(QStringLiteral("satisfaction-comment"));
    prompt_->setObjectName(QStringLiteral("satisfaction-prompt"));

    auto* question = new ThemedText(QStringLiteral("Are you happy with this app?"),
                                    QRVNTheme::labelLarge, QRVNTheme::ink);
    question->setSingleLine(true);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(18, 10, 9, 10);
    headerRow->addWidget(question, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    headerRow->addWidget(dismissButton_, 0, Qt::AlignVCenter);
    rule_->setObjectName(QStringLiteral("headerRule"));
    rule_->setFixedHeight(2);
    connect(dismissButton_, &QPushButton::clicked, this, [this] { dismiss(); });
    OutsideFocusRing::attach(dismissButton_, kDismissRadius);

    auto* scores = new QHBoxLayout;
    scores->setSpacing(kScoreSpacing);
    scores->setContentsMargins(0, 0, 0, 0);
    // The index in scoreButtons_ is the score itself, which render() and advanceAnimation() rely
    // on. The lambda copies `value`, since the loop variable is gone by the time of a click.
    for (int value = 0; value <= 10; ++value) {
        auto* circle = new ScoreCircle(value);
        circle->setObjectName(QStringLiteral("satisfaction-score-%1").arg(value));
        scoreButtons_.at(value) = circle;
        scores->addWidget(circle);
        connect(circle, &QAbstractButton::clicked, this, [this, value] { pickScore(value); });
        OutsideFocusRing::attach(circle, kScoreSize / 2.0);
    }
    scores->addStretch(1);

    auto* scale = new QWidget;
    scale->setFixedWidth(kScaleWidth);
    auto* scaleRow = new QHBoxLayout(scale);
    scaleRow->setContentsMargins(0, 0, 0, 0);
    auto* low = new ThemedText(tr("Not at all"), QRVNTheme::caption, QRVNTheme::inkSecondary);
    auto* high = new ThemedText(tr("Extremely happy"), QRVNTheme::caption, QRVNTheme::inkSecondary);
    low->setSingleLine(true);
    high->setSingleLine(true);
    scaleRow->addWidget(low);
    scaleRow->addStretch(1);
    scaleRow->addWidget(high);

    comment_->setFrameShape(QFrame::NoFrame);
    comment_->setFont(QRVNTheme::body.font());
    // The editor and its viewport paint no background, so the rounded fill of CommentFrame shows
    // through; the transparent Base colour set in `recolour` serves the same end.
    comment_->viewport()->setAutoFillBackground(false);
    comment_->setAutoFillBackground(false);
    // Tab leaves the editor instead of typing a tab character, so the keyboard can move on from
    // it.
    comment_->setTabChangesFocus(true);
    auto* frameLayout = new QVBoxLayout(commentFrame_);
    frameLayout->setContentsMargins(4, 4, 4, 4);
    frameLayout->addWidget(comment_);
    commentFrame_->setMinimumHeight(kCommentMinHeight);
    commentFrame_->setMaximumHeight(kCommentMaxHeight);
    commentFrame_->setFixedWidth(kScaleWidth);
    // The editor's ring goes around its frame.
    OutsideFocusRing::attach(comment_, kCommentRadius, [this] {
        // The rectangle is in the editor's own coordinates. With the frame's 4-point margins its
        // corner lies at (-4, -4), and it has the frame's full size.
        return QList<QRect>{QRect(comment_->mapFrom(commentFrame_, QPoint(0, 0)),
                                  commentFrame_->size())};
    });

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(18, 14, 18, 16);
    bodyColumn->setSpacing(9);
    bodyColumn->addLayout(scores);
    bodyColumn->addWidget(scale, 0, Qt::AlignLeft);
    // Shown once a score is picked: the prompt, 4 extra points above it, and the editor.
    auto* promptColumn = new QVBoxLayout(followUp_);
    promptColumn->setContentsMargins(0, 4, 0, 0);
    promptColumn->setSpacing(9);
    promptColumn->addWidget(prompt_);
    promptColumn->addWidget(commentFrame_, 0, Qt::AlignLeft);
    bodyColumn->addWidget(followUp_);

    auto* stack = new QVBoxLayout(this);
    // The right and bottom margins keep the content off the strip where the shadow falls;
    // cardRect() leaves out the same strip.
    stack->setContentsMargins(0, 0, kShadowOffset, kShadowOffset);
    stack->setSpacing(0);
    stack->addWidget(header_);
    stack->addWidget(rule_);
    stack->addWidget(body);
    setFixedWidth(kCardWidth + kShadowOffset);

    // A palette holds fixed colours, unlike the painted parts that look up their tokens at each
    // paint, so the text colour must be set anew at every change of appearance, and once now for
    // the first look.
    auto recolour = [this] {
        QPalette palette = comment_->palette();
        const ColorScheme scheme = Appearance::shared().scheme();
        palette.setColor(QPalette::Text, tokenAt(QRVNTheme::ink, scheme));
        palette.setColor(QPalette::Base, Qt::transparent);
        comment_->setPalette(palette);
        update();
    };
    connect(&Appearance::shared(), &Appearance::changed, this, recolour);
    recolour();

    followUpFade_->setOpacity(1.0);
    followUpFade_->setEnabled(false); // only while it fades in
    followUp_->setGraphicsEffect(followUpFade_);
    animationTimer_->setInterval(16); // a frame
    connect(animationTimer_, &QTimer::timeout, this, [this] { advanceAnimation(); });
    // With no score yet, this hides the prompt and the editor from the start.
    render();
}

// Maps elapsed time (0 to 1) to progress that starts fast and settles slowly: t = 0.5 gives u of
// about 0.626 and a result of about 0.685. The ends return exactly 0 and 1, and the exact 1 is
// what lets advanceAnimation() see that it is done. The negated test also sends a NaN to 0.
double SatisfactionFeedbackCard::easeOut(double t) {
    if (!(t > 0))
        return 0;
    if (t >= 1)
        return 1;
    // The curve's x(u) = 3(1-u)^2 u x1 + 3(1-u) u^2 x2 + u^3 with x1 = 0, x2 = 0.58; found by
    // bisection (x rises with u), then y(u) with y1 = 0, y2 = 1.
    const auto x = [](double u) { return 3 * (1 - u) * u * u * 0.58 + u * u * u; };
    double low = 0, high = 1;
    // Forty halvings narrow u to about 1e-12, far finer than a colour step can show.
    for (int i = 0; i < 40; ++i) {
        const double middle = (low + high) / 2;
        (x(middle) < t ? low : high) = middle;
    }
    const double u = (low + high) / 2;
    return 3 * (1 - u) * u * u + u * u * u;
}

// Set the clock while no pick is animating: pickStarted_ holds a time from the clock in use then,
// and times of two clocks cannot be compared. The clock must not be null once a score is picked.
void SatisfactionFeedbackCard::setAnimationClock(std::shared_ptr<Clock> clock) {
    clock_ = std::move(clock);
}

// At rest the progress counts as complete, so a stray call to advanceAnimation() draws the final
// state.
double SatisfactionFeedbackCard::pickProgress() const {
    if (!animating_)
        return 1.0;
    const auto elapsed = std::chrono::duration<double>(clock_->now() - pickStarted_);
    return easeOut(elapsed / std::chrono::duration<double>(kPickAnimation));
}

// Expects score_ to hold the new pick already, with `previous` the one before it. One progress
// value drives the circles and the fade, so each new pick starts both from zero.
void SatisfactionFeedbackCard::startPickAnimation(std::optional<int> previous,
                                                  bool followUpAppears) {
    unpicked_ = previous == score_ ? std::nullopt : previous;
    // A second pick made during the fade keeps the fade on, although the follow-up is no longer
    // new. This reads animating_ as the earlier pick left it, so it comes before the assignment
    // below.
    followUpFading_ = followUpAppears || (followUpFading_ && animating_);
    pickStarted_ = clock_->now();
    animating_ = true;
    animationTimer_->start();
    // Applies the first frame at once rather than after 16 ms: render() has just made the
    // follow-up visible, and it would otherwise be painted at full opacity before fading in.
    advanceAnimation();
}

void SatisfactionFeedbackCard::advanceAnimation() {
    const double progress = pickProgress();
    const bool done = progress >= 1.0;
    for (int value = 0; value <= 10; ++value) {
        auto* circle = static_cast<ScoreCircle*>(scoreButtons_.at(value));
        // Going from 4 to 9 at progress 0.3, circle 9 is drawn at 0.3, circle 4 at 0.7 and the
        // others at 0. An empty optional equals no value, so without an earlier pick nothing fades
        // out. If a third score is picked midway, the first drops straight to 0.
        const double selection = score_ == value ? progress : unpicked_ == value ? 1 - progress : 0;
        circle->setSelection(selection);
    }
    // The effect is switched off outside the fade, so the editor is normally painted directly and
    // not through the effect.
    followUpFade_->setEnabled(followUpFading_ && !done);
    followUpFade_->setOpacity(followUpFading_ && !done ? progress : 1.0);
    if (done) {
        animating_ = false;
        unpicked_.reset();
        followUpFading_ = false;
        animationTimer_->stop();
    }
}

// The bands are those of the Net Promoter Score: 0 to 6, 7 and 8, 9 and 10. There is no range
// check here; pickScore() admits only 0 to 10.
QString SatisfactionFeedbackCard::promptForScore(int score) {
    if (score <= 6)
        return QStringLiteral(
            "What was a problem? Even a few words will tell me what I should fix.");
    if (score <= 8)
        return QStringLiteral("What would have made this a 10?");
    return QStringLiteral("Glad you liked it! What are you trying to accomplish?");
}

// Picking the same score again starts no animation, but it still restores the circle's checked
// state and passes the host a submit callback again.
void SatisfactionFeedbackCard::pickScore(int score) {
    if (score < 0 || score > 10)
        return;
    const std::optional<int> previous = score_;
    score_ = score;
    render();
    if (previous != score_)
        startPickAnimation(previous, !previous.has_value());
    if (actions_.onPendingScoreChanged) {
        // Bound to this card: a host that calls it after the card is gone submits nothing.
        QPointer<SatisfactionFeedbackCard> card(this);
        // The callback holds no copy of the score or the comment: submit() reads both when it
        // runs, so words typed after the pick are included. An empty function, passed by submit()
        // and dismiss(), tells the host that nothing is pending any more.
        actions_.onPendingScoreChanged([card] {
            if (card)
                card->submit();
        });
    }
}

// Does nothing until a score is picked. A failed claim skips only the event: the submission is
// still recorded in the store and the host is still told. The card's members are used after
// onSubmitted returns, so that handler must not delete the card on the spot.
void SatisfactionFeedbackCard::submit() {
    if (!score_)
        return;
    if (guard_.claim("satisfaction_resolved")) {
        // Consent promised never to record who the user is: the comment is scrubbed before
        // the event trims it and cuts it to its length.
        const std::string comment = comment_->toPlainText().toStdString();
        TelemetryEvents::send(
            TelemetryEvents::npsSubmitted(*score_, redactPrivateText(comment, runningUserName())));
    }
    ConsentFlags::recordSatisfactionSubmitted(store_);
    if (actions_.onSubmitted)
        actions_.onSubmitted();
    if (actions_.onPendingScoreChanged)
        actions_.onPendingScoreChanged({});
}

// Drops a picked score without sending it: the host's pending callback is cleared, and the claim
// made here is the one submit() would need for its event. Further calls return at once.
void SatisfactionFeedbackCard::dismiss() {
    if (didDismiss_)
        return;
    if (guard_.claim("satisfaction_resolved"))
        TelemetryEvents::send("nps_dismissed", {});
    if (actions_.onPendingScoreChanged)
        actions_.onPendingScoreChanged({});
    // Set before render(), which reads it to hide the card and disable the button; the host hears
    // of the dismissal last, when the card is already hidden.
    didDismiss_ = true;
    render();
    if (actions_.onDismissed)
        actions_.onDismissed();
}

// Brings the widgets in line with score_ and didDismiss_, and may be called repeatedly. It leaves
// the circles' painted selection alone, as that belongs to advanceAnimation().
void SatisfactionFeedbackCard::render() {
    if (didDismiss_)
        hide(); // a dismissed card shows nothing, for good
    dismissButton_->setEnabled(!didDismiss_);
    for (int value = 0; value <= 10; ++value)
        scoreButtons_.at(value)->setChecked(score_ == value);
    const bool scored = score_.has_value();
    prompt_->setText(scored ? promptForScore(*score_) : QString());
    followUp_->setVisible(scored);
}

QString SatisfactionFeedbackCard::comment() const {
    return comment_->toPlainText();
}

void SatisfactionFeedbackCard::setComment(const QString& comment) {
    comment_->setPlainText(comment);
}

QRect SatisfactionFeedbackCard::cardRect() const {
    return QRect(0, 0, kCardWidth, height() - kShadowOffset);
}

// Paints from back to front: shadow, card, header band and rule, outline. header_ and rule_ are
// direct children of the card, so their geometry is already in its coordinates and can be filled
// from here.
void SatisfactionFeedbackCard::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = Appearance::shared().scheme();
    const bool dark = scheme == ColorScheme::dark;
    const QRectF card = cardRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = crayonRoundedRect(card, kRadius);
    paintHardShadow(painter, card.translated(kShadowOffset, kShadowOffset), kRadius, 0.16, scheme,
                    shape);
    painter.fillPath(shape, tokenAt(QRVNTheme::card, scheme));
    painter.save();
    // The header band is a plain rectangle; the clip keeps its square corners from showing outside
    // the card's rounded ones. It is lifted before the outline, which goes on last to cover the
    // edges of the fills.
    painter.setClipPath(shape);
    painter.fillRect(header_->geometry(), tokenAt(QRVNTheme::paperShade, scheme));
    painter.fillRect(rule_->geometry(), tokenAt(QRVNTheme::ink, scheme, dark ? 0.7 : 1.0));
    painter.restore();
    paintCrayonOutline(painter, card, kRadius, 2, scheme);
}

} // namespace qrvn
