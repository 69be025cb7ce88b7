/*
 * Installs an app from a direct download on a detached thread and reports its stages as events on
 * a stream. install starts one InstallRun, whose flow goes from the address through download,
 * unpacking and signature check to placement; DownloadedAppSteps does the work after the download.
 * Each stage records its own failure in failureSoFar_ before it starts, so that run can report an
 * error nothing else caught. Stop requests are checked between the stages until placement begins.
 * The remaining functions turn failures into sentences and find them again in a text.
 */
#include "downloads/DirectDownloadInstaller.h"

#include "downloads/DownloadedAppSteps.h"
#include "downloads/FeedResolution.h"
#include "downloads/ProgressThrottle.h"
#include "support/TemporaryFiles.h"

#include <thread>

namespace qrvn {

namespace {

using Installer = DirectDownloadInstaller;
using Event = Installer::Event;
using Failure = Installer::Failure;
namespace fs = std::filesystem;

// Names the file both when download stores it and when the clean-up removes it, so the two can't
// drift apart. A slug of "app" gives "app.dmg" for a disk image and "app.zip" otherwise.
std::string downloadName(const DownloadableApp& app) {
    return app.slug + (app.fileKind == DownloadableApp::FileKind::dmg ? ".dmg" : ".zip");
}

// One install, run on its own thread: every path ends by sending exactly one ending event,
// tidying the work folder and finishing the stream.
class InstallRun {
public:
    InstallRun(const Installer& installer, DownloadableApp app, Installer::Continuation out,
               std::stop_token stop)
        : installer_(installer), app_(std::move(app)), out_(std::move(out)),
          stop_(std::move(stop)) {
        // The steps get the installer's own services and work folder, so they work beside the file
        // that download leaves there.
        steps_.process = installer_.process;
        steps_.fs = installer_.fs;
        steps_.defaultApps = installer_.defaultApps;
        steps_.workFolder = installer_.workFolder;
        steps_.notarizationRetryDelay = installer_.notarizationRetryDelay;
        steps_.clock = installer_.clock;
    }

    void run() {
        // Asked before anything can create the folder, because the answer decides at the end
        // whether the whole folder goes or only this run's own items.
        workFolderExisted_ = exists(installer_.workFolder);
        if (workFolderExisted_)
            removeOwnItems(); // left behind by an install that was killed
        // Nothing thrown may end the task without its ending event (nor end the program).
        try {
            flow();
        } catch (...) {
            // Once the app is in place, an error must not be reported as a failed install, so the
            // run ends as completed with its actionsFailed flag set. If an ending event has
            // already gone out, the error is dropped, which keeps the ending single.
            if (!ended_ && placed_)
                send(Event::completed(true));
            else if (!ended_)
                send(Installer::isCancellation(std::current_exception(), stop_)
                         ? Event::canceled()
                         : Event::failed(failureSoFar_));
        }
        removeOwnItems();
        // A fresh folder goes whole, unless a volume is still attached at its mount point.
        if (!workFolderExisted_ && !exists(steps_.mountPoint()))
            removeIgnoringFailure(installer_.workFolder);
        // Comes after the clean-up: the ending event may reach the reader earlier, but the end of
        // the stream tells that the tidying has been tried.
        out_.finish();
    }

private:
    bool exists(const fs::path& path) const {
        try {
            return installer_.fs->fileExists(path.string());
        } catch (...) {
            // A look-up that fails counts as "not there", so an unreadable folder doesn't end the
            // run.
            return false;
        }
    }

    void removeIgnoringFailure(const fs::path& path) const {
        // Swallows errors because run calls the clean-up outside its try block, where an escaping
        // exception would end the program.
        try {
            if (exists(path))
                installer_.fs->removeItem(path);
        } catch (...) {
        }
    }

    // What the install puts in the work folder: the download, the unpacked folder and the
    // mount point (never walked into while a volume is attached there).
    void removeOwnItems() const {
        removeIgnoringFailure(installer_.workFolder / downloadName(app_));
        steps_.removeStepFolders();
    }

    void send(Event event) {
        // Every event of the run passes through here, so ended_ can't miss an ending. It is set
        // before the event is sent: should sending throw, the handler in run won't send a second
        // one.
        ended_ = ended_ || event.as<Event::Completed>() || event.as<Event::Failed>() ||
                 event.as<Event::Canceled>();
        out_.send(std::move(event));
    }

