#pragma once
// Small parts the stage pickers share: a themed line of text, a guide link, a text field that
// keeps its editor across redraws, the report of a picker's choice.

#include "views/StageContent.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QWidget;

namespace qrvn {

class CrayonButton;

class ThemeColor;
struct TextStyle;

namespace PickerParts {

QWidget* text(const QString& text, const TextStyle& style, const ThemeColor& color,
              const QString& objectName = {});
// A guide-site link with the in-screen role, in the caption style and blue.
QWidget* guideLink(const StageContext& context, const std::string& path, const QString& label,
                   const QString& objectName = {});
// A rounded text field, 360 wide, in the body text and the appearance's colours.
QLineEdit* textField(const QString& placeholder, const QString& objectName);
// Sets the model's pending install (the model reacts to the change itself).
void startInstall(const StageContext& context, SetupFlowModel::PendingInstall install);
// An "Add selected" button named `objectName` (disabled until its picker enables it) beside the
// stage's Skip or Done; `button` receives the button.
QWidget* addSelectedRow(const StageContext& context, const QString& objectName,
                        std::function<void()> action, CrayonButton*& button);

} // namespace PickerParts
} // namespace qrvn
