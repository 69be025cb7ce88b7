// Linked into every program built on the application and into the unit and simulated-Mac test
// programs: what the leak checker of a sanitized test build is not to report.

#include "support/AddressSanitizer.h"

#ifdef QRVN_ADDRESS_SANITIZER
// Memory the font, message-bus and TLS libraries keep for the life of the process (or of a
// thread still running at the exit) is not a leak of this program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\nleak:libcrypto.so\n";
}
#endif
