// The application: installs this build's edition, the shipped fonts, the user-interface thread
// and the system's appearance; a younger copy hands over to the running one and ends here; the
// copy that runs shows the one window, listens for later copies and quits through its delegate.
// Test builds also open the automation channel when QRVN_AUTOMATION_SOCKET names a socket path.

#include "MainWindow.h"
#include "RootView.h"

#include "SingleCopyHandOver.h"
#include "composition/CompositionRoot.h"
#include "flow/RunLifecycle.h"
#include "services/AppServices.h"
#include "services/ProcessInfo.h"
#include "services/ProcessStops.h"
#include "views/BundledFonts.h"
#include "views/Dialogs.h"
#include "views/QRVNAppDelegate.h"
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
    qrvn::composeApplication(); // before any screen reads the configuration
    QApplication app(argc, argv);
    // A younger copy hands over and ends, before any window exists.
    if (qrvn::handOverToOlderCopy())
        return 0;
    QApplication::setQuitOnLastWindowClosed(false); // the delegate decides
    qrvn::registerBundledFonts();
    const auto dispatcher = std::make_shared<qrvn::QtMainDispatcher>(); // for the engine's work
    qrvn::followSystemAppearance(qrvn::Appearance::shared());

    const qrvn::AppServices& services = qrvn::AppServices::live();
    qrvn::LiveDialogs dialogs;
    qrvn::RunLifecycle& lifecycle = qrvn::RunLifecycle::shared();
    // The delegate forwards the quit and the window's closing to the lifecycle itself.
    lifecycle.registerObservers = [] {};
    qrvn::QRVNAppDelegate delegate(dialogs, lifecycle, qrvn::ProcessStops::shared(),
                                   [] { QCoreApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.willTerminate(); });
    delegate.installQuitSignals();

    qrvn::RootEnvironment environment;
    environment.services = services;
    environment.links = qrvn::LinkServices::from(services);
    environment.dispatcher = dispatcher;
    environment.lifecycle = &lifecycle;
    environment.macOSMajor = qrvn::ProcessInfo::operatingSystemVersion().majorVersion;
    environment.quit = [&delegate] { delegate.requestQuit(); }; // the shell's quit hook
    auto* root = new qrvn::RootView(std::move(environment));
    qrvn::MainWindow window(root);
    dialogs.setParent(&window);
    delegate.attachWindow(&window);
    window.show();

    qrvn::HandOverServer handOver;
    QObject::connect(&handOver, &qrvn::HandOverServer::activateRequested, &delegate,
                     [&delegate] { delegate.activate(); });
    const auto handOverPath = qrvn::handOverSocketPath();
    if (!handOverPath || !handOver.listen(*handOverPath))
        std::fprintf(stderr, "no hand-over socket: a later copy cannot bring this one forward\n");

#ifdef QRVN_AUTOMATION
    qrvn::AutomationServer automation(window,
                                      {&lifecycle, [&delegate] { delegate.requestQuit(); }});
    const QString socketPath = qEnvironmentVariable("QRVN_AUTOMATION_SOCKET");
    if (!socketPath.isEmpty() && !automation.listen(socketPath)) {
        std::fprintf(stderr, "cannot listen on the automation socket\n");
        return 1;
    }
#endif
    return app.exec();
}
