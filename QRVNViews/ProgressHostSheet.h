#pragma once
// The progress host: an in-window modal layer over the workflow screen while the model holds a
// pending install. It dims the page below (darker in either appearance), takes every click and key
// that would reach it, and centres one step progress panel, made with a fresh run loop for that
// pending install. The layer cannot be dismissed while the run goes on: Escape and clicks outside
// do nothing; the panel's own keys end it after the run. Tab goes round the panel's controls
// only. Destroying the layer while a remedy still runs stops the run without reporting it.

#include "flow/SetupFlowModel.h"

#include <QWidget>

#include <memory>
#include <string>

namespace qrvn {

class SetupActionProgressWidget;
class StepRunLoop;

class ProgressHostSheet : public QWidget {
    Q_OBJECT
public:
    // The panel keeps this width from the run's start to its end, whatever its bottom row holds.
    static constexpr int kPanelWidth = 680;

    // The layer covers `parent`; `panel` is the progress panel over its run loop. The panel's
    // finish handler reports only while `*reports` holds; the layer clears it when it goes.
    ProgressHostSheet(std::string installID, SetupActionProgressWidget* panel,
                      std::shared_ptr<bool> reports, QWidget* parent);
    ~ProgressHostSheet() override;

    // The pending install the layer was made for.
    const std::string& installID() const { return installID_; }
    SetupActionProgressWidget* panel() const { return panel_; }
    // Starts the panel's run (once).
    void appear();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::string installID_;
    SetupActionProgressWidget* panel_;
    std::shared_ptr<bool> reports_;
    bool appeared_ = false;
};

} // namespace qrvn
