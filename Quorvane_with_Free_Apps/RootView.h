#pragma once
// The window's content: consent until the user has consented, then a stop screen on a Mac the
// apps cannot serve, else the welcome screen with the screens pushed on the navigation path
// above it.

#include "probing/Architecture.h"
#include "views/AppNavigation.h"
#include "views/FeldrakeLinks.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QStackedLayout;

namespace qrvn {

// The screen the root shows below any pushed screen.
enum class RootScreen { consent, appleSiliconRequired, macOSUpgradeRequired, welcome };

// The oldest macOS the apps support.
inline constexpr int kMinimumMacOSMajor = 15;

// Consent first; then an Intel Mac stops, then a macOS older than the minimum (a major of 0,
// no version known, does not stop).
RootScreen chooseRootScreen(bool consented, Architecture architecture, int macOSMajor);

// The name `current-screen` reports and screenshots are named by.
const char* rootScreenName(RootScreen screen);
const char* screenName(Screen screen);

struct RootFacts {
    Architecture architecture = Architecture::unknown;
    int macOSMajor = 0;
};

class RootView : public QWidget {
    Q_OBJECT
public:
    // `links.store` holds the consent flag ("<userDefaultsPrefix>.consented"), `links` opens
    // and reports the screens' links; `quit` ends the application (the stop screens' Quit).
    RootView(LinkServices links, RootFacts facts, std::function<void()> quit,
             QWidget* parent = nullptr);

    AppNavigation& navigation() { return *navigation_; }
    // The name of the screen shown: the top of the path, else the root screen.
    QString currentScreenName() const { return currentName_; }
    QWidget* currentScreen() const { return current_; }

private:
    void render();

    LinkServices links_;
    RootFacts facts_;
    std::function<void()> quit_;
    AppNavigation* navigation_;
    QStackedLayout* stack_;
    QWidget* current_ = nullptr;
    QString currentName_;
};

} // namespace qrvn
