#pragma once
// The progress floor: what the step progress panel needs below the views. Sits above the runner
// (it reads the runner's events) and below the views; no Qt.

namespace qrvn::progress {

// The floor's name, so that the library has a symbol before its first piece lands.
const char* floorName();

} // namespace qrvn::progress
