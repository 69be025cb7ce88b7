/*
 * Starts the program in one function whose locals hold it together until the event loop ends. The
 * edition is set first, then a copy that finds an older one running leaves, and only after that
 * come the fonts, the services, the delegate and the window. Several of these objects refer to one
 * another by pointer or reference. C++ destroys them in reverse order, so the dialogs and the
 * delegate, declared before the window, outlive it.
 */
#include "Application.h"

#include "MainWindow.h"
#include "RootView.h"

#include "SingleCopyHandOver.h"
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

namespace qrvn {

int runApplication(int argc, char** argv, Composition compose) {
    compose(); // before any screen reads the configuration
    QApplication app(argc, argv);
    // A younger copy hands over and ends, before any window exists.
    if (handOverToOlderCopy())
        return 0;
    QApplication::setQuitOnLastWindowClosed(false); // the delegate decides
    registerBundledFonts();
    const auto dispatcher = std::make_shared<QtMainDispatcher>(); // for the engine's work
    followSystemAppearance(Appearance::shared());

    const AppServices& services = AppServices::live();
    LiveDialogs dialogs;
    RunLifecycle& lifecycle = RunLifecycle::shared();
    // The delegate forwards the quit and the window's closing to the lifecycle itself.
    lifecycle.registerObservers = [] {};
    QRVNAppDelegate delegate(dialogs, lifecycle, ProcessStops::shared(),
                             [] { QCoreApplication::quit(); });
    // With the delegate as the context, the connection ends when the delegate does.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.willTerminate(); });
    delegate.installQuitSignals();

    RootEnvironment environment;
    environment.services = services;
    environment.links = LinkServices::from(services);
    environment.dispatcher = dispatcher;
    environment.lifecycle = &lifecycle;
    environment.macOSMajor = ProcessInfo::operatingSystemVersion().majorVersion;
    environment.quit = [&delegate] { delegate.requestQuit(); }; // the shell's quit hook
    // The environment is moved away here, so its fields have to be set above this line.
    auto* root = new RootView(std::move(environment));
    MainWindow window(root);
    dialogs.setParent(&window);
    delegate.attachWindow(&window);
    window.show();

    HandOverServer handOver;
    QObject::connect(&handOver, &HandOverServer::activateRequested, &delegate,
                     [&delegate] { delegate.activate(); });
    const auto handOverPath = handOverSocketPath();
    if (!handOverPath || !handOver.listen(*handOverPath))
        std::fprintf(stderr, "no hand-over socket: a later copy cannot bring this one forward\n");

#ifdef QRVN_AUTOMATION
    AutomationServer automation(window, {&lifecycle, [&delegate] { delegate.requestQuit(); }});
    // Without the variable the server exists but does not listen. A path that cannot be listened
    // on ends the program with status 1, while a missing hand-over socket above costs only a
    // message.
    const QString socketPath = qEnvironmentVariable("QRVN_AUTOMATION_SOCKET");
    if (!socketPath.isEmpty() && !automation.listen(socketPath)) {
        std::fprintf(stderr, "cannot listen on the automation socket\n");
        return 1;
    }
#endif
    return app.exec();
}

} // namespace qrvn