    void flow() {
        // 1. An app already in an Applications folder is left as it is.
        const std::vector<fs::path> folders{"/Applications",
                                            installer_.fs->homeDirectory() / "Applications"};
        for (const auto& folder : folders) {
            const auto path = folder / app_.bundleName;
            // The system-wide folder is looked at before the one in the home folder, and the first
            // match ends the run. The false in completed says that no follow-up action failed, as
            // none is tried here.
            if (exists(path)) {
                send(Event::alreadyInstalled(path.string()));
                send(Event::completed(false));
                return;
            }
        }

        // 2, 3. The address: the one for this macOS when there is one, through the feed.
        std::string url = app_.downloadURL;
        // An entry for the running major version replaces the general address, and a feed, if the
        // app has one, is then read from the replacement. Without an entry the general address
        // stays.
        if (const auto entry = app_.downloadURLByMacOSMajor.find(installer_.macOSMajor);
            entry != app_.downloadURLByMacOSMajor.end())
            url = entry->second;
        if (app_.feed) {
            failureSoFar_ = Failure::feedFailed;
            std::optional<std::string> resolved;
            try {
                resolved = resolveFeedDownload(*installer_.http, url, *app_.feed, app_.fileKind,
                                               installer_.macOSMajor, installer_.macOSMinor, stop_);
            } catch (...) {
                send(Installer::isCancellation(std::current_exception(), stop_)
                         ? Event::canceled()
                         : Event::failed(Failure::feedFailed));
                return;
            }
            // The feed was read but yielded no address, which the user sees as the same failure as
            // a feed that couldn't be read.
            if (!resolved) {
                send(Event::failed(Failure::feedFailed));
                return;
            }
            url = *resolved;
        }
        if (stop_.stop_requested()) {
            send(Event::canceled());
            return;
        }

        // 4, 5. The download, once more after a pause when the app allows it.
        failureSoFar_ = Failure::downloadFailed;
        // Gives a path, or nothing once the ending event has been sent. In the second case flow
        // must leave without sending anything more.
        const auto file = downloadWithRetry(url);
        if (!file)
            return;
        // 6.
        if (stop_.stop_requested()) {
            send(Event::canceled());
            return;
        }

        // 7. Unpacking.
        failureSoFar_ = Failure::unpackFailed;
        // Only the disk image step takes the stop token. A stop during the unpacking of an archive
        // is noticed by the check that follows the outcome.
        const auto outcome = app_.fileKind == DownloadableApp::FileKind::dmg
                                 ? steps_.unpackDiskImage(*file, app_, stop_)
                                 : steps_.unpackZipArchive(*file, app_);
        if (outcome == UnpackOutcome::canceled) {
            send(Event::canceled());
            return;
        }
        if (outcome != UnpackOutcome::success) {
            // An outcome that maps to no failure of its own is reported as unpackFailed.
            send(Event::failed(failureOf(outcome).value_or(Failure::unpackFailed)));
            return;
        }
        if (stop_.stop_requested()) {
            send(Event::canceled());
            return;
        }
        send(Event::checking());

        // 8. Signature, team and notarisation.
        failureSoFar_ = Failure::signatureInvalid;
        const auto bundle = steps_.bundleCopy(app_);
        // Looks at the same bundle path that placeApp receives below, and has to come before it,
        // so that an app failing the check is never placed.
        if (const auto failure = steps_.verifySignature(bundle, app_, stop_)) {
            send(Event::failed(*failure));
            return;
        }
        // The last stop check in flow. placeApp gets no token, so a stop that comes later doesn't
        // interrupt the placement.
        if (stop_.stop_requested()) {
            send(Event::canceled());
            return;
        }

        // 9. Placement and the follow-up actions.
        failureSoFar_ = Failure::noInstallFolder;
        const DownloadedAppSteps::PlacementReport report{
            .installing = [this](const std::string& folder) { send(Event::installing(folder)); },
            .installed =
                [this](const std::string& path) {
                    // Set before the event is sent, so that an error from here on, in sending or
                    // in a follow-up action, makes run report an installed app and not a failed
                    // install.
                    placed_ = true;
                    send(Event::installed(path));
                },
            .actionFailed = [this](Failure failure) { send(Event::actionFailed(failure)); },
        };
        const auto placed = steps_.placeApp(bundle, app_, report);
        // Failed follow-up actions don't turn the install into a failure; they only set the flag
        // that completed carries.
        send(placed.installed ? Event::completed(placed.actionsFailed)
                              : Event::failed(Failure::noInstallFolder));
    }

