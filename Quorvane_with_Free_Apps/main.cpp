// The application: installs this build's edition, the shipped fonts, the user-interface thread
// and the system's appearance, then shows the one window. Test builds also open the automation
// channel when QRVN_AUTOMATION_SOCKET names a socket path.

#include "MainWindow.h"
#include "RootView.h"

#include "composition/CompositionRoot.h"
#include "services/AppServices.h"
#include "services/ProcessInfo.h"
#include "views/BundledFonts.h"
#include "views/QtMainDispatcher.h"
#include "views/SystemAppearance.h"

#ifdef QRVN_AUTOMATION
#include "AutomationServer.h"
#endif

#include <QApplication>

#include <cstdio>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define QRVN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QRVN_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef QRVN_ADDRESS_SANITIZER
// Sanitized test builds: memory the font and message-bus libraries keep for the life of the
// process is not a leak of this program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\n";
}
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qrvn::composeApplication(); // before any screen reads the configuration
    qrvn::registerBundledFonts();
    const auto dispatcher = std::make_shared<qrvn::QtMainDispatcher>(); // for the engine's work
    qrvn::followSystemAppearance(qrvn::Appearance::shared());

    const qrvn::AppServices& services = qrvn::AppServices::live();
    qrvn::RootEnvironment environment;
    environment.services = services;
    environment.links = qrvn::LinkServices::from(services);
    environment.dispatcher = dispatcher;
    environment.macOSMajor = qrvn::ProcessInfo::operatingSystemVersion().majorVersion;
    environment.quit = [] { QCoreApplication::quit(); };
    auto* root = new qrvn::RootView(std::move(environment));
    qrvn::MainWindow window(root);
    window.show();

#ifdef QRVN_AUTOMATION
    qrvn::AutomationServer automation(window);
    const QString socketPath = qEnvironmentVariable("QRVN_AUTOMATION_SOCKET");
    if (!socketPath.isEmpty() && !automation.listen(socketPath)) {
        std::fprintf(stderr, "cannot listen on the automation socket\n");
        return 1;
    }
#endif
    return app.exec();
}
