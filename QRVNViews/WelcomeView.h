#pragma once
// The first screen of the workflow: the edition's headline and explainer, its guide article, and
// the button that opens the workflow screen. Its links report the screen "welcome".

#include "views/AppNavigation.h"
#include "views/FeldrakeLinks.h"

#include <QWidget>

namespace qrvn {

class CrayonButton;
class ScreenScaffold;

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    WelcomeView(AppNavigation& navigation, LinkServices links, QWidget* parent = nullptr);

    ScreenScaffold* scaffold() const { return scaffold_; }
    // "welcome-diagnose-button".
    CrayonButton* diagnoseButton() const { return diagnoseButton_; }

    // Pushes the workflow screen, only onto an empty path: a second click before the workflow
    // screen shows pushes nothing more.
    void startDiagnosis();

private:
    AppNavigation& navigation_;
    ScreenScaffold* scaffold_ = nullptr;
    CrayonButton* diagnoseButton_ = nullptr;
};

} // namespace qrvn
