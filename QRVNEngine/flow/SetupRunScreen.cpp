/*
 * Holds the one process-wide run screen, created on first use.
 */
#include "flow/SetupRunScreen.h"

namespace qrvn {

SetupRunScreen& SetupRunScreen::shared() {
    static SetupRunScreen screen;
    return screen;
}

} // namespace qrvn
