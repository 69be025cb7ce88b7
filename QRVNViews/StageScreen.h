#pragma once
// The screen of one workflow stage: a header (title, explainer, guide article and video links)
// over the stage's body, which is the blocked-stage notice, one of the panels shown in place of
// the stage's content (damaged tools, an administrator refusal, the Xcode licence, a failed
// install's help), or the stage's content with its footer line. While the model's click guard
// is up the body takes no clicks; the header's links stay live. A stage that is not in the
// workflow, or a run not yet probed, gives an empty screen.

#include <QWidget>

#include <string>

namespace qrvn {

class SetupWorkflowView;

class StageScreen : public QWidget {
    Q_OBJECT
public:
    StageScreen(SetupWorkflowView& view, std::string domainID, QWidget* parent = nullptr);

    const std::string& domainID() const { return domainID_; }
    // Whether the stage was found and drawn.
    bool showsStage() const { return body_ != nullptr; }
    // The content's action row (install and Skip), pinned under the page; may be none.
    QWidget* pinnedActions() const { return actions_; }
    void setGuarded(bool guarded);

private:
    std::string domainID_;
    QWidget* body_ = nullptr;
    // The content's action row, kept in view by the scaffold; none when the content has none.
    QWidget* actions_ = nullptr;
};

} // namespace qrvn
