#pragma once
// The short title of a domain, shown for a stage whose edition supplies no screen text for it.

#include <string>

namespace qrvn {

// The fixed title of a known domain; any other identifier is split at "-" (empty pieces
// dropped), each piece's first character upper-cased, and the pieces joined with spaces.
std::string domainTitle(const std::string& domainID);

} // namespace qrvn
