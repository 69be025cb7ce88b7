#include "RootView.h"

#include "model/ConsentFlags.h"
#include "views/AppleSiliconRequiredView.h"
#include "views/ConsentView.h"
#include "views/MacOSUpgradeRequiredView.h"
#include "views/WelcomeView.h"

#include <QStackedLayout>

namespace qrvn {

RootScreen chooseRootScreen(bool consented, Architecture architecture, int macOSMajor) {
    if (!consented)
        return RootScreen::consent;
    if (architecture == Architecture::intel)
        return RootScreen::appleSiliconRequired;
    if (macOSMajor > 0 && macOSMajor < kMinimumMacOSMajor)
        return RootScreen::macOSUpgradeRequired;
    return RootScreen::welcome;
}

const char* rootScreenName(RootScreen screen) {
    switch (screen) {
    case RootScreen::consent:
        return "consent";
    case RootScreen::appleSiliconRequired:
        return "apple-silicon-required";
    case RootScreen::macOSUpgradeRequired:
        return "macos-upgrade-required";
    case RootScreen::welcome:
        return "welcome";
    }
    return "unknown";
}

const char* screenName(Screen screen) {
    switch (screen) {
    case Screen::setupWorkflow:
        return "workflow-placeholder";
    }
    return "unknown";
}

RootView::RootView(LinkServices links, RootFacts facts, std::function<void()> quit, QWidget* parent)
    : QWidget(parent), links_(std::move(links)), facts_(facts), quit_(std::move(quit)),
      navigation_(new AppNavigation(this)), stack_(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("root-view"));
    connect(navigation_, &AppNavigation::pathChanged, this, [this] { render(); });
    render();
}

void RootView::render() {
    QString name;
    QWidget* screen = nullptr;
    const auto& path = navigation_->path();
    if (!path.empty()) {
        name = QString::fromLatin1(screenName(path.back()));
        if (name == currentName_)
            return;
        // Until the workflow screens exist: an empty page.
        screen = new QWidget;
        screen->setObjectName(name);
    } else {
        const RootScreen root = chooseRootScreen(ConsentFlags::hasConsented(*links_.store),
                                                 facts_.architecture, facts_.macOSMajor);
        name = QString::fromLatin1(rootScreenName(root));
        if (name == currentName_)
            return;
        const auto quit = [this] {
            if (quit_)
                quit_();
        };
        switch (root) {
        case RootScreen::consent:
            // The screen records the consent itself before it calls on.
            screen = new ConsentView(links_, [this] { render(); });
            break;
        case RootScreen::appleSiliconRequired:
            screen = new AppleSiliconRequiredView(links_, quit);
            break;
        case RootScreen::macOSUpgradeRequired:
            screen = new MacOSUpgradeRequiredView(facts_.macOSMajor, links_, quit);
            break;
        case RootScreen::welcome:
            screen = new WelcomeView(*navigation_, links_);
            break;
        }
    }
    screen->setProperty("screenName", name);
    QWidget* previous = current_;
    stack_->addWidget(screen);
    stack_->setCurrentWidget(screen);
    current_ = screen;
    currentName_ = name;
    if (previous) {
        stack_->removeWidget(previous);
        previous->hide();
        previous->deleteLater(); // it may be running the click that brought us here
    }
}

} // namespace qrvn
