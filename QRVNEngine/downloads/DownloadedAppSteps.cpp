/*
 * Takes a downloaded app from archive or disk image to an Applications folder by running system
 * tools and turning their results into outcome values. The stages share the work folder: unpacking
 * leaves the bundle in the unpacked folder, the checks read it by path, and placement moves it
 * away. They must be called in that order, because placeApp does not check the signature itself.
 * Tool runs go through runTool, which turns an exception into a value, so a step can tell a
 * program that did not start from one that ran and failed. Between calls the steps keep their
 * progress only on disk.
 */
#include "downloads/DownloadedAppSteps.h"

#include "support/Text.h"

#include <exception>

namespace qrvn {

namespace {

// Absolute paths, so the search path has no say in which program runs.
const std::string ditto = "/usr/bin/ditto";
const std::string hdiutil = "/usr/bin/hdiutil";
const std::string xattr = "/usr/bin/xattr";
const std::string codesign = "/usr/bin/codesign";
const std::string spctl = "/usr/sbin/spctl";
const std::string ln = "/bin/ln";

// One program run: whether it started, and its result unless it overran its limit.
struct ToolRun {
    // With result this gives three cases: not started (false, empty), overran its limit (true,
    // empty) and ended (true, with an exit code). Only the last can succeed.
    bool started = false;
    std::optional<ProcessResult> result;

