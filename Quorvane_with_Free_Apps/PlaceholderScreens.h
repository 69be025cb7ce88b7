#pragma once
// Plain stand-ins for the consent, stop and welcome screens, with their texts' first lines and
// the identifiers the real screens carry, until those screens join the application.

#include "views/AppNavigation.h"

#include <QWidget>

#include <functional>

namespace qrvn {

QWidget* makeConsentPlaceholder(std::function<void()> onContinue);
QWidget* makeAppleSiliconRequiredPlaceholder(std::function<void()> quit);
QWidget* makeMacOSUpgradeRequiredPlaceholder(int macOSMajor, std::function<void()> quit);
QWidget* makeWelcomePlaceholder(AppNavigation& navigation);

} // namespace qrvn
