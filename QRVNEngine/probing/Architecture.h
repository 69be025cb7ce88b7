#pragma once
// The processor family of the Mac.

namespace qrvn {

enum class Architecture { appleSilicon, intel, unknown };

} // namespace qrvn
