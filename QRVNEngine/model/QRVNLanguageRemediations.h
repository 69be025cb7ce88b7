#pragma once
// The remedies that install a chosen set of the languages step's languages.

#include "model/SetupRemediation.h"
#include "probing/QRVNLanguage.h"

#include <set>
#include <vector>

namespace qrvn {

// The remedies that install the chosen languages, in order: uv for Python, mise when Node or
// Ruby is chosen or two or more languages are, then Node and Ruby through mise, Temurin for
// Java, and Rust through mise when mise is used, else through rustup. `refreshIndex` goes to
// the uv install.
std::vector<SetupRemediation> remediations(const std::set<QRVNLanguage>& chosen, bool refreshIndex);

} // namespace qrvn
