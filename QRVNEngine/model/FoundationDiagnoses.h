#pragma once
// The diagnoses of the domains every edition diagnoses the same way (Command Line Tools,
// Homebrew, Warp, Java), the classification of the Homebrew installation, the Java fix, the
// Homebrew app offer test and the clean-run test. Pure functions of their arguments.

#include "model/HomebrewState.h"
#include "model/JavaPackageState.h"
#include "model/SetupDiagnosis.h"
#include "model/SetupRemediation.h"
#include "model/SharedDomainCopy.h"
#include "probing/SetupProbeBundle.h"
#include "probing/SystemProfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

// Headlines of Homebrew diagnoses that other texts compare literally.
inline constexpr std::string_view kHomebrewNotOnPathHeadline =
    "Homebrew is installed, but your terminal can't find it";
inline constexpr std::string_view kHomebrewIntelPrefixHeadline =
    "Homebrew is set up for an Intel Mac";
inline constexpr std::string_view kHomebrewShellenvMissingHeadline = "Finish Homebrew setup";

SetupDiagnosis cltDiagnosis(const SystemProfile& profile, const SharedDomainCopy& copy);
SetupDiagnosis warpDiagnosis(const SystemProfile& profile, const SharedDomainCopy& copy);
SetupDiagnosis javaDiagnosis(const SystemProfile& profile, const SharedDomainCopy& copy);
JavaPackageState javaPackageState(const SystemProfile& profile);

HomebrewState homebrewState(const SystemProfile& profile, const SetupProbeBundle& bundle);
SetupDiagnosis homebrewDiagnosis(const SharedDomainCopy& copy, bool isAdministrator,
                                 HomebrewState state);
// The fix for a Homebrew state: the PATH repair, the finishing set-up line or an install; none
// when Homebrew is ready or in two copies.
std::vector<SetupRemediation> homebrewRemediations(HomebrewState state);
// The phrase after "Homebrew: " on a summary row for the headlines above; nothing for others.
std::optional<std::string> homebrewSummaryPhrase(std::string_view headline);

// Whether the Homebrew app is offered: macOS 26.2.0 or later, the app missing, and Homebrew
// ready, in two copies or lacking only its shell set-up line.
bool shouldOfferHomebrewApp(const SystemProfile& profile, const SetupProbeBundle& bundle);

// Exit code 0 and some visible output.
bool commandSucceededWithOutput(const std::optional<std::int32_t>& exitCode,
                                const std::optional<std::string>& output);

} // namespace qrvn
