#pragma once
// What happens to a downloaded app between its arrival in the work folder and its place in an
// Applications folder: unpacking the zip archive or disk image into `<workFolder>/unpacked/`,
// checking the bundle's signature, signing team and notarisation, and moving that very bundle
// into place with its command link and default-app setting.
//
// Every program runs through `process` with the caller's environment and a time limit of its
// own (`limits`); a run past its limit counts as a failed run. A stop request is looked at only
// at the points each step names; a running program and a move are never interrupted, and a
// disk image that was attached is always detached. `DirectDownloadInstaller` calls these steps
// in its flow (it may derive from this struct).

#include "downloads/DirectDownloadFailure.h"
#include "probing/DownloadableApp.h"
#include "services/DefaultAppSetting.h"
#include "services/FileSystemOperating.h"
#include "services/ProcessRunning.h"
#include "support/Clock.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

namespace qrvn {

// How unpacking ended: the bundle lies at `<workFolder>/unpacked/<bundleName>`, the install was
// cancelled, or one of the two failures of this stage.
enum class UnpackOutcome { success, canceled, unpackFailed, licencePrompt };

std::ostream& operator<<(std::ostream& os, UnpackOutcome outcome);

// The failure an outcome reports; nothing for success and canceled.
std::optional<DirectDownloadFailure> failureOf(UnpackOutcome outcome);

struct DownloadedAppSteps {
    // The longest each program may run; past it the program and what it started are stopped
    // and the run counts as failed.
    struct TimeLimits {
        Seconds unpack{600};     // ditto: the zip archive, or the copy out of a disk image
        Seconds imageInfo{60};   // hdiutil imageinfo
        Seconds attach{300};     // hdiutil attach
        Seconds detach{60};      // hdiutil detach, and again with -force
        Seconds attributes{120}; // xattr -r -d
        Seconds signature{600};  // codesign --verify --deep --strict, with or without -R=
        Seconds details{60};     // codesign -dv
        Seconds assessment{300}; // spctl --assess (may ask Apple's servers)
        Seconds link{10};        // ln -s
    };

    // Where an app's terminal command is linked (Homebrew's command folder on Apple silicon).
    static constexpr const char* commandFolder = "/opt/homebrew/bin";
    static constexpr const char* systemApplicationsFolder = "/Applications";

    std::shared_ptr<ProcessRunning> process;
    std::shared_ptr<FileSystemOperating> fs;
    std::shared_ptr<DefaultAppSetting> defaultApps;
    std::filesystem::path workFolder;
    // The wait before the second attempt of a notarisation check.
    Seconds notarizationRetryDelay{3.0};
    // Every wait goes through this clock.
    std::shared_ptr<Clock> clock = Clock::system();
    TimeLimits limits{};

    // ---- the work folder --------------------------------------------------------------------
    std::filesystem::path unpackedFolder() const { return workFolder / "unpacked"; }
    std::filesystem::path mountPoint() const { return workFolder / "mount"; }
    // `<workFolder>/unpacked/<bundleName>`: the bundle that is checked and then moved.
    std::filesystem::path bundleCopy(const DownloadableApp& app) const {
        return unpackedFolder() / app.bundleName;
    }

    // Removes what these steps made in the work folder: the unpacked folder, and the mount
    // point when it is an empty folder (a volume still attached there is never walked into).
    // Failures are ignored.
    void removeStepFolders() const;

    // ---- unpacking --------------------------------------------------------------------------
    // Whether the item at the path is a folder; a symbolic link (even to a folder) is not, and
    // any error means no.
    bool isDirectory(const std::filesystem::path& path) const;

    // "ditto -x -k <archive> <unpacked>": success when it exits 0 and leaves the bundle as a
    // folder, else unpackFailed. Never canceled.
    UnpackOutcome unpackZipArchive(const std::filesystem::path& archive,
                                   const DownloadableApp& app) const;

    // Reads the image's information (a licence prompt ends here, never attached), attaches it
    // read-only at the mount point, copies the bundle out and detaches it again, also after a
    // failure or a stop request.
    UnpackOutcome unpackDiskImage(const std::filesystem::path& image, const DownloadableApp& app,
                                  std::stop_token stop = {}) const;

    // Whether "hdiutil imageinfo" output (standard output, a line feed, standard error) says the
    // image shows a licence before it opens: a line "Software License Agreement: true", in any
    // case, blanks and tabs around it ignored.
    static bool asksForLicence(const std::string& imageInfo);

    // Copies `<mount point>/<bundleName>` to the bundle copy with ditto and removes the Finder
    // information attribute from the copy.
    UnpackOutcome copyFromMountedImage(const DownloadableApp& app, std::stop_token stop = {}) const;

    // "hdiutil detach <mount point>", and "hdiutil detach -force <mount point>" when that fails.
    // Not stopped by a stop request.
    void detachDiskImage() const;

    // ---- checks -----------------------------------------------------------------------------
    // The signature (codesign --verify --deep --strict), the signing team (codesign -dv) and
    // the notarisation (a "-R=" requirement check and spctl's assessment, in the app's order,
    // each retried once when the app allows it). Nothing when all pass, else the first failure:
    // signatureInvalid, teamMismatch or notNotarized. A stop request is looked at only before a
    // second attempt, where it fails the check.
    std::optional<DirectDownloadFailure> verifySignature(const std::filesystem::path& bundle,
                                                         const DownloadableApp& app,
                                                         std::stop_token stop = {}) const;

    // The signing team in "codesign -dv" output (standard error, a line feed, standard output):
    // the rest of the first line that starts with "TeamIdentifier=", untrimmed; nothing when no
    // line does.
    static std::optional<std::string> teamIdentifier(const std::string& signingDetails);

    // The code requirement of a notarised app of the team, as codesign takes it after "-R=".
    static std::string notarizationRequirement(const std::string& team);

    // Runs the program; passes when it exits 0. When it fails (or cannot start, or overruns its
    // limit) and `retry` is set and no stop was requested, waits `notarizationRetryDelay` (a
    // stop request cuts the wait short) and runs it once more.
    bool runCheck(const std::string& program, const std::vector<std::string>& arguments, bool retry,
                  Seconds timeLimit, std::stop_token stop = {}) const;

    // ---- placement --------------------------------------------------------------------------
    // "/Applications" when this user may write there, else "~/Applications".
    std::string applicationsFolder() const;

    // What placement tells the installer as it goes.
    struct PlacementReport {
        std::function<void(const std::string& folder)> installing;
        std::function<void(const std::string& path)> installed;
        std::function<void(DirectDownloadFailure)>
            actionFailed; // defaultAppFailed, commandLinkFailed
    };
    struct PlacementOutcome {
        // False: the folder could not be made or the bundle not moved (noInstallFolder).
        bool installed = false;
        bool actionsFailed = false;
        bool operator==(const PlacementOutcome&) const = default;
    };

    // Moves the checked bundle (never a link, never over an existing item) into the
    // Applications folder, then sets the default app and links the command when the app asks
    // for them. Reports installing, then installed, then each failed follow-up action.
    PlacementOutcome placeApp(const std::filesystem::path& bundle, const DownloadableApp& app,
                              const PlacementReport& report) const;

    // Links `/opt/homebrew/bin/<name>` to `<appLocation>/<pathInBundle>`. True when the link
    // exists afterwards or there was nothing to do (no writable command folder, or something
    // already at the name, even a dangling link, which is left alone); false when the target is
    // missing or ln fails.
    bool linkCommand(const std::string& name, const std::string& pathInBundle,
                     const std::filesystem::path& appLocation) const;
};

} // namespace qrvn
