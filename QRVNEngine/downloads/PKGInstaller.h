#pragma once
// Installs a Java development kit from a Temurin installer package, without Homebrew. Given the
// Java major versions the caller wants, most wanted first, it asks Adoptium for the first one
// that has a Mac installer package for this Mac's processor, downloads it into the edition's
// folder in the user's caches folder, checks its SHA-256 digest against the published checksum
// and its signature against the vendor's Developer ID team, runs the macOS installer on it with
// administrator rights and removes the package again. It reports through a stream of events
// that ends with exactly one `completed`, `canceled` or `error`.
//
// The run is a detached task holding copies of what it touches. A reader who walks away
// cancels the run's `CancellableProcess` (stopping the program that runs: the signature check
// or the installer) and asks the task to stop; a stopped run starts nothing new.

#include "downloads/AdoptiumAPI.h"
#include "downloads/ProgressThrottle.h"
#include "probing/Architecture.h"
#include "services/CancellableProcess.h"
#include "services/DefaultAddresses.h"
#include "services/FileSystemOperating.h"
#include "services/HTTPFetching.h"
#include "services/ProcessRunning.h"
#include "support/Clock.h"
#include "support/EventStream.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace qrvn {

struct PKGInstaller {
    struct Event {
        // The first wanted version has no package; another one is installed instead.
        struct FellBack {
            int wanted = 0;
            int installing = 0;
            bool operator==(const FellBack&) const = default;
        };
        struct Downloading {
            std::int64_t bytesReceived = 0;
            std::optional<std::int64_t> totalBytes; // absent when the server gives no length
            bool operator==(const Downloading&) const = default;
        };
        struct Error { // the run failed; the text is ready to show
            std::string text;
            bool operator==(const Error&) const = default;
        };
        struct Fetching { // the Adoptium look-up has started
            bool operator==(const Fetching&) const = default;
        };
        struct SlowResponse { // the look-up takes longer than `slowResponseAfter`
            bool operator==(const SlowResponse&) const = default;
        };
        struct Verifying { // the download is complete and being checked
            bool operator==(const Verifying&) const = default;
        };
        struct Installing { // the macOS installer is being started
            bool operator==(const Installing&) const = default;
        };
        struct Completed {
            bool operator==(const Completed&) const = default;
        };
        struct Canceled { // the run was cancelled, or the password was not given
            bool operator==(const Canceled&) const = default;
        };

        std::variant<FellBack, Downloading, Error, Fetching, SlowResponse, Verifying, Installing,
                     Completed, Canceled>
            value;

        static Event fellBack(int wanted, int installing) { return {FellBack{wanted, installing}}; }
        static Event downloading(std::int64_t received, std::optional<std::int64_t> total) {
            return {Downloading{received, total}};
        }
        static Event error(std::string text) { return {Error{std::move(text)}}; }
        static Event fetching() { return {Fetching{}}; }
        static Event slowResponse() { return {SlowResponse{}}; }
        static Event verifying() { return {Verifying{}}; }
        static Event installing() { return {Installing{}}; }
        static Event completed() { return {Completed{}}; }
        static Event canceled() { return {Canceled{}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool isTerminal() const { return as<Error>() || as<Completed>() || as<Canceled>(); }
        bool operator==(const Event&) const = default;
    };

    using Stream = EventStream<Event>;
    using ProgressThrottle = qrvn::ProgressThrottle;

    // None of the wanted versions has a package yet.
    class NoInstallerYet : public std::runtime_error {
    public:
        explicit NoInstallerYet(std::vector<int> versions);
        const std::vector<int>& versions() const noexcept { return versions_; }
        bool operator==(const NoInstallerYet& other) const { return versions_ == other.versions_; }

    private:
        std::vector<int> versions_;
    };

    static constexpr const char* errorDomain = "PKGInstaller";
    static constexpr int downloadFailedCode = 2;
    static constexpr int safetyCheckCode = 6;
    static constexpr double downloadTimeout = 20; // seconds without progress
    // A Temurin package is about 200 MB; a longer body is refused while it arrives.
    static constexpr std::int64_t maximumPackageBytes = std::int64_t{1} << 30;
    static constexpr const char* timedOutText =
        "Adoptium, where this app gets Java, didn't respond within 20 seconds. Try again in a "
        "moment.";

    std::shared_ptr<ProcessRunning> process;
    std::shared_ptr<HTTPFetching> http;
    std::shared_ptr<FileSystemOperating> fs;
    AdoptiumAPI adoptium;
    Seconds slowResponseAfter = Seconds(8);
    bool isAdministrator = true;
    // This Mac's processor: the package for it is looked up and installed.
    Architecture architecture = Architecture::appleSilicon;
    // The folder in the user's caches folder that holds the package while it is installed
    // (empty: the `cacheDirName` of the edition in force).
    std::string cacheDirName;
    // The Developer ID team whose installer signature the package must carry.
    std::string vendorTeamIdentifier = DefaultAddresses::shared().adoptiumTeamIdentifier;
    // The slow-response notice and the signature check's limit are timed on this clock.
    std::shared_ptr<Clock> clock = Clock::system();

    // Starts the run and returns at once; never fails. `reason` is the text of the password
    // dialog. Unbounded: no event is dropped.
    Stream install(std::vector<int> versions, std::string reason) const;

    // Adoptium's word for the processor: "aarch64" for Apple silicon (and an unknown one, since
    // the product runs on Apple silicon only), "x64" for Intel.
    static std::string architectureWord(Architecture architecture);
    // "temurin-<version>-<architecture word>.pkg".
    static std::string packageFileName(int version, const std::string& arch);

    struct Found {
        AdoptiumAPI::AssetMetadata asset;
        int version = 0;
    };
    // The first version in order that has a package. Only `NoInstallerAsset` moves on to the
    // next one; every other error ends the search. Throws NoInstallerYet when none has one.
    Found firstAvailableInstaller(const std::vector<int>& versions, const std::string& arch,
                                  std::stop_token stop = {}) const;
};

std::ostream& operator<<(std::ostream& os, const PKGInstaller::Event& event);

} // namespace qrvn
