#pragma once
// The program's start, shared by every program built on this application (the edition's own
// and the test editions): the composition, the fonts, the user-interface thread and the system's
// appearance; a younger copy hands over to the running one and ends here; the copy that runs
// shows the one window, listens for later copies and quits through its delegate. Test builds
// also open the automation channel when QRVN_AUTOMATION_SOCKET names a socket path.

namespace qrvn {

// Installs the edition in force and the live services' marks; called once, first of all.
using Composition = void (*)();

// Runs the application with the edition `compose` installs, before any screen or background
// work exists, and returns the program's exit status.
int runApplication(int argc, char** argv, Composition compose);

} // namespace qrvn
