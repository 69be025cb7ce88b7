/*
 * Builds the whole question screen in the constructor, from one entry of the question list. The
 * answer and skip buttons go into a body widget, which a scaffold then wraps with the headline,
 * the explainer and the article link. A click calls back into the actions the caller supplied; the
 * view itself records no answer. Later changes come only through setGuarded, which covers the
 * body.
 */
#include "views/ExperienceQuestionView.h"

#include "views/BusyIndicator.h"
#include "views/ClickShield.h"
#include "views/CrayonButton.h"
#include "views/ScreenScaffold.h"

#include <QVBoxLayout>

#include <algorithm>

namespace qrvn {

// Exactly one slash joins the two parts, whatever slashes they bring: "guide//" and "/setup/first"
// give "guide/setup/first". Only the ends that meet are trimmed.
std::optional<QUrl> questionArticleURL(const ExperienceQuestionCopy& question,
                                       const std::string& articleBase) {
    if (!question.articlePath)
        return std::nullopt;
    QString base = QString::fromStdString(articleBase);
    QString path = QString::fromStdString(*question.articlePath);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QUrl(base + QLatin1Char('/') + path);
}

ExperienceQuestionView::ExperienceQuestionView(const std::vector<ExperienceQuestionCopy>& questions,
                                               int index, const std::string& articleBase,
                                               Actions actions, LinkServices links, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An index equal to the size is already outside, so an empty list always lands here. The early
    // return leaves question_, scaffold_ and body_ unset, and users of the accessors must expect
    // that.
    if (index < 0 || std::size_t(index) >= questions.size()) {
        auto* busy = new BusyIndicator;
        busy->setObjectName("question-busy");
        layout->addWidget(busy);
        return;
    }
    question_ = questions[std::size_t(index)];
    const ExperienceQuestionCopy& question = *question_;
    const QString key = QString::fromStdString(question.key);

    body_ = new QWidget;
    body_->setObjectName("question-body");
    auto* buttons = new QVBoxLayout(body_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(9);
    // One shared copy of the callbacks serves all the buttons. The question and bucket are
    // captured by value, so a click does not depend on the caller's list still existing.
    const auto shared = std::make_shared<Actions>(std::move(actions));
    std::vector<CrayonButton*> answers;
    for (const auto& bucket : question.buckets) {
        auto* button = new CrayonButton(QString::fromStdString(bucket.label),
                                        CrayonButton::Style::secondary, CrayonButton::Size::regular,
                                        true, kAnswerMinWidth, [shared, question, bucket] {
                                            if (shared->answer)
                                                shared->answer(question, bucket);
                                        });
        button->setObjectName(key + QLatin1Char('-') + QString::fromStdString(bucket.value));
        buttons->addWidget(button, 0, Qt::AlignLeft);
        answers.push_back(button);
    }
    // The answers are equally wide: a longer title widens them all.
    double widest = kAnswerMinWidth;
    // Two passes, since the widest button is known only after all are measured. Each is first
    // resized to its hint so that controlRect() reflects its own title. Widths of 340, 372 and 340
    // make all three 372; the skip button is not in the list and keeps its own width.
    for (auto* button : answers) {
        button->resize(button->sizeHint());
        widest = std::max(widest, double(button->controlRect().width()));
    }
    for (auto* button : answers)
        button->setMinWidth(widest);
    auto* skip =
        new CrayonButton(QString::fromStdString(question.skipLabel), CrayonButton::Style::tertiary,
                         CrayonButton::Size::regular, true, std::nullopt, [shared, question] {
                             if (shared->skip)
                                 shared->skip(question);
                         });
    skip->setObjectName(key + QStringLiteral("-skip"));
    buttons->addWidget(skip, 0, Qt::AlignLeft);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(20);
    contentLayout->addWidget(body_);

    ScreenScaffold::Options options;
    options.title = QString::fromStdString(question.headline);
    options.largeTitle = true;
    options.explainer = QString::fromStdString(question.body);
    options.articleURL = questionArticleURL(question, articleBase);
    options.showsArticleLink = question.showsArticleLink;
    scaffold_ = new ScreenScaffold(std::move(options), content, std::move(links));
    layout->addWidget(scaffold_);
}

void ExperienceQuestionView::setGuarded(bool guarded) {
    // There is no body while the busy indicator shows, and then there is nothing to cover.
    if (body_)
        ClickShield::of(body_).setRaised(guarded);
}

} // namespace qrvn
