#pragma once
// Installs one app straight from its maker, without Homebrew: skips an app that is already
// there, finds the download (through the app's update feed when it has one), downloads it into
// a work folder, unpacks the archive or disk image, checks the signature, the signing team and
// the notarisation, and moves the bundle into an Applications folder, then adds its command
// and default-app setting when the app asks for them. Progress and the result arrive as a
// stream of events that carries exactly one ending event (`completed`, `failed` or
// `canceled`).

#include "downloads/DirectDownloadFailure.h"
#include "probing/DownloadableApp.h"
#include "services/DefaultAppSetting.h"
#include "services/FileSystemOperating.h"
#include "services/HTTPFetching.h"
#include "services/ProcessRunning.h"
#include "support/CancellationError.h"
#include "support/Clock.h"
#include "support/EventStream.h"
#include "support/RawValue.h"

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>

namespace qrvn {

class DirectDownloadInstaller {
public:
    // What went wrong; the raw value is the reason code reported to telemetry.
    using Failure = DirectDownloadFailure;
    static const std::array<Failure, 10>& allFailures(); // in case order

    // The sentence the user reads, with the app's name in it.
    static std::string message(Failure failure, const std::string& appName);
    // The first failure, in case order, whose sentence for `appName` occurs in `text`.
    static std::optional<Failure> matching(const std::string& text, const std::string& appName);

    struct Event {
        struct Downloading {
            std::int64_t bytesReceived = 0;
            std::optional<std::int64_t> totalBytes; // absent when the server gives no length
            bool operator==(const Downloading&) const = default;
        };
        struct Installing { // the checks passed; the app is being moved into this folder
            std::string folder;
            bool operator==(const Installing&) const = default;
        };
        struct Installed {
            std::string path;
            bool operator==(const Installed&) const = default;
        };
        struct AlreadyInstalled { // nothing was done
            std::string path;
            bool operator==(const AlreadyInstalled&) const = default;
        };
        struct ActionFailed { // a follow-up after the move failed; the app stays installed
            Failure failure;
            bool operator==(const ActionFailed&) const = default;
        };
        struct Completed {
            bool actionsFailed = false;
            bool operator==(const Completed&) const = default;
        };
        struct Failed { // nothing was installed
            Failure failure;
            bool operator==(const Failed&) const = default;
        };
        struct Checking {
            bool operator==(const Checking&) const = default;
        };
        struct Canceled {
            bool operator==(const Canceled&) const = default;
        };

        std::variant<Downloading, Installing, Installed, AlreadyInstalled, ActionFailed, Completed,
                     Failed, Checking, Canceled>
            value;

        static Event downloading(std::int64_t received, std::optional<std::int64_t> total) {
            return {Downloading{received, total}};
        }
        static Event installing(std::string folder) { return {Installing{std::move(folder)}}; }
        static Event installed(std::string path) { return {Installed{std::move(path)}}; }
        static Event alreadyInstalled(std::string path) {
            return {AlreadyInstalled{std::move(path)}};
        }
        static Event actionFailed(Failure failure) { return {ActionFailed{failure}}; }
        static Event completed(bool actionsFailed) { return {Completed{actionsFailed}}; }
        static Event failed(Failure failure) { return {Failed{failure}}; }
        static Event checking() { return {Checking{}}; }
        static Event canceled() { return {Canceled{}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Event&) const = default;
    };
    using Continuation = EventStream<Event>::Continuation;

    std::shared_ptr<ProcessRunning> process;
    std::shared_ptr<HTTPFetching> http;
    std::shared_ptr<FileSystemOperating> fs;
    std::shared_ptr<DefaultAppSetting> defaultApps;
    // The install's work folder. One that exists before the install keeps everything but what
    // the install put there (the download, "unpacked", "mount"); one the install creates is
    // removed whole when the install ends.
    std::filesystem::path workFolder;
    int macOSMajor = 0;
    int macOSMinor = 0;
    // The wait before the second attempt of a notarisation check or of a dropped download.
    Seconds notarizationRetryDelay{3.0};
    // Every wait of the install goes through this clock.
    std::shared_ptr<Clock> clock = Clock::system();
    // The largest download, announced or received (a body without a length included): past
    // it the download fails as a transfer failure. The largest app offered weighs well under
    // 1 GiB.
    std::int64_t maximumDownloadBytes = 2LL << 30;

    // Starts the install on a task of its own. The reader's leaving cancels the task; so does a
    // stop request on `stop` (the caller's task), after which the reader still gets `canceled`.
    EventStream<Event> install(const DownloadableApp& app, std::stop_token stop = {}) const;

    // Downloads `url` into the work folder as "<slug>.zip" or "<slug>.dmg" (creating the folder
    // when missing) and answers the file's path. Progress goes through a throttle to `progress`,
    // with a final report of the full size. Only an https address is fetched, and only https
    // redirects followed. Throws a URLError (`unsupportedURL` for another scheme,
    // `badServerResponse` for a status outside 200 to 299, `dataLengthExceedsMaximum` past
    // `maximumDownloadBytes`, `timedOut` for a transfer too slow) or the PlatformError of the
    // folder or the move.
    std::filesystem::path download(const std::string& url, const DownloadableApp& app,
                                   const DownloadProgress& progress,
                                   std::stop_token stop = {}) const;

    // Whether an error stands for a cancellation: a CancellationError, a URLError `cancelled`,
    // or any other error once the task's stop was requested.
    static bool isCancellation(std::exception_ptr error, std::stop_token stop);

    // A fresh work folder "qrvn-download-<UUID>" in the private temporary folder (not created).
    static std::filesystem::path freshWorkFolder();

    // Without progress this long a download fails (besides the fetcher's minimum rate).
    static constexpr double downloadIdleSeconds = 20.0;
};

template <> struct RawValues<DirectDownloadFailure> {
    using F = DirectDownloadFailure;
    static constexpr std::array<std::pair<F, std::string_view>, 10> table{{
        {F::feedFailed, "feed_failed"},
        {F::downloadFailed, "download_failed"},
        {F::unpackFailed, "unpack_failed"},
        {F::signatureInvalid, "signature_invalid"},
        {F::teamMismatch, "team_mismatch"},
        {F::notNotarized, "not_notarized"},
        {F::noInstallFolder, "no_install_folder"},
        {F::defaultAppFailed, "default_app_failed"},
        {F::commandLinkFailed, "command_link_failed"},
        {F::licencePrompt, "licence_prompt"},
    }};
};

std::ostream& operator<<(std::ostream& os, const DirectDownloadInstaller::Event& event);

} // namespace qrvn
