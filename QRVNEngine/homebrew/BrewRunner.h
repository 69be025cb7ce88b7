#pragma once
// The Homebrew runner: the value through which the remedies drive Homebrew's `brew`. It asks
// three quick questions (is a name installed, what does Homebrew know about a name, is a
// Temurin JDK from a cask present) and runs two installs, a cask and a formula, each reporting
// as a stream of events that ends with exactly one `completed` or `canceled` (the Java package
// fallback of a cask install sends that end itself).
//
// An install is a detached task holding copies of what it touches (the runner, the stream's
// continuation, its `CancellableProcess`). A reader who walks away marks the step cancelled,
// stops the program that runs and asks the task to stop; every `brew` the install starts later
// is stopped at once. Every pause goes through the runner's `clock`.
//
// What `brew` prints is outside data: each command keeps at most `commandOutputLimit` bytes of
// it (the lines are still passed on as they come), and the JSON of `brew info` is read from at
// most `infoOutputLimit` bytes.

#include "probing/Architecture.h"
#include "services/CancellableProcess.h"
#include "services/DefaultAddresses.h"
#include "services/FileSystemOperating.h"
#include "services/HTTPFetching.h"
#include "services/PrivilegedExecutor.h"
#include "services/ProcessRunning.h"
#include "support/Clock.h"
#include "support/EventStream.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qrvn {

// The Adoptium client is only carried here, for the Java remedy's look-up; it is never called.
struct AdoptiumAPI;

// The outcome of one `brew` run.
struct BrewCommandResult {
    std::int32_t exitStatus = 0;  // -1 when `brew` could not be started
    std::string lowercasedOutput; // every line lower-cased, each followed by "\n"
    std::string output;           // every line as printed, each followed by "\n"
    bool operator==(const BrewCommandResult&) const = default;
};

std::ostream& operator<<(std::ostream& os, const BrewCommandResult& result);

struct BrewRunner {
    // The waits of the recoveries, in seconds; finite and not negative.
    struct Timing {
        double transientRetry = 2.0;  // before the one retry of an unclassified cask failure
        double downloadRetry = 15.0;  // the same after a failed portable-Ruby download
        double lockPoll = 3.0;        // between looks at a lock another `brew` holds
        double lockWaitLimit = 300.0; // longest wait for such a lock
        bool operator==(const Timing&) const = default;

        // A value as a pause: one that is negative or not a number counts as 0, and none is
        // longer than a day.
        static std::chrono::nanoseconds pause(double seconds);
    };

    struct Event {
        struct Output { // a line of `brew`'s output, or a note; "" is a blank line
            std::string line;
            bool operator==(const Output&) const = default;
        };
        struct Completed { // 0 is success; -1 when `brew` or the password session could not start
            std::int32_t exitCode = 0;
            bool operator==(const Completed&) const = default;
        };
        struct Canceled { // the step was cancelled, or the Mac password was refused or not given
            bool operator==(const Canceled&) const = default;
        };

        std::variant<Output, Completed, Canceled> value;

