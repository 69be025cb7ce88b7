#pragma once
// The skills stage's picker: one tickable row per skill that suits the user, saying whether the
// AI agents already have it, the guide link, and "Add selected" beside the stage's Skip. The
// advance ticks are applied once per workflow screen. Rows and the button are redrawn in place
// when a tick changes or the model's run moves on.

#include "views/StageContent.h"

#include <QWidget>

#include <map>
#include <string>

namespace qrvn {

class CheckRow;
class CrayonButton;

class SkillsPicker : public QWidget {
    Q_OBJECT
public:
    explicit SkillsPicker(const StageContext& context, QWidget* parent = nullptr);

    void addSelected();

private:
    void refresh();

    StageContext context_;
    FlowObservers::Subscription subscription_;
    std::map<std::string, CheckRow*> rows_;
    CrayonButton* addButton_;
};

} // namespace qrvn