    bool succeeded() const { return result && result->exitCode == 0; }
};

ToolRun runTool(ProcessRunning& process, const std::string& program,
                const std::vector<std::string>& arguments, Seconds limit) {
    try {
        return {true, process.runWithTimeLimit(program, arguments, std::nullopt, limit)};
    } catch (const std::exception&) {
        // The default value has started false, so callers need no exception handling of their own
        // around a run.
        return {};
    }
}

// What an error that is no failure of the image itself stands for: the stop when one was
// requested, else a failed unpacking.
UnpackOutcome cancellationOutcome(const std::stop_token& stop) {
    return stop.stop_requested() ? UnpackOutcome::canceled : UnpackOutcome::unpackFailed;
}

// A single name inside a folder: not empty, no "/", neither "." nor "..".
bool isPlainName(const std::string& name) {
    // A std::string can hold a zero byte, but a path handed to the system ends there: "a", zero
    // byte, "b" would name the item "a".
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

std::ostream& operator<<(std::ostream& os, UnpackOutcome outcome) {
    switch (outcome) {
    case UnpackOutcome::success:
        return os << "success";
    case UnpackOutcome::canceled:
        return os << "canceled";
    case UnpackOutcome::unpackFailed:
        return os << "unpackFailed";
    case UnpackOutcome::licencePrompt:
        return os << "licencePrompt";
    }
    // Reached only by a value outside the enumeration, as each enumerator returns above.
    return os << "?";
}

std::optional<DirectDownloadFailure> failureOf(UnpackOutcome outcome) {
    switch (outcome) {
    case UnpackOutcome::unpackFailed:
        return DirectDownloadFailure::unpackFailed;
    case UnpackOutcome::licencePrompt:
        return DirectDownloadFailure::licencePrompt;
    case UnpackOutcome::success:
    case UnpackOutcome::canceled:
        break;
    }
    return std::nullopt;
}

// Two separate try blocks, so that a failure to remove the unpacked folder does not keep the mount
// point from being removed. Call it after the image is detached: a mount point that still shows a
// volume's files is not empty and stays.
void DownloadedAppSteps::removeStepFolders() const {
    try {
        fs->removeItem(unpackedFolder());
    } catch (const std::exception&) {
    }
    try {
        if (isDirectory(mountPoint()) && fs->contentsOfDirectory(mountPoint().string()).empty())
            fs->removeItem(mountPoint());
    } catch (const std::exception&) {
    }
}

// ---- unpacking ------------------------------------------------------------------------------

bool DownloadedAppSteps::isDirectory(const std::filesystem::path& path) const {
    try {
        return fs->attributesOfItem(path.string()).type == FileType::directory;
    } catch (const std::exception&) {
        return false;
    }
}

UnpackOutcome DownloadedAppSteps::unpackZipArchive(const std::filesystem::path& archive,
                                                   const DownloadableApp& app) const {
    // The name is joined to the work folder's paths, so one such as "../x" would lead outside the
    // unpacked folder.
    if (!isPlainName(app.bundleName))
        return UnpackOutcome::unpackFailed;
    try {
        fs->createDirectory(unpackedFolder(), true);
    } catch (const std::exception&) {
        return UnpackOutcome::unpackFailed;
    }
    const auto run = runTool(
        *process, ditto, {"-x", "-k", archive.string(), unpackedFolder().string()}, limits.unpack);
    // An exit status of 0 is not enough: an archive holding "Other.app" unpacks without error, yet
    // leaves nothing at the expected bundle name.
    if (!run.succeeded() || !isDirectory(bundleCopy(app)))
        return UnpackOutcome::unpackFailed;
    return UnpackOutcome::success;
}

bool DownloadedAppSteps::asksForLicence(const std::string& imageInfo) {
    for (const auto& line : splitLines(imageInfo)) {
        const auto text = lowercased(trimmedSpacesAndTabs(line));
        // Testing the start and the end leaves the blanks between them free: "  Software License
        // Agreement:   TRUE" matches, and the same line ending in "false" does not.
        if (hasPrefix(text, "software license agreement:") && hasSuffix(text, "true"))
            return true;
    }
    return false;
}

UnpackOutcome DownloadedAppSteps::unpackDiskImage(const std::filesystem::path& image,
                                                  const DownloadableApp& app,
                                                  std::stop_token stop) const {
    if (!isPlainName(app.bundleName))
        return UnpackOutcome::unpackFailed;
    // Asked before attaching, because attaching an image with a licence would first want the
    // user's agreement, which nobody here can give.
    const auto info = runTool(*process, hdiutil, {"imageinfo", image.string()}, limits.imageInfo);
    // A run that did not start says nothing about the image, so a requested stop explains it. A
    // run that started and failed is unpackFailed, even when a stop was requested meanwhile.
    if (!info.started)
        return cancellationOutcome(stop);
    if (!info.succeeded())
        return UnpackOutcome::unpackFailed;
    // The line feed keeps the last line of one stream from merging with the first line of the
    // other, which would hide a match at a line's start.
    if (asksForLicence(info.result->standardOutput + "\n" + info.result->standardError))
        return UnpackOutcome::licencePrompt;
    // Nothing is mounted yet, so this can still return directly.
    if (stop.stop_requested())
        return UnpackOutcome::canceled;

    // From here to the detach, results are stored instead of returned and exceptions are caught,
    // so that every path reaches detachDiskImage. Keep early returns out of this stretch.
    UnpackOutcome outcome = UnpackOutcome::unpackFailed;
    try {
        fs->createDirectory(mountPoint(), true);
        // The fixed mount point is what lets copyFromMountedImage and detachDiskImage find the
        // volume without reading hdiutil's output.
        const auto attach = runTool(*process, hdiutil,
                                    {"attach", "-nobrowse", "-readonly", "-noautoopen", "-noverify",
                                     "-mountpoint", mountPoint().string(), image.string()},
                                    limits.attach);
        if (!attach.started)
            outcome = cancellationOutcome(stop);
        else if (!attach.succeeded())
            outcome = UnpackOutcome::unpackFailed;
        else
            outcome = copyFromMountedImage(app, stop);
    } catch (const std::exception&) {
        outcome = cancellationOutcome(stop);
    }
    // An attach that failed or overran may still have mounted the image.
    detachDiskImage();
    // A stop that arrived during the copy's last step or the detach turns success into canceled; a
    // failure keeps its own outcome.
    if (outcome == UnpackOutcome::success && stop.stop_requested())
        return UnpackOutcome::canceled;
    return outcome;
}

UnpackOutcome DownloadedAppSteps::copyFromMountedImage(const DownloadableApp& app,
                                                       std::stop_token stop) const {
    const auto source = mountPoint() / app.bundleName;
    // isDirectory refuses a symbolic link, so a link in the image that bears the bundle's name is
    // not followed to a folder elsewhere.
    if (!isPlainName(app.bundleName) || !isDirectory(source))
        return UnpackOutcome::unpackFailed;
    if (stop.stop_requested())
        return UnpackOutcome::canceled;
    try {
        fs->createDirectory(unpackedFolder(), true);
    } catch (const std::exception&) {
        return cancellationOutcome(stop);
    }
    const auto copy = bundleCopy(app);
    // ditto copies the contents of a source folder into the destination, so the destination has to
    // be the bundle's own path, not its parent folder.
    const auto run = runTool(*process, ditto, {source.string(), copy.string()}, limits.unpack);
    if (!run.started)
        return cancellationOutcome(stop);
    if (!run.succeeded() || !isDirectory(copy))
        return UnpackOutcome::unpackFailed;
    if (stop.stop_requested())
        return UnpackOutcome::canceled;
    // Its exit status does not matter: the attribute may be on no file at all.
    const auto attributes = runTool(
        *process, xattr, {"-r", "-d", "com.apple.FinderInfo", copy.string()}, limits.attributes);
    // Only a run that could not start ends the step here; one that failed or overran its limit
    // still leads to success. The attribute is removed before the checks because codesign's strict
    // verification can refuse a bundle that carries Finder information.
    if (!attributes.started)
        return cancellationOutcome(stop);
    return UnpackOutcome::success;
}

void DownloadedAppSteps::detachDiskImage() const {
    const auto mount = mountPoint().string();
    // The plain detach goes first because -force also ejects a volume with files in use. When
    // nothing is mounted both runs just fail, and the second result is ignored.
    if (runTool(*process, hdiutil, {"detach", mount}, limits.detach).succeeded())
        return;
    runTool(*process, hdiutil, {"detach", "-force", mount}, limits.detach);
}

// ---- checks ---------------------------------------------------------------------------------

std::optional<std::string> DownloadedAppSteps::teamIdentifier(const std::string& signingDetails) {
    constexpr std::string_view key = "TeamIdentifier=";
    for (const auto& line : splitLines(signingDetails))
        if (hasPrefix(line, key))
            return line.substr(key.size());
    return std::nullopt;
}

std::string DownloadedAppSteps::notarizationRequirement(const std::string& team) {
    // Three conditions joined by "and": a certificate chain that ends at Apple, a signing
    // certificate whose organisational unit is the team, and a notarisation.
    return "anchor apple generic and certificate leaf[subject.OU] = \"" + team + "\" and notarized";
}

bool DownloadedAppSteps::runCheck(const std::string& program,
                                  const std::vector<std::string>& arguments, bool retry,
                                  Seconds timeLimit, std::stop_token stop) const {
    // There are at most two runs, so the worst case is twice the limit plus the delay: with the
    // default 300 s for an assessment and a 3 s wait, 603 s.
    if (runTool(*process, program, arguments, timeLimit).succeeded())
        return true;
    if (!retry || stop.stop_requested())
        return false;
    // A stop during the wait only shortens it: the second attempt then runs at once.
    clock->sleepFor(notarizationRetryDelay, stop);
    return runTool(*process, program, arguments, timeLimit).succeeded();
}

std::optional<DirectDownloadFailure>
DownloadedAppSteps::verifySignature(const std::filesystem::path& bundle, const DownloadableApp& app,
                                    std::stop_token stop) const {
    const auto path = bundle.string();
    // Comes first because "codesign -dv" only displays what the signature states; the team read
    // from it means something once the signature has verified.
    if (!runTool(*process, codesign, {"--verify", "--deep", "--strict", path}, limits.signature)
             .succeeded())
        return DirectDownloadFailure::signatureInvalid;

    const auto details = runTool(*process, codesign, {"-dv", path}, limits.details);
    if (!details.succeeded())
        return DirectDownloadFailure::teamMismatch;
    // codesign writes these details to standard error, so that stream goes first: teamIdentifier
    // takes the first matching line.
    const auto team =
        teamIdentifier(details.result->standardError + "\n" + details.result->standardOutput);
    if (!team || *team != app.teamIdentifier)
        return DirectDownloadFailure::teamMismatch;

    // Both checks are lambdas so that nothing runs until the expression below calls them.
    const auto requirementCheck = [&] {
        return runCheck(codesign,
                        {"--verify", "--deep", "--strict",
                         "-R=" + notarizationRequirement(app.teamIdentifier), path},
                        app.retriesNotarizationCheck, limits.signature, stop);
    };
    const auto assessment = [&] {
        return runCheck(spctl, {"--assess", "--type", "execute", path},
                        app.retriesNotarizationCheck, limits.assessment, stop);
    };
    // The app chooses only the order; both checks must pass either way. && stops at the first
    // failure, so the second program is then not run at all.
    const bool notarized = app.assessesBeforeRequirement ? assessment() && requirementCheck()
                                                         : requirementCheck() && assessment();
    if (!notarized)
        return DirectDownloadFailure::notNotarized;
    return std::nullopt;
}

// ---- placement ------------------------------------------------------------------------------

std::string DownloadedAppSteps::applicationsFolder() const {
    if (fs->isWritableFile(systemApplicationsFolder))
        return systemApplicationsFolder;
    return (fs->homeDirectory() / "Applications").string();
}

DownloadedAppSteps::PlacementOutcome
DownloadedAppSteps::placeApp(const std::filesystem::path& bundle, const DownloadableApp& app,
                             const PlacementReport& report) const {
    // Asked once and kept, so the folder that is reported is also the one the bundle goes to. The
    // report comes before the checks below, so "installing" may be followed by no "installed".
    const auto folder = applicationsFolder();
    if (report.installing)
        report.installing(folder);
    if (!isPlainName(app.bundleName))
        return {};
    const auto destination = std::filesystem::path(folder) / app.bundleName;
    try {
        fs->createDirectory(folder, true);
    } catch (const std::exception&) {
        return {};
    }
    // Only the checked folder itself moves: a link put in its place is no folder.
    if (!isDirectory(bundle))
        return {};
    try {
        fs->moveItem(bundle, destination); // never replaces an item at the destination
    } catch (const std::exception&) {
        return {};
    }
    if (report.installed)
        report.installed(destination.string());

    // From here the app is in place and stays there: a failed follow-up action sets actionsFailed
    // but leaves installed true, and the next action is still tried.
    PlacementOutcome outcome{.installed = true};
    const auto actionFailed = [&](DirectDownloadFailure failure) {
        outcome.actionsFailed = true;
        if (report.actionFailed)
            report.actionFailed(failure);
    };
    if (!app.defaultForExtensions.empty()) {
        try {
            // Thrown inside the try, so a missing setting ends in the same handler as one that
            // fails.
            if (!defaultApps)
                throw PlatformError(ENOSYS, "No default-app setting is available.");
            defaultApps->setDefaultApp(destination, app.defaultForExtensions);
        } catch (const std::exception&) {
            actionFailed(DirectDownloadFailure::defaultAppFailed);
        }
    }
    if (app.command && !linkCommand(app.command->name, app.command->pathInBundle, destination))
        actionFailed(DirectDownloadFailure::commandLinkFailed);
    return outcome;
}

bool DownloadedAppSteps::linkCommand(const std::string& name, const std::string& pathInBundle,
                                     const std::filesystem::path& appLocation) const {
    const std::string folder = commandFolder;
    // A missing or read-only command folder is no failure, so the app counts as fully installed
    // without the link. This comes before the name check, which therefore matters only when a link
    // could be made.
    if (!fs->fileExists(folder) || !fs->isWritableFile(folder))
        return true;
    if (!isPlainName(name))
        return false;
    const auto target = appLocation / pathInBundle;
    const auto link = std::filesystem::path(folder) / name;
    if (fs->fileExists(link.string()))
        return true;
    // fileExists follows a link and reports a dangling one as absent, whereas reading the
    // attributes looks at the link itself. An exception means the name is free, and the code goes
    // on to link.
    try {
        fs->attributesOfItem(link.string()); // a dangling link is left alone too
        return true;
    } catch (const std::exception&) {
    }
    // ln -s would also link to a target that does not exist, so this test is what keeps a dead
    // command from being created.
    if (!fs->fileExists(target.string()))
        return false;
    // Without -f, ln does not replace an item that has appeared at the name since the tests above;
    // it fails, and so does this call.
    return runTool(*process, ln, {"-s", target.string(), link.string()}, limits.link).succeeded();
}

} // namespace qrvn
