// Linked into every program built on the application: what the leak checker of a sanitized
// test build is not to report.

#include "support/AddressSanitizer.h"

#ifdef QRVN_ADDRESS_SANITIZER
// Memory the font and message-bus libraries keep for the life of the process is not a leak of
// this program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\n";
}
#endif
