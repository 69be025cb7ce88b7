/*
 * Turns what was probed on the Mac into diagnoses for the Command Line Tools, Warp, Java and
 * Homebrew. For Homebrew, homebrewState first reduces the evidence to one state, and
 * homebrewDiagnosis and homebrewRemediations each take that state, so a caller should pass the
 * same one to both to keep the text and the repair in step. homebrewSummaryPhrase works from the
 * headline instead, through constants shared with homebrewDiagnosis. The order of the tests
 * matters throughout, because several conditions can hold at once.
 */
#include "model/FoundationDiagnoses.h"

#include "probing/JavaProfile.h"
#include "support/Text.h"

#include <algorithm>
#include <tuple>

namespace qrvn {

namespace {

using Classification = SetupDiagnosisClassification;

// Compared as whole strings with the locations found on disk, so a brew anywhere else isn't
// counted as either copy.
constexpr std::string_view kAppleSiliconBrew = "/opt/homebrew/bin/brew";
constexpr std::string_view kIntelBrew = "/usr/local/bin/brew";

// Takes the headline and detail from the copy that was passed in, while fromTexts serves the
// wording fixed in this code.
SetupDiagnosis fromCopy(const SharedDomainCopy::State& state, Classification classification,
                        bool isNonAdminWarning = false) {
    SetupDiagnosis diagnosis;
    diagnosis.headline = state.headline;
    diagnosis.detail = state.detail;
    diagnosis.classification = classification;
    diagnosis.isNonAdminWarning = isNonAdminWarning;
    return diagnosis;
}

SetupDiagnosis fromTexts(std::string_view headline, std::string_view detail,
                         Classification classification) {
    SetupDiagnosis diagnosis;
    diagnosis.headline = std::string(headline);
    diagnosis.detail = std::string(detail);
    diagnosis.classification = classification;
    return diagnosis;
}

bool listContains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

// Damage is tested before the path, so damaged tools are reported as such whether or not a path
// was found.
SetupDiagnosis cltDiagnosis(const SystemProfile& profile, const SharedDomainCopy& copy) {
    if (profile.commandLineToolsHealth() == CommandLineToolsHealth::damaged) {
        auto diagnosis = fromTexts(
            "The old tools folder needs removing first",
            "Reinstalling didn't fix them, so the folder they live in "
            "(/Library/Developer/CommandLineTools) has to be removed first. This app won't delete "
            "it for you. Copy the command below, paste it into a terminal, press Return and type "
            "your Mac password. Nothing appears as you type the password, and that's normal. Then "
            "click Check again, and this app installs a fresh copy.",
            Classification::fixable);
        // The classification is the same as for missing tools, so this flag is what tells the two
        // apart.
        diagnosis.isDamagedCommandLineTools = true;
        return diagnosis;
    }
    if (!profile.xcodeCommandLineToolsPath) {
        if (profile.isAdministrator)
            return fromCopy(copy.cltFixable, Classification::fixable);
        // Still fixable for a user who isn't an administrator, but with the warning flag set and
        // its own text.
        return fromCopy(copy.cltNotAdmin, Classification::fixable, true);
    }
    return fromCopy(copy.cltReady, Classification::ready);
}

SetupDiagnosis warpDiagnosis(const SystemProfile& profile, const SharedDomainCopy& copy) {
    // Either sign is enough: Warp found among the terminals or among the AI tools.
    if (profile.terminals.warp || profile.aiTooling.warpApp)
        return fromCopy(copy.warpReady, Classification::ready);
    return fromCopy(copy.warpFixable, Classification::fixable);
}

SetupDiagnosis javaDiagnosis(const SystemProfile& profile, const SharedDomainCopy& copy) {
    // Comes before the Java state is diagnosed, so a JDK managed by Varnock is reported as ready
    // even when JAVA_HOME would otherwise need repair.
    if (profile.hasVarnock() && profile.varnockHasJDK())
        return fromTexts("Java is installed with Varnock",
                         "Varnock manages Java and JAVA_HOME on this Mac, so this app leaves them "
                         "as they are.",
                         Classification::ready);
    const Diagnosis diagnosis = JavaProfile().diagnose(profile.javaState);
    if (diagnosis.as<Diagnosis::D4_ModernHomeSetCase>() ||
        diagnosis.as<Diagnosis::NoErrorsFoundCase>())
        return fromCopy(copy.javaReady, Classification::ready);
    if (diagnosis.as<Diagnosis::D3_LegacyOnlyCase>())
        return fromCopy(copy.javaLegacyOnly, Classification::fixable);
    if (diagnosis.as<Diagnosis::D2_HomeUnsetCase>())
        return fromCopy(copy.javaHomeUnset, Classification::fixable);
    return fromCopy(copy.javaAbsent, Classification::fixable); // no JDK, or unknown
}

// Tests in the same order as javaDiagnosis, but gives a state in place of text. A legacy-only Java
// gets its own text there, yet falls under needsJDK here.
JavaPackageState javaPackageState(const SystemProfile& profile) {
    if (profile.varnockExecutable && profile.varnockHasJDK())
        return JavaPackageState::managedByVarnock;
    const Diagnosis diagnosis = JavaProfile().diagnose(profile.javaState);
    if (diagnosis.as<Diagnosis::D4_ModernHomeSetCase>() ||
        diagnosis.as<Diagnosis::NoErrorsFoundCase>())
        return JavaPackageState::ready;
    if (diagnosis.as<Diagnosis::D2_HomeUnsetCase>())
        return JavaPackageState::javaHomeUnset;
    return JavaPackageState::needsJDK; // legacy only, no JDK, or unknown
}

HomebrewState homebrewState(const SystemProfile& profile, const SetupProbeBundle& bundle) {
    // Without Homebrew evidence only the profile's prefix is left to go by, so the answer can only
    // be ready or absent.
    if (!bundle.homebrew)
        return profile.homebrewPrefix ? HomebrewState::ready : HomebrewState::absent;
    const HomebrewEvidence& evidence = *bundle.homebrew;
    const bool appleSiliconCopy = listContains(evidence.locationsOnDisk, kAppleSiliconBrew);
    const bool intelCopy = listContains(evidence.locationsOnDisk, kIntelBrew);
    // Being found on the path isn't enough; the version command must also have exited with 0.
    const bool works = evidence.resolvesOnPath && evidence.versionExitCode == 0;

    // Rests on the two known locations alone: a brew that resolves on the path from another folder
    // still counts as absent.
    if (!appleSiliconCopy && !intelCopy)
        return HomebrewState::absent;
    // Tested before works, so an Intel copy alone on Apple Silicon gives intelPrefix even when it
    // runs without trouble. On an Intel Mac the same copy goes on to the tests below.
    if (intelCopy && !appleSiliconCopy && profile.architecture == Architecture::appleSilicon)
        return HomebrewState::intelPrefix;
    // Both signs must be missing; if Homebrew leads the path or the prefix variable isn't unset,
    // the setup counts as done. This comes before the count of copies, so a Mac with two copies
    // and no setup line gives shellenvMissing, not twoCopies.
    if (works && !evidence.homebrewLeadsPath &&
        evidence.prefixVariable.as<HomebrewEvidence::PrefixVariable::Unset>())
        return HomebrewState::shellenvMissing;
    if (works)
        return appleSiliconCopy && intelCopy ? HomebrewState::twoCopies : HomebrewState::ready;
    // What remains is a copy at a known location that doesn't resolve on the path or whose version
    // command didn't exit with 0.
    return HomebrewState::notOnPath;
}

SetupDiagnosis homebrewDiagnosis(const SharedDomainCopy& copy, bool isAdministrator,
                                 HomebrewState state) {
    // These are the two states that homebrewRemediations answers with a fresh install. The other
    // fixable states only add a line to ~/.zprofile, so they get the same text for every user.
    if ((state == HomebrewState::intelPrefix || state == HomebrewState::absent) && !isAdministrator)
        return fromCopy(copy.homebrewNotAdmin, Classification::fixable, true);
    switch (state) {
    case HomebrewState::ready:
        return fromCopy(copy.homebrewReady, Classification::ready);
    case HomebrewState::twoCopies:
        return fromTexts("Homebrew is installed",
                         "This Mac has two copies of Homebrew. This app uses the one made for "
                         "Apple Silicon (/opt/homebrew) and leaves the other one alone.",
                         Classification::ready);
    case HomebrewState::notOnPath:
        // The headline is a shared constant because homebrewSummaryPhrase compares against it; a
        // literal here could drift and lose its phrase.
        return fromTexts(kHomebrewNotOnPathHeadline,
                         "Homebrew is on your Mac, but typing brew in a terminal gives a \"command "
                         "not found\" message. This step adds one line to a terminal settings file "
                         "(~/.zprofile), after backing it up, then checks again. No password "
                         "needed.",
                         Classification::fixable);
    case HomebrewState::intelPrefix:
        return fromTexts(kHomebrewIntelPrefixHeadline,
                         "This Mac has Apple Silicon, but its Homebrew was set up for Intel Macs "
                         "(in /usr/local). This can happen when files are moved from an older "
                         "Mac. This step installs a Homebrew made for Apple Silicon (in "
                         "/opt/homebrew) and leaves the old one as it is.",
                         Classification::fixable);
    case HomebrewState::absent:
        return fromCopy(copy.homebrewFixable, Classification::fixable);
    case HomebrewState::shellenvMissing:
        return fromTexts(kHomebrewShellenvMissingHeadline,
                         "Homebrew is installed, but one setup step is missing. Without it, the "
                         "terminal may use Apple's older built-in tools instead of the ones you "
                         "install. This step adds Homebrew's setup line to ~/.zprofile, after "
                         "backing it up.",
                         Classification::fixable);
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can point out a state that was left out.
    return fromCopy(copy.homebrewFixable, Classification::fixable);
}

std::vector<SetupRemediation> homebrewRemediations(HomebrewState state) {
    switch (state) {
    case HomebrewState::notOnPath:
        return {SetupRemediation::repairHomebrewPath()};
    case HomebrewState::shellenvMissing:
        return {SetupRemediation::finishHomebrewSetup()};
    // An Intel copy on Apple Silicon is treated like no Homebrew: a new one is installed and the
    // old one isn't touched.
    case HomebrewState::intelPrefix:
    case HomebrewState::absent:
        return {SetupRemediation::installHomebrew()};
    case HomebrewState::ready:
    // Both count as ready in homebrewDiagnosis, so there is nothing to repair and the list is
    // empty.
    case HomebrewState::twoCopies:
        break;
    }
    return {};
}

// Matches the whole headline. Those of the ready, absent and two-copies states have no phrase, so
// the caller gets none for them.
std::optional<std::string> homebrewSummaryPhrase(std::string_view headline) {
    if (headline == kHomebrewNotOnPathHeadline)
        return "installed, but the terminal can't find it";
    if (headline == kHomebrewIntelPrefixHeadline)
        return "installed for an Intel Mac";
    if (headline == kHomebrewShellenvMissingHeadline)
        return "installed, but setup isn't finished";
    return std::nullopt;
}

bool shouldOfferHomebrewApp(const SystemProfile& profile, const SetupProbeBundle& bundle) {
    const auto& v = profile.macosVersion;
    // Tuples compare from left to right, so 26.1.9 is refused because 1 is less than 2, 26.2.0
    // passes, and 27.0.0 passes on the major version alone.
    if (std::tie(v.majorVersion, v.minorVersion, v.patchVersion) < std::make_tuple(26, 2, 0))
        return false;
    if (profile.homebrewApp)
        return false;
    const auto state = homebrewState(profile, bundle);
    // A missing setup line doesn't stop the offer, but a brew that is absent, not on the path or
    // made for Intel on Apple Silicon does.
    return state == HomebrewState::ready || state == HomebrewState::twoCopies ||
           state == HomebrewState::shellenvMissing;
}

bool commandSucceededWithOutput(const std::optional<std::int32_t>& exitCode,
                                const std::optional<std::string>& output) {
    // An empty optional never equals 0, so a command with no exit code counts as failed. Output
    // that is empty once trimmed counts as no output.
    return exitCode == 0 && output && !trimmed(*output).empty();
}

} // namespace qrvn
