/*
 * Returns a string literal, which callers must not free.
 */
#include "progress/ProgressFloor.h"

namespace qrvn::progress {

const char* floorName() { return "progress"; }

} // namespace qrvn::progress