        static Event output(std::string line) { return {Output{std::move(line)}}; }
        static Event completed(std::int32_t exitCode) { return {Completed{exitCode}}; }
        static Event canceled() { return {Canceled{}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool isTerminal() const { return as<Completed>() || as<Canceled>(); }
        bool operator==(const Event&) const = default;
    };

    using Stream = EventStream<Event>;
    using Continuation = Stream::Continuation;

    // What a cask install may do when the plain install does not succeed; each part absent
    // when that recovery is not wanted.
    struct CaskRecoveryPolicy {
        // A cask Homebrew reports as installed while its app is gone: reinstall it.
        struct StaleCaskroomRecovery {
            std::function<bool()> artifactMissing;
            // Finishes "… is already installed, but …".
            std::string missingArtifactDescription;
        };
        // Java from Adoptium's installer package when Homebrew cannot run the cask's installer
        // without a terminal.
        struct PKGFallback {
            struct Asset {
                std::string downloadURL;
                std::string checksum; // SHA-256, lower-case hexadecimal
                bool operator==(const Asset&) const = default;
            };
            std::string cacheFilePrefix;
            // (version, architecture) → the line shown before the look-up.
            std::function<std::string(const std::string&, const std::string&)> lookupMessage;
            std::string timeoutMessage;
            // cask token → Java version text.
            std::function<std::string(const std::string&)> versionFromCaskName;
            // (version, architecture) → the package; throws as its look-up fails; a stop
            // request cancels it.
            std::function<Asset(const std::string&, const std::string&, std::stop_token)>
                resolveAsset;
        };
        // Other casks tried in order when the requested one cannot be installed.
        struct VersionFallback {
            std::vector<std::string> alternateCasks;
            // (requested token, alternate token) → the note shown before the alternate.
            std::function<std::string(const std::string&, const std::string&)> message;
        };

        std::optional<StaleCaskroomRecovery> staleCaskroom;
        std::optional<PKGFallback> pkgFallback;
        std::optional<VersionFallback> versionFallback;

        // All three parts absent.
        static const CaskRecoveryPolicy& none();
    };

    // What Homebrew knows about a name.
    struct PackageLookup {
        enum class Kind { found, notFound, undetermined };
        Kind kind = Kind::undetermined;
        bool usesInstallerPackage = false;     // found: a cask installs through a package
        std::optional<std::string> suggestion; // notFound: Homebrew's "Did you mean" text

        static PackageLookup found(bool usesInstallerPackage) {
            return {Kind::found, usesInstallerPackage, std::nullopt};
        }
        static PackageLookup notFound(std::optional<std::string> suggestion = std::nullopt) {
            return {Kind::notFound, false, std::move(suggestion)};
        }
        static PackageLookup undetermined() { return {Kind::undetermined, false, std::nullopt}; }
        bool operator==(const PackageLookup&) const = default;
    };

    // The action the lock wait runs again once the lock looks free.
    using Rerun = std::function<BrewCommandResult()>;

    // Outside-data bounds (recorded in docs/ARCHITECTURE.md).
    static constexpr std::size_t commandOutputLimit = std::size_t{1} << 20; // per `brew` run
    static constexpr std::size_t infoOutputLimit = std::size_t{8} << 20;    // `brew info` JSON
    static constexpr std::size_t infoErrorTextLimit = 64 * 1024; // its error lines, together
    // A query's `brew` is stopped after this long and counts as failed; `lsof` after its own.
    static constexpr double queryTimeLimit = 120;
    static constexpr double lockHolderTimeLimit = 10;

    // The Java package fallback's errors: domain, then the codes for a download that answered
    // with a status outside 200–299 and for a digest that differs from the checksum.
    static constexpr const char* packageErrorDomain = "BrewRunner.PKG";
    static constexpr int packageDownloadFailedCode = 2;
    static constexpr int packageChecksumMismatchCode = 5;
    static constexpr double packageDownloadTimeout = 20; // seconds without progress

    std::filesystem::path brewPath;
    std::shared_ptr<ProcessRunning> process;
    std::shared_ptr<HTTPFetching> http;
    std::shared_ptr<FileSystemOperating> fs;
    PrivilegedExecutor executor; // prepares the password session of a cask install
    std::shared_ptr<const AdoptiumAPI> adoptium;
    Timing timing;
    bool isAdministrator = true;
    // Every pause (retry, lock poll, lock limit) goes through this clock.
    std::shared_ptr<Clock> clock = Clock::system();
    // For the Java package fallback: this Mac's processor (the package looked up, downloaded
    // and named is for it), the Developer ID team whose installer signature the package must
    // carry, and the folder in the user's caches folder that keeps it (empty: the
    // `cacheDirName` of the edition in force).
    Architecture architecture = Architecture::appleSilicon;
    std::string vendorTeamIdentifier = DefaultAddresses::shared().adoptiumTeamIdentifier;
    std::string cacheDirName;

    // --- Queries. None throws; a stop request ends the `brew` run, which then counts as failed.

    // Whether a formula or a cask of that name is installed.
    bool installedVersions(const std::string& name, std::stop_token stop = {}) const;
    // What `brew info --json=v2 -- <name>` says about the name.
    PackageLookup lookUpPackage(const std::string& name, std::stop_token stop = {}) const;
    // Whether a cask of the `brew info` JSON installs through an installer package.
    static bool casksUseInstallerPackage(std::string_view json);
    // Whether the JDK the Temurin cask installs is present.
    bool hasTemurinJDK(const std::string& token) const;

    // --- Cask install.

    // Installs the cask, with a password session whose dialog shows `prompt`, and the
    // recoveries `recovery` allows. Starts at once; unbounded: no event is dropped.
    Stream installCask(const std::string& token, const std::string& prompt,
                       const CaskRecoveryPolicy& recovery) const;
    // Lower-cased output holds "not upgrading" and "already installed".
    static bool saysAlreadyInstalled(std::string_view lower);
    // Lower-cased output holds "a terminal is required" and "a password is required".
    static bool needsTerminalPassword(std::string_view lower);

    // --- Formula install.

    // `brew install [--] <name>` with the application's environment, `extraEnvironment` laid
    // over it and HOMEBREW_NO_AUTO_UPDATE=1 forced; "--" when `separator` is set. Starts at once;
    // unbounded.
    Stream installFormula(const std::string& name, const Environment& extraEnvironment,
                          bool separator) const;
    // Runs `brew` once with these arguments and this whole environment, attached to `step`,
    // sending each line as `output`.
    BrewCommandResult runFormulaCommand(const std::vector<std::string>& arguments,
                                        const Environment& environment, CancellableProcess& step,
                                        const Continuation& events) const;
    // The lock wait's rerun of a formula install: the same command again.
    BrewCommandResult formulaRerun(const std::vector<std::string>& arguments,
                                   const Environment& environment, CancellableProcess& step,
                                   const Continuation& events) const;

    // --- Shared by the installs: one cask command, the lock wait, the termination handler.

    // `brew <verb> --cask [--force] <token>` with the application's environment and
    // `extraEnvironment` laid over it, attached to `step`, sending each line as `output`.
    BrewCommandResult runCaskCommand(const std::string& verb, const std::string& token,
                                     const Environment& extraEnvironment, bool force,
                                     CancellableProcess& step, const Continuation& events) const;
    // The lock wait's rerun of a cask install: "install" for the token again, never "--force".
    BrewCommandResult rerunCaskInstall(const std::string& token,
                                       const Environment& extraEnvironment,
                                       CancellableProcess& step, const Continuation& events) const;
    // When `previous` failed because another `brew` holds a lock: says so, watches the lock
    // file every `timing.lockPoll` seconds, runs `rerun` when it looks free, and gives up
    // `timing.lockWaitLimit` seconds after it began. Returns the newest result; `previous`
    // unchanged when there was no lock. Sends only `output` events. A cancelled step, or a
    // stop request, ends the wait at its next look.
    BrewCommandResult waitForBrewLock(const BrewCommandResult& previous, CancellableProcess& step,
                                      const Continuation& events, const Rerun& rerun,
                                      std::stop_token stop = {}) const;
    // The termination handler of the install streams: marks the step cancelled and stops its
    // program (outside the step's lock), then asks the task to stop.
    static std::function<void()> cancelOnTermination(std::shared_ptr<CancellableProcess> step,
                                                     std::stop_source task);

    // --- Java package fallback (of a cask install whose policy has `pkgFallback`).

    // Looks the package up through the policy, downloads it into the caches folder, checks it
    // and runs the macOS installer; sends its own events and always ends and finishes the
    // stream.
    void runPackageFallback(const CaskRecoveryPolicy::PKGFallback& policy,
                            const std::string& version, const std::string& prompt,
                            CancellableProcess& step, const Continuation& events,
                            std::stop_token stop = {}) const;
    // Downloads the package into the caches folder as "<prefix>-<version>-<architecture>.pkg",
    // replacing one of that name; sends its lines (GET, progress, "Saved to") to `lineSink`.
    // Throws the download's errors, and "BrewRunner.PKG" 2 for a status outside 200–299.
    std::filesystem::path
    downloadFallbackPackage(const std::string& downloadURL, const std::string& prefix,
                            const std::string& version, const std::string& architecture,
                            const std::function<void(const std::string&)>& lineSink,
                            std::stop_token stop = {}) const;
};

// The lock file to watch after a failed `brew` run: "<prefix>/var/homebrew/locks/<name>" for
// the lock its output names, or "vendor-install-ruby" there when it mentions "vendor-install
// ruby"; the prefix is the folder two levels above `brewPath`.
std::optional<std::string> brewLockFilePath(const BrewCommandResult& result,
                                            const std::filesystem::path& brewPath);

// Whether a shell start-up file's text loads Homebrew's environment: a non-comment line calling
// "<brewPath> shellenv", or, with `acceptsBareBrew`, the bare "brew shellenv".
bool hasBrewShellenvLine(std::string_view text, std::string_view brewPath, bool acceptsBareBrew);

std::ostream& operator<<(std::ostream& os, const BrewRunner::Event& event);
std::ostream& operator<<(std::ostream& os, const BrewRunner::PackageLookup& lookup);

} // namespace qrvn
