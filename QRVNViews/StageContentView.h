#pragma once
// The stage's content under its explanation: a notice with its way out when the stage cannot
// install now (the Xcode licence, the Command Line Tools, Homebrew missing or another
// account's), else the panel of the stage's special kind, the PATH repair with the desktop
// app, or one install row per remedy. Built afresh from the model on every draw.

#include "views/StageContent.h"

class QWidget;

namespace qrvn {

QWidget* stageContentView(const StageContext& context);

} // namespace qrvn
