// Away from a Mac (Qt 6.4 has no colour-scheme hint): the preference files of a Mac's home
// folder, as the simulated Mac keeps them.

#include "views/SystemAppearance.h"

#include "services/LiveFileSystem.h"

namespace qrvn {

SystemAppearance readSystemAppearance() {
    return appearanceFromPreferenceFiles(currentHomeDirectory() / "Library" / "Preferences");
}

} // namespace qrvn
