#pragma once
// The API keys a user types for MCP servers travel only inside their `addMCPServer` remedy.
// Text that comes from outside (a program's output, a failure sentence, a telemetry excerpt) has
// every typed key replaced by "<key>" before it is shown, stored or sent.

#include "model/SetupRemediation.h"

#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

inline constexpr std::string_view kBlankedKey = "<key>";

// Every form the typed keys of `remediations` can take in outside text: each key as sent
// (trimmed), and as it reads inside a JSON string and a TOML basic string (the agents' settings
// files). No duplicates, longest first; empty when no key was typed.
std::vector<std::string> typedMCPKeys(const std::vector<SetupRemediation>& remediations);

// `text` with each of `keys` replaced by "<key>" wherever it occurs. One pass from the start: at
// each place the first key that matches (the longest, in `typedMCPKeys` order) wins, and the
// replacement is not searched again.
std::string blankedMCPKeys(std::string_view text, const std::vector<std::string>& keys);
// The same for the typed keys of `remediations`.
std::string blankedMCPKeys(std::string_view text,
                           const std::vector<SetupRemediation>& remediations);

} // namespace qrvn
