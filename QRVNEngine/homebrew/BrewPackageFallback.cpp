// The Java package fallback of a cask install: Adoptium's own installer package for this Mac's
// processor, downloaded into the caches folder (where it stays after the install), checked
// against the published SHA-256 checksum and the vendor's Developer ID Installer signature, and
// run by the macOS installer with administrator rights.

#include "homebrew/BrewRunner.h"

#include "homebrew/PackageInstallHelpers.h"
#include "homebrew/ProgressThrottle.h"
#include "model/ProductConfig.h"
#include "support/CancellationError.h"
#include "support/DomainError.h"
#include "support/Text.h"

namespace qrvn {

namespace {

using Event = BrewRunner::Event;

// A Temurin package is about 200 MB; a longer body is refused while it arrives.
constexpr std::int64_t maximumFallbackPackageBytes = std::int64_t{1} << 30;

// The fallback was asked to stop.
struct FallbackCanceled {};

// Swallows every exception, so it can be called just before a throw or inside a handler without
// replacing the error being reported.
void removeQuietly(FileSystemOperating& fs, const std::filesystem::path& path) {
    try {
        fs.removeItem(path);
    } catch (...) {
        // Nothing there, or it cannot go: either way nothing more can be done about it.
    }
}

// Both checks share one error code; only the words in parentheses tell a wrong checksum from a
// failed signature check.
DomainError safetyCheckFailed(const std::string& which) {
    return DomainError(BrewRunner::packageErrorDomain, BrewRunner::packageChecksumMismatchCode,
                       "The download didn't pass its safety check, so it wasn't installed. Try "
                       "again. (" +
                           which + ")");
}

} // namespace

// Works in two phases: look-up, download and checks run inside the `try`, where any error becomes
// the closing events, and the installer runs only when all of them passed. Each return goes
// through `endWith`, which also finishes the stream, so the caller must send nothing afterwards.
void BrewRunner::runPackageFallback(const CaskRecoveryPolicy::PKGFallback& policy,
                                    const std::string& version, const std::string& prompt,
                                    CancellableProcess& step, const Continuation& events,
                                    std::stop_token stop) const {
    const auto line = [&events](const std::string& text) { events.send(Event::output(text)); };
    const auto endWith = [&events](std::vector<Event> last) {
        events.sendAll(std::move(last));
        events.finish();
    };
    // Called between the steps, because a step that finished normally may have done so after the
    // cancel came. Throwing leaves the whole sequence at once and ends in a single `canceled`.
    const auto checkStop = [&] {
        if (stop.stop_requested() || step.isCanceled())
            throw FallbackCanceled{};
    };
    const std::string arch = packageArchitectureWord(architecture);

    std::filesystem::path package;
    try {
        // A policy without a message still sends a line, an empty one.
        line(policy.lookupMessage ? policy.lookupMessage(version, arch) : std::string());
        checkStop();
        // A missing look-up function is treated like any failed step: the text reaches the reader
        // through the handlers below, followed by status 1.
        if (!policy.resolveAsset)
            throw PlatformError(ENOSYS, "Adoptium's installer can't be looked up here.");
        const auto asset = policy.resolveAsset(version, arch, stop);
        checkStop();
        package = downloadFallbackPackage(asset.downloadURL, policy.cacheFilePrefix, version, arch,
                                          line, stop);
        checkStop();

        line("Checking that the download is genuine…");
        // Exact text: a checksum in capitals is not the digest this file has.
        if (sha256HexOfFile(*fs, package) != asset.checksum) {
            // The package already lies in the caches folder at this point, so a rejected one is
            // deleted there before the error goes out.
            removeQuietly(*fs, package);
            throw safetyCheckFailed("checksum mismatch");
        }
        checkStop();
        if (!hasDeveloperIDInstallerSignature(*process, package.string(), vendorTeamIdentifier,
                                              step, clock)) {
            checkStop(); // a check stopped by the cancel is no verdict on the package
            removeQuietly(*fs, package);
            throw safetyCheckFailed("signature check");
        }
        // Last look for a cancel before the password is asked for. The installer is not given the
        // stop token, so from here on a cancel reaches it only through the step.
        checkStop();
    } catch (const FallbackCanceled&) {
        return endWith({Event::canceled()});
    } catch (const CancellationError&) {
        return endWith({Event::canceled()});
    } catch (const URLError& error) {
        // A cancelled transfer can surface as another network error, so the stop token is asked as
        // well before the failure is described to the user.
        if (error.urlCode() == URLError::Code::cancelled || stop.stop_requested())
            return endWith({Event::canceled()});
        if (error.urlCode() == URLError::Code::timedOut)
            return endWith({Event::output(policy.timeoutMessage), Event::completed(1)});
        return endWith(
            {Event::output("The direct Java install didn't work: " + error.description()),
             Event::completed(1)});
    } catch (const std::exception& error) {
        // An error that arrives after a stop request is taken as its consequence and reported as a
        // cancel, not as a failed install.
        if (stop.stop_requested())
            return endWith({Event::canceled()});
        return endWith(
            {Event::output(std::string("The direct Java install didn't work: ") + error.what()),
             Event::completed(1)});
    } catch (...) {
        return endWith({Event::output("The direct Java install didn't work: the look-up or the "
                                      "download stopped unexpectedly."),
                        Event::completed(1)});
    }

    line("Installing. macOS will ask for your Mac password…");
    // The account decides the route: an administrator's goes through the askpass helper, any other
    // through the administrator prompt. Both are tied to the step and give the same kind of
    // outcome.
    const auto outcome =
        isAdministrator ? runInstallerWithAskpass(*process, fs, package.string(), prompt, step)
                        : runInstallerWithAdminPrompt(*process, package.string(), prompt, step);
    switch (outcome.kind) {
    case PrivilegedInstallOutcome::Kind::installed:
        return endWith({Event::output("Installer completed."), Event::completed(0)});
    case PrivilegedInstallOutcome::Kind::canceled:
        return endWith({Event::canceled()});
    // Leaves the switch for the closing message below, which carries the installer's own reason.
    case PrivilegedInstallOutcome::Kind::failed:
        break;
    }
    endWith(
        {Event::output("The installer didn't finish: " + outcome.message), Event::completed(1)});
}

// Downloads to a temporary file first and moves it into the caches folder only after a good
// answer, so a failed request never replaces a package saved earlier. Returns the saved path;
// every failure is thrown, with the temporary file removed once the download has handed it over.
std::filesystem::path
BrewRunner::downloadFallbackPackage(const std::string& downloadURL, const std::string& prefix,
                                    const std::string& version, const std::string& architecture,
                                    const std::function<void(const std::string&)>& lineSink,
                                    std::stop_token stop) const {
    // An empty sink is allowed; progress then goes nowhere.
    const auto send = [&lineSink](const std::string& text) {
        if (lineSink)
            lineSink(text);
    };
    send("GET " + downloadURL);

    URLRequest request;
    request.url = downloadURL;
    request.httpMethod = "GET";
    request.timeoutInterval = packageDownloadTimeout;
    ProgressThrottle throttle;
    // The throttle lets only some of the progress calls through to the sink, which keeps a large
    // download from flooding the stream.
    auto [file, response] = http->download(
        request, maximumFallbackPackageBytes,
        throttle.gate([&send](std::int64_t received, std::optional<std::int64_t> total) {
            send(downloadProgressText(received, total));
        }),
        stop);
    // An error page arrives as a file too: a 404 answer has a body on disk that must go before the
    // throw.
    if (response.statusCode < 200 || response.statusCode > 299) {
        removeQuietly(*fs, file);
        throw DomainError(packageErrorDomain, packageDownloadFailedCode,
                          "The Java download from Adoptium didn't work. Check that you're online, "
                          "then try again.");
    }
    // The throttle may have held back the final figures, so they are sent here and the last
    // progress line matches what arrived.
    if (const auto last = throttle.takeUnreportedProgress())
        send(downloadProgressText(last->received, last->total));

    std::filesystem::path destination;
    try {
        auto folder = fs->urlForDirectory(SearchPathDirectory::caches, SearchPathDomain::user,
                                          std::nullopt, true);
        // The runner's own folder name comes first, then the product's. When both are empty the
        // package is saved directly in the caches folder.
        const std::string folderName =
            cacheDirName.empty() ? ProductConfig::current().cacheDirName : cacheDirName;
        if (!folderName.empty())
            folder /= folderName;
        fs->createDirectory(folder, true);
        // Prefix "java", version "21" and architecture "arm" give "java-21-arm.pkg". An empty
        // version is accepted and leaves two hyphens in a row, while "21/1" is refused below for
        // its slash.
        const std::string name = prefix + "-" + version + "-" + architecture + ".pkg";
        // The name stays inside the folder, whatever the version text holds.
        if (name.find('/') != std::string::npos || hasPrefix(name, "."))
            throw PlatformError(EINVAL, "The Java package's name \"" + name + "\" can't be used.");
        destination = folder / name;
        // The same version downloaded before has the same name, so the old package makes way for
        // the move.
        removeQuietly(*fs, destination);
        fs->moveItem(file, destination);
    } catch (...) {
        // The move is the last step of the `try`, so on any failure the temporary file is still
        // this method's to delete.
        removeQuietly(*fs, file);
        throw;
    }
    send("Saved to " + destination.string());
    return destination;
}

} // namespace qrvn