    // The downloaded file, or nothing after sending the ending event.
    std::optional<fs::path> downloadWithRetry(const std::string& url) {
        const DownloadProgress progress = [this](std::int64_t received,
                                                 std::optional<std::int64_t> total) {
            send(Event::downloading(received, total));
        };
        std::exception_ptr error;
        try {
            return installer_.download(url, app_, progress, stop_);
        } catch (...) {
            // Kept so that the choice between canceling, giving up and trying again is made
            // outside the handler, with the pause and second try not nested in it.
            error = std::current_exception();
        }
        if (Installer::isCancellation(error, stop_)) {
            send(Event::canceled());
            return std::nullopt;
        }
        if (!app_.retriesDroppedDownload) {
            send(Event::failed(Failure::downloadFailed));
            return std::nullopt;
        }
        // The pause before the second try uses the same delay as the notarisation retries. A false
        // from sleepFor is taken as a stop, and the token is asked again in case the stop came
        // just as the pause ended.
        if (!installer_.clock->sleepFor(installer_.notarizationRetryDelay, stop_) ||
            stop_.stop_requested()) {
            send(Event::canceled());
            return std::nullopt;
        }
        try {
            // The second and last try, whose errors end the run. It reports through the same
            // callback, so the reader may see the byte count start again from a lower value.
            return installer_.download(url, app_, progress, stop_);
        } catch (...) {
            send(Installer::isCancellation(std::current_exception(), stop_)
                     ? Event::canceled()
                     : Event::failed(Failure::downloadFailed));
            return std::nullopt;
        }
    }

