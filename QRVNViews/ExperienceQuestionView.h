#pragma once
// The question asked before the Mac is probed: the question's headline and body, one answer
// button per bucket ("<key>-<value>", secondary, at least kAnswerMinWidth wide) and a skip button
// ("<key>-skip"). An index outside the edition's questions shows only the busy indicator
// ("question-busy"). While clicks are guarded the buttons take none; the links stay live.

#include "model/ExperienceQuestionCopy.h"
#include "views/FeldrakeLinks.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qrvn {

class CrayonButton;
class ScreenScaffold;

class ExperienceQuestionView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAnswerMinWidth = 340;

    struct Actions {
        std::function<void(const ExperienceQuestionCopy&, const ExperienceQuestionCopy::Bucket&)>
            answer;
        std::function<void(const ExperienceQuestionCopy&)> skip;
    };

    // `articleBase` is the guide site's article root the question's path is appended to.
    ExperienceQuestionView(const std::vector<ExperienceQuestionCopy>& questions, int index,
                           const std::string& articleBase, Actions actions, LinkServices links,
                           QWidget* parent = nullptr);

    // The question shown; none for an index outside the list.
    const std::optional<ExperienceQuestionCopy>& question() const { return question_; }
    ScreenScaffold* scaffold() const { return scaffold_; }
    // The answer and skip buttons; nothing while the busy indicator shows.
    QWidget* body() const { return body_; }

    void setGuarded(bool guarded);

private:
    std::optional<ExperienceQuestionCopy> question_;
    ScreenScaffold* scaffold_ = nullptr;
    QWidget* body_ = nullptr;
};

// The article address of a question: the path appended to `articleBase` as a path component.
std::optional<QUrl> questionArticleURL(const ExperienceQuestionCopy& question,
                                       const std::string& articleBase);

} // namespace qrvn
