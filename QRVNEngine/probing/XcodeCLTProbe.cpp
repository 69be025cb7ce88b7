/*
 * Asks xcode-select for the selected developer directory, then judges it by a clang lookup and a
 * licence check that run at the same time. Without a usable path the result is absent; "/" and a
 * folder that is gone are answered before either of the two starts. The licence answer comes from
 * the first source that decides: the check, then the lookup's output, then the preferences. For a
 * path inside an app bundle the evidence is read last, because it carries the check's exit status,
 * and it goes to the shared record if one was given.
 */
#include "probing/XcodeCLTProbe.h"

#include "services/ProcessTimeout.h"
#include "support/Concurrently.h"
#include "support/Text.h"

namespace qrvn {

namespace {

constexpr std::string_view kLicenseWord = "license";

} // namespace

const std::string& commandLineToolsClangCheck() {
    // The assignment in front holds for this xcrun call alone, so the condition tests the
    // stand-alone tools whichever directory is selected.
    static const std::string check = "DEVELOPER_DIR=" + std::string(kCommandLineToolsFolder) +
                                     " /usr/bin/xcrun --find clang >/dev/null 2>&1";
    return check;
}

const XcodeCLTProbe::Result& XcodeCLTProbe::Result::absent() {
    static const Result result{};
    return result;
}

XcodeCLTProbe::Result XcodeCLTProbe::probe() const {
    try {
        return probeSelectedDirectory();
    } catch (...) { // a probe never fails
        return Result::absent();
    }
}

XcodeCLTProbe::Result XcodeCLTProbe::probeSelectedDirectory() const {
    ProcessResult selected;
    try {
        auto run = shell.process->runWithTimeLimit("/usr/bin/xcode-select", {"-p"}, std::nullopt,
                                                   kProbeProgramTimeLimit);
        if (!run)
            return Result::absent();
        selected = std::move(*run);
    } catch (...) {
        return Result::absent();
    }
    if (selected.exitCode != 0)
        return Result::absent();
    const std::string path = trimmed(selected.standardOutput);
    if (path.empty() || path.find(' ') != std::string::npos)
        return Result::absent();

    Result result;
    result.path = std::filesystem::path(path);
    result.health = CommandLineToolsHealth::healthy;
    if (path == "/")
        return result;
    const bool isStandaloneTools = path == kCommandLineToolsFolder;
    // A selected folder that is gone (a deleted Xcode still selected) breaks every developer
    // tool: they fail with "invalid active developer path".
    if (!fs->fileExists(path)) {
        if (isStandaloneTools)
            return Result::absent();
        result.health = CommandLineToolsHealth::damaged;
        return result;
    }

    auto [lookup, licenseCheck] = concurrently(
        [&] {
            return runProcessWithTimeout(*shell.process, "/usr/bin/xcrun", {"--find", "clang"},
                                         std::nullopt, compilerLookupTimeout, clock);
        },
        [&] { return XcodeLicense::check(*fs, path, licenseCheckTimeout, *shell.process, clock); });

    // A lookup that ran into its limit counts as not failed.
    const bool lookupFailed = lookup.finished && lookup.status != 0;
    // A lookup can fail only because the licence is not accepted. With status 1 and "license" in
    // the output, in any case, the stand-alone tools stay healthy and the failure counts as a
    // licence sign instead.
    const bool licenseHint = lookupFailed && contains(lowercased(lookup.output), kLicenseWord);
    if (lookupFailed && !licenseHint && isStandaloneTools)
        result.health = CommandLineToolsHealth::damaged;

    const bool checkDecided =
        licenseCheck && licenseCheck->verdict != XcodeLicense::CheckVerdict::cantTell;
    // An accepted verdict yields false even if the lookup's output mentions the licence. The
    // preferences are consulted only when the check was not run or could not tell and the lookup
    // gave no hint.
    if (checkDecided)
        result.xcodeLicenseNeedsAcceptance =
            licenseCheck->verdict == XcodeLicense::CheckVerdict::refused;
    else if (licenseHint)
        result.xcodeLicenseNeedsAcceptance = true;
    else
        result.xcodeLicenseNeedsAcceptance = XcodeLicense::preferencesLackAgreement(path, *fs);
    result.xcodeLicenseRefusedByCheck =
        licenseCheck && licenseCheck->verdict == XcodeLicense::CheckVerdict::refused;

    if (enclosingAppPath(path)) {
        // Empty when the directory was not checkable, -1 when the check ran out of time, otherwise
        // the program's own status.
        const std::optional<std::int32_t> checkExit =
            licenseCheck ? std::optional<std::int32_t>(licenseCheck->exitStatus) : std::nullopt;
        auto evidence = XcodeLicense::readEvidence(path, *fs, checkExit);
        if (licenseEvidence)
            licenseEvidence->setLatest(evidence);
        result.xcodeLicenseEvidence = std::move(evidence);
    }
    return result;
}

std::ostream& operator<<(std::ostream& os, const XcodeCLTProbe::Result& result) {
    os << "Result{path=" << (result.path ? result.path->string() : std::string("absent"))
       << " health=" << result.health << " needsAcceptance=" << result.xcodeLicenseNeedsAcceptance
       << " refusedByCheck=" << result.xcodeLicenseRefusedByCheck << " evidence=";
    if (result.xcodeLicenseEvidence)
        os << *result.xcodeLicenseEvidence;
    else
        os << "absent";
    return os << '}';
}

} // namespace qrvn