    // Refers to the copy held by the thread's lambda in install, which lives until run has
    // returned.
    const Installer& installer_;
    DownloadableApp app_;
    Installer::Continuation out_;
    std::stop_token stop_;
    DownloadedAppSteps steps_;
    bool workFolderExisted_ = false;
    bool ended_ = false;
    bool placed_ = false;
    // The failure of the stage under way, for an error that nothing else handles.
    Failure failureSoFar_ = Failure::downloadFailed;
};

} // namespace

// The order in which matching tries the failures. A new enum case must be added here, with the
// array size raised in step, or matching will never find it.
const std::array<DirectDownloadFailure, 10>& DirectDownloadInstaller::allFailures() {
    static const std::array<Failure, 10> all{
        Failure::feedFailed,       Failure::downloadFailed,   Failure::unpackFailed,
        Failure::signatureInvalid, Failure::teamMismatch,     Failure::notNotarized,
        Failure::noInstallFolder,  Failure::defaultAppFailed, Failure::commandLinkFailed,
        Failure::licencePrompt,
    };
    return all;
}

// These sentences are also what matching searches for, so no sentence may contain another one. The
// three safety-check cases share their opening and differ only in the part in brackets.
std::string DirectDownloadInstaller::message(Failure failure, const std::string& appName) {
    const std::string safetyCheck =
        "The " + appName + " download didn't pass its safety check, so it wasn't installed. ";
    switch (failure) {
    case Failure::feedFailed:
        return "The latest " + appName +
               " download couldn't be found. Check that you're online, then try again.";
    case Failure::downloadFailed:
        return "The " + appName +
               " download didn't work. Check that you're online, then try again.";
    case Failure::unpackFailed:
        return "The " + appName +
               " download couldn't be opened, so nothing was installed. Try again.";
    case Failure::signatureInvalid:
        return safetyCheck + "(The signature isn't valid.)";
    case Failure::teamMismatch:
        return safetyCheck + "(It was signed by someone else.)";
    case Failure::notNotarized:
        return safetyCheck + "(Apple hasn't checked it.)";
    case Failure::noInstallFolder:
        return appName + " couldn't be put in your Applications folder, so it wasn't installed.";
    case Failure::defaultAppFailed:
        return appName +
               " is installed, but it couldn't be made the app that opens your Markdown files.";
    case Failure::commandLinkFailed:
        return appName + " is installed, but its terminal command couldn't be added.";
    case Failure::licencePrompt:
        return "The " + appName +
               " download asks you to accept a licence before it opens, so it was not installed.";
    }
    // Reached only with a value outside the enum, since the switch has a case for all ten
    // failures.
    return {};
}

std::optional<DirectDownloadFailure> DirectDownloadInstaller::matching(const std::string& text,
                                                                       const std::string& appName) {
    // The sentence may stand anywhere in a longer text. The app name is part of it, so it must be
    // the name the message was made with.
    for (const auto failure : allFailures())
        if (text.find(message(failure, appName)) != std::string::npos)
            return failure;
    return std::nullopt;
}

bool DirectDownloadInstaller::isCancellation(std::exception_ptr error, std::stop_token stop) {
    if (error) {
        // An exception_ptr gives access to its error only by being thrown again. Errors of other
        // types are swallowed here and left to the token below.
        try {
            std::rethrow_exception(error);
        } catch (const CancellationError&) {
            return true;
        } catch (const URLError& urlError) {
            if (urlError.urlCode() == URLError::Code::cancelled)
                return true;
        } catch (...) {
        }
    }
    // A requested stop makes any error count as a cancellation, whatever its type. With a null
    // error the token alone decides.
    return stop.stop_requested();
}

// Only makes up a path, with a new UUID on each call so that two installs don't share a folder.
// download creates the folder itself when it is missing.
fs::path DirectDownloadInstaller::freshWorkFolder() {
    return privateTemporaryDirectory() / ("qrvn-download-" + makeUUIDString());
}

fs::path DirectDownloadInstaller::download(const std::string& url, const DownloadableApp& app,
                                           const DownloadProgress& progress,
                                           std::stop_token stop) const {
    // A folder made here is closed to others.
    if (!fs->fileExists(workFolder.string())) {
        fs->createDirectory(workFolder, true);
        // Mode 0700 is applied only to a folder made here; one that already exists keeps the mode
        // it has.
        fs->setAttributes(FileAttributeChanges{0700}, workFolder.string());
    }

    URLRequest request;
    request.url = url;
    request.timeoutInterval = downloadIdleSeconds;
    // Applies to whichever address flow settled on, be it the app's own or one read from a feed.
    request.httpsOnly = true;

    ProgressThrottle throttle;
    // The gate stands between the transfer and the callback and can hold readings back; one still
    // held at the end is sent after the move below.
    const auto downloaded =
        http->download(request, maximumDownloadBytes, throttle.gate(progress), std::move(stop));
    const auto& temporary = downloaded.first;
    const auto& response = downloaded.second;
    // Shared by the two failure paths below. Its own errors are swallowed so that the caller gets
    // the error that matters, the bad status or the failed move.
    const auto removeTemporary = [&] {
        try {
            fs->removeItem(temporary);
        } catch (...) {
        }
    };
    // The status is judged after the body has been stored, so a refused answer has left a file
    // that must go. 200 and 299 pass, 300 doesn't.
    if (response.statusCode < 200 || response.statusCode > 299) {
        removeTemporary();
        throw URLError(URLError::Code::badServerResponse);
    }
    const auto destination = workFolder / downloadName(app);
    try {
        fs->moveItem(temporary, destination);
    } catch (...) {
        removeTemporary();
        throw;
    }
    // The last reading, so that the final size shows once.
    if (const auto last = throttle.takeUnreportedProgress(); last && progress)
        progress(last->received, last->total);
    return destination;
}

EventStream<DirectDownloadInstaller::Event>
DirectDownloadInstaller::install(const DownloadableApp& app, std::stop_token stop) const {
    auto made = EventStream<Event>::make();
    auto& stream = made.first;
    auto continuation = made.second;
    // One stop source gathers both reasons to stop: the reader going away and the caller's own
    // token.
    std::stop_source task;
    // Installed before the task starts: a reader that has already gone stops it at once.
    continuation.setOnTermination([task]() mutable { task.request_stop(); });
    // The thread is detached and may outlive this object and the caller's arguments, so it holds
    // its own copies of the installer and the app.
    std::thread([installer = *this, app, continuation, task, caller = std::move(stop)] {
        // A stop_callback runs at once when the stop was already requested, so a caller who
        // stopped early is not missed. It stays registered until run returns.
        const std::stop_callback forward(caller, [task]() mutable { task.request_stop(); });
        InstallRun(installer, app, continuation, task.get_token()).run();
    }).detach();
    return std::move(stream);
}

std::ostream& operator<<(std::ostream& os, const DirectDownloadInstaller::Event& event) {
    // The last branch stands for canceled, so a new kind of event needs a branch of its own or it
    // would print as that. An unknown total prints as nil: "downloading(512, nil)".
    std::visit(
        [&os](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Event::Downloading>) {
                os << "downloading(" << e.bytesReceived << ", ";
                if (e.totalBytes)
                    os << *e.totalBytes;
                else
                    os << "nil";
                os << ")";
            } else if constexpr (std::is_same_v<E, Event::Installing>) {
                os << "installing(\"" << e.folder << "\")";
            } else if constexpr (std::is_same_v<E, Event::Installed>) {
                os << "installed(\"" << e.path << "\")";
            } else if constexpr (std::is_same_v<E, Event::AlreadyInstalled>) {
                os << "alreadyInstalled(\"" << e.path << "\")";
            } else if constexpr (std::is_same_v<E, Event::ActionFailed>) {
                os << "actionFailed(" << e.failure << ")";
            } else if constexpr (std::is_same_v<E, Event::Completed>) {
                os << "completed(" << (e.actionsFailed ? "true" : "false") << ")";
            } else if constexpr (std::is_same_v<E, Event::Failed>) {
                os << "failed(" << e.failure << ")";
            } else if constexpr (std::is_same_v<E, Event::Checking>) {
                os << "checking";
            } else {
                os << "canceled";
            }
        },
        event.value);
    return os;
}

} // namespace qrvn
