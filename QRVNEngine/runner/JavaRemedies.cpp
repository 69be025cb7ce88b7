// The Java remedies: the Temurin JDK through Homebrew's cask (with its recoveries, down to
// Adoptium's own installer package), the newest Temurin from Adoptium's package without
// Homebrew, and JAVA_HOME in ~/.zprofile so that other tools find the JDK.

#include "runner/SetupRemediationRunner.h"

#include "configuration/ZprofileWriter.h"
#include "downloads/AdoptiumAPI.h"
#include "support/DomainError.h"

#include <charconv>
#include <optional>
#include <string>

namespace qrvn {

namespace {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Continuation = Runner::Continuation;
using Policy = BrewRunner::CaskRecoveryPolicy;

constexpr const char* kNoHomebrew =
    "Homebrew isn't installed yet, so this step can't run. Install Homebrew first.";
// relayTemurinCask finds this text by comparing whole output lines with it. If its wording, or
// even the ellipsis, stops matching the line that the cask install prints, a package install is
// reported with a "java_path" of "cask".
constexpr const char* kPackageFallbackLine =
    "Homebrew couldn't install Java here, so this app is using Adoptium's own Java installer "
    "instead…";
// A feature release outside this range is no usable answer.
constexpr std::int64_t kHighestPlausibleJavaVersion = 9999;

// The version text of a cask token as an integer: decimal, an optional leading sign.
std::optional<int> javaVersionNumber(const std::string& text) {
    // std::from_chars accepts a minus sign but no plus, so one plus is dropped by hand: "+21"
    // gives 21, while "++21" and a lone "+" give nothing.
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+')
        return std::nullopt;
    int value = 0;
    // The whole text has to be used up and fit an int: "21.0.2" stops at its first dot and
    // "99999999999" is out of range, so both give nothing.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// Ends the inner stream's reading when the remedy is asked to stop.
template <class InnerStream> struct StopReading {
    // If the stop was requested earlier, the callback runs right here in the constructor.
    // Otherwise it runs on the thread that requests the stop, possibly while the relay is inside
    // next(), so cancel() has to work from another thread.
    StopReading(InnerStream& inner, std::stop_token stop)
        : callback(std::move(stop), [&inner] { inner.cancel(); }) {}
    // Holds a reference to the inner stream, which must outlive it. The relays take the stream as
    // a parameter and keep this object as a local, so this goes first; its destructor unregisters
    // the callback and waits for one running on another thread.
    std::stop_callback<std::function<void()>> callback;
};

void complete(const Continuation& out, std::int32_t exitCode) {
    out.send(Event::completed(exitCode));
    out.finish();
}

// The ending both Temurin relays share: a stop (or an inner stream that was cancelled) ends
// `canceled`; a failed install completes with its code; an installed JDK gets its "java_path"
// field when one is given, then JAVA_HOME, and completes with 0 whatever became of JAVA_HOME.
void finishJavaInstall(const Runner& runner, const Continuation& out, bool canceled,
                       std::int32_t exitCode, const std::optional<std::string>& javaPath = {}) {
    // Tested before the exit code, so a stop that arrives after an install ended with 0 still ends
    // `canceled`, with no "java_path" field and no change to ~/.zprofile.
    if (canceled) {
        out.send(Event::canceled());
        out.finish();
        return;
    }
    if (exitCode != 0)
        return complete(out, exitCode);
    if (javaPath)
        out.send(Event::completionField("java_path", *javaPath));
    // The answer is dropped on purpose: a failed write has already sent its own line, and the JDK
    // is installed either way. setJavaHome, whose whole job is this write, does use it.
    runner.writeJavaHomeToZprofile(out);
    complete(out, 0);
}

} // namespace

// Builds the callbacks that installCask is given; nothing is looked up here. They hold copies of
// `brew` and of its `adoptium`, not references, so the policy doesn't depend on the lifetime of
// the argument. The disk is checked when `artifactMissing` is called, not when the policy is made.
Policy Runner::temurinCaskRecoveryPolicy(const BrewRunner& brew) {
    Policy policy;
    policy.staleCaskroom = Policy::StaleCaskroomRecovery{
        .artifactMissing = [brew] { return !brew.hasTemurinJDK("temurin"); },
        .missingArtifactDescription =
            "Java's files are missing from /Library/Java/JavaVirtualMachines/",
    };
    policy.pkgFallback = Policy::PKGFallback{
        .cacheFilePrefix = "temurin",
        .lookupMessage =
            [](const std::string& version, const std::string&) {
                return "Looking up Temurin " + version + " on Adoptium…";
            },
        .timeoutMessage = "Adoptium didn't answer in time. Try again in a moment.",
        .versionFromCaskName =
            [](const std::string& token) {
                // "temurin@21" gives "21". Plain "temurin" and a bare "temurin@" name no version,
                // so they give the long-term-support one.
                const auto at = token.find('@');
                if (at == std::string::npos || at + 1 == token.size())
                    return std::to_string(javaLTSVersion);
                return token.substr(at + 1);
            },
        .resolveAsset =
            [adoptium = brew.adoptium](const std::string& version, const std::string& arch,
                                       std::stop_token stop) {
                // The version is whatever followed the "@", so it need not be a number:
                // "temurin@beta" arrives as "beta" and ends in the error below. Failures are
                // thrown because the returned asset has no way to say that there is none.
                const auto number = javaVersionNumber(version);
                if (!number)
                    throw DomainError(BrewRunner::packageErrorDomain, 1,
                                      "Couldn't read the Java version number (" + version + ").");
                if (!adoptium)
                    throw PlatformError(ENOSYS, "Adoptium can't be asked here.");
                const auto asset = adoptium->latestInstaller(*number, arch, std::move(stop));
                return Policy::PKGFallback::Asset{asset.downloadURL, asset.checksum};
            },
    };
    policy.versionFallback = Policy::VersionFallback{
        .alternateCasks = {"temurin@21", "temurin@17"},
        .message =
            [](const std::string& token, const std::string& alternate) {
                return token +
                       " wouldn’t install (a known problem with Java’s installer). Trying " +
                       alternate + " instead…";
            },
    };
    return policy;
}

void Runner::installTemurin(const Continuation& continuation, const std::string& reason) const {
    if (!brewPath) {
        continuation.send(Event::output(kNoHomebrew));
        return complete(continuation, -1);
    }
    // `reason` is captured by value, so the task doesn't depend on the caller's string. The
    // recovery policy is built from the same `brew` that runs the install.
    taskStream(continuation, *this,
               [reason](const Continuation& out, const Runner& runner, std::stop_token stop) {
                   const BrewRunner brew = runner.brewRunner(runner.isAdministrator);
                   runner.relayTemurinCask(
                       brew.installCask("temurin", reason, temurinCaskRecoveryPolicy(brew)), out,
                       std::move(stop));
               });
}

// Takes the inner stream by value, so the stream is dropped when this returns. Lines are passed on
// as they come, but the exit code is only kept: finishJavaInstall sends the ending, after the
// JAVA_HOME step.
void Runner::relayTemurinCask(BrewRunner::Stream inner, const Continuation& continuation,
                              std::stop_token stop) const {
    const StopReading stopReading(inner, stop);
    bool announced = false;
    bool usedPackageFallback = false;
    std::int32_t lastExitCode = -1;
    bool canceled = false;
    while (auto event = inner.next()) {
        if (const auto* output = event->as<BrewRunner::Event::Output>()) {
            if (!announced) {
                continuation.send(Event::caskInstallRunning("temurin"));
                announced = true;
            }
            // Says only that the package was tried. Whether it worked is decided by the exit code,
            // and the "java_path" field is sent only when that is 0.
            if (output->line == kPackageFallbackLine)
                usedPackageFallback = true;
            // The loop isn't left after cancel(): it reads on until the inner stream reports its
            // cancellation or runs out.
            if (!continuation.send(Event::output(output->line)))
                inner.cancel(); // the reader has gone: the install stops
        } else if (const auto* completed = event->as<BrewRunner::Event::Completed>()) {
            lastExitCode = completed->exitCode;
        } else {
            // Every event that is neither output nor completion lands here, so a new kind of
            // BrewRunner event would be taken for a cancellation unless it gets its own branch.
            canceled = true;
            break;
        }
    }
    // The stop is asked about again because a cancelled inner stream may just end without an
    // event; the code would then still be -1 and look like a failed install.
    finishJavaInstall(*this, continuation, canceled || stop.stop_requested(), lastExitCode,
                      usedPackageFallback ? "package_fallback" : "cask");
}

// Lists the releases to try, newest first. If the long-term-support release were 21 and the
// maximum 4, a newest release of 26 would give 26, 25, 24, 21, and 23 would give 23, 22, 21. An
// empty list means the answer was unusable, and the caller must choose.
std::vector<int> Runner::temurinPackageVersions(std::optional<std::int64_t> featureRelease) {
    // The upper bound also keeps the narrowing to int below from changing the value.
    if (!featureRelease || *featureRelease < 1 || *featureRelease > kHighestPlausibleJavaVersion)
        return {};
    const int newest = static_cast<int>(*featureRelease);
    // Covers equality too, so the long-term-support release isn't listed twice.
    if (newest <= javaLTSVersion)
        return {newest};
    std::vector<int> versions;
    // The "+ 1" keeps one place free for the long-term-support release added after the loop.
    for (int version = newest;
         version > javaLTSVersion && versions.size() + 1 < maximumJavaVersionsTried; --version)
        versions.push_back(version);
    versions.push_back(javaLTSVersion); // the long-term-support release is always tried
    return versions;
}

void Runner::installTemurinPackage(const Continuation& continuation,
                                   const std::string& reason) const {
    taskStream(
        continuation, *this,
        [reason](const Continuation& out, const Runner& runner, std::stop_token stop) {
            std::optional<std::int64_t> featureRelease;
            try {
                featureRelease =
                    AdoptiumAPI{runner.http}.availableReleases(stop).mostRecentFeatureRelease;
            } catch (const std::exception&) {
                // A failed lookup doesn't end the remedy: the empty value makes
                // temurinPackageVersions return an empty list, which leads to the
                // long-term-support release.
                featureRelease.reset();
            }
            // Comes before the fallback because a stop can also make the lookup fail; without this
            // check a cancelled step would announce a fallback and go on to the installer.
            if (stop.stop_requested()) {
                out.send(Event::canceled());
                out.finish();
                return;
            }
            auto versions = temurinPackageVersions(featureRelease);
            if (versions.empty()) {
                out.send(Event::output(
                    "Couldn't check the newest Java release, so this app is installing "
                    "Java " +
                    std::to_string(javaLTSVersion) +
                    ", the current long-term support (LTS) version."));
                versions = {javaLTSVersion};
            }
            // Read before the list is moved into install() below. front() needs an entry, which
            // the fallback above guarantees.
            const int shownVersion = versions.front();
            PKGInstaller installer;
            installer.process = runner.process;
            installer.http = runner.http;
            installer.fs = runner.fs;
            installer.adoptium = AdoptiumAPI{runner.http};
            installer.slowResponseAfter = Seconds(8);
            installer.isAdministrator = runner.isAdministrator;
            installer.architecture = runner.architecture;
            installer.clock = runner.clock;
            runner.relayTemurinPackage(installer.install(std::move(versions), reason), shownVersion,
                                       out, std::move(stop));
        });
}

// Turns the installer's events into sentences and its outcome into a code: 1 after an error, 0
// after completion. No "java_path" is passed on at the end, since this remedy has a single route.
void Runner::relayTemurinPackage(PKGInstaller::Stream inner, int shownVersion,
                                 const Continuation& continuation, std::stop_token stop) const {
    using Installer = PKGInstaller::Event;
    const StopReading stopReading(inner, stop);
    std::int32_t lastExitCode = -1;
    bool canceled = false;
    const auto line = [&](std::string text) {
        if (!continuation.send(Event::output(std::move(text))))
            inner.cancel(); // the reader has gone: the install stops
    };
    while (auto event = inner.next()) {
        if (event->as<Installer::Fetching>()) {
            line("Looking up Temurin " + std::to_string(shownVersion) + " on Adoptium…");
        } else if (event->as<Installer::SlowResponse>()) {
            line("Adoptium is answering slowly. Still trying…");
        } else if (const auto* fell = event->as<Installer::FellBack>()) {
            // With 26 wanted and 25 being installed, both numbers are named; the long-term-support
            // note is added only when the release being installed is that one.
            line("Adoptium has no installer for Java " + std::to_string(fell->wanted) +
                 " yet, so this app is installing Java " + std::to_string(fell->installing) +
                 (fell->installing == javaLTSVersion
                      ? " (the current long-term support version) instead."
                      : " instead."));
        } else if (const auto* download = event->as<Installer::Downloading>()) {
            line(downloadProgressLine(download->bytesReceived, download->totalBytes));
        } else if (event->as<Installer::Verifying>()) {
            line("Checking that the download is genuine…");
        } else if (event->as<Installer::Installing>()) {
            line("Installing Java. macOS will ask for your Mac password…");
        } else if (const auto* error = event->as<Installer::Error>()) {
            line("Error: " + error->text);
            lastExitCode = 1;
        } else if (event->as<Installer::Completed>()) {
            line("Installer completed.");
            lastExitCode = 0;
        } else {
            // The catch-all for cancellation: a new kind of installer event needs its own branch
            // above, or it ends the remedy as `canceled`.
            canceled = true;
            break;
        }
    }
    finishJavaInstall(*this, continuation, canceled || stop.stop_requested(), lastExitCode);
}

// JAVA_HOME being set already counts as success, so the "Done" line follows in that case too.
void Runner::setJavaHome(const Continuation& continuation) const {
    if (!writeJavaHomeToZprofile(continuation))
        return complete(continuation, 1);
    continuation.send(Event::output("Done. Other tools can now find Java."));
    complete(continuation, 0);
}

// Sends one line about the outcome and leaves the stream open, because both callers still have
// events to send. False means that an exception was caught.
bool Runner::writeJavaHomeToZprofile(const Continuation& continuation) const {
    try {
        const ZprofileWriter writer{FileAppendWriter{fs->homeDirectory() / ".zprofile", fs}};
        const auto preview = writer.previewJavaHome(false);
        // Returns before apply(), so running the remedy again neither edits the file nor makes a
        // backup.
        if (preview.alreadySet) {
            continuation.send(
                Event::output("Other tools can already find Java (JAVA_HOME is set in "
                              "~/.zprofile)."));
            return true;
        }
        // The backup is made only when none exists, never replaced, and is as private as the
        // file it copies.
        writer.writer.apply(preview);
        // Sent only after apply() has returned; if it throws, the reader gets the failure line
        // instead.
        continuation.send(Event::output("Set JAVA_HOME in ~/.zprofile, so other tools can find "
                                        "Java (backup copy at " +
                                        preview.backupPath.string() + ")."));
        return true;
    } catch (const std::exception& error) {
        continuation.send(Event::output(std::string("Couldn't set JAVA_HOME: ") + error.what()));
        return false;
    }
}

} // namespace qrvn
