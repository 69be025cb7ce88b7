/*
 * Runs one Java package install on a detached thread and reports it through an event stream.
 * PKGInstaller::install makes the stream, a cancellable process and a stop source, then starts a
 * Run, whose steps method looks up a package, downloads it, checks digest and signature and starts
 * the installer. An exception from a step is turned by failureEvent into the closing event. The
 * reader's side and the run share the process and the stop state: leaving the stream triggers
 * both, and the run looks at them between steps.
 */
#include "downloads/PKGInstaller.h"

#include "homebrew/PackageInstallHelpers.h"
#include "model/ProductConfig.h"
#include "support/DomainError.h"
#include "support/Text.h"

#include <mutex>
#include <thread>

namespace qrvn {

namespace {

using Event = PKGInstaller::Event;
using Continuation = PKGInstaller::Stream::Continuation;

// The run was asked to stop.
struct RunCanceled {};

DomainError safetyCheckFailed(const std::string& which) {
    return DomainError(PKGInstaller::errorDomain, PKGInstaller::safetyCheckCode,
                       "The Java download didn't pass its safety check, so it wasn't installed. "
                       "Try again. (" +
                           which + ")");
}

// {25} reads "Java 25" and {25, 24, 21} reads "Java 25 down to Java 21". Only the ends are named,
// so the wording fits a list ordered from newest to oldest.
std::string versionLabel(const std::vector<int>& versions) {
    if (versions.empty())
        return "no Java version";
    if (versions.size() == 1)
        return "Java " + std::to_string(versions.front());
    return "Java " + std::to_string(versions.front()) + " down to Java " +
           std::to_string(versions.back());
}

// For clean-up only: an exception here would replace the error being handled, or keep the stream
// from being finished.
void removeQuietly(FileSystemOperating& fs, const std::filesystem::path& path) {
    try {
        fs.removeItem(path);
    } catch (...) {
        // Nothing there, or it cannot go: either way nothing more can be done about it.
    }
}

// One run of `install`: a copy of the installer and what the run owns.
class Run {
public:
    // The run outlives the install call, so it takes everything by value; the shared pointers in
    // the installer's copy keep its services alive. The process and the stop state are also
    // reached from the reader's side.
    Run(PKGInstaller installer, std::vector<int> versions, std::string reason, Continuation out,
        std::shared_ptr<CancellableProcess> step, std::stop_token stop)
        : self_(std::move(installer)), versions_(std::move(versions)), reason_(std::move(reason)),
          out_(std::move(out)), step_(std::move(step)), stop_(std::move(stop)) {}

    void operator()() {
        Event last = Event::completed();
        try {
            last = steps();
        } catch (...) {
            last = failureEvent(std::current_exception());
        }
        out_.send(last);
        // The package goes before the stream ends, so a reader that saw the end finds it gone.
        if (package_)
            removeQuietly(*self_.fs, *package_);
        out_.finish();
    }

private:
    Event steps() {
        out_.send(Event::fetching());
        const std::string arch = PKGInstaller::architectureWord(self_.architecture);
        const auto found = lookUp(arch);
        // For {25, 21} with a package for 21 only, this sends fellBack(25, 21). The emptiness test
        // guards front(), which is undefined on an empty vector.
        if (!versions_.empty() && found.version != versions_.front())
            out_.send(Event::fellBack(versions_.front(), found.version));
        checkStop();

        // Set only once the file is in its final place. From here on operator() removes it however
        // the run ends; before that, download clears up its own file.
        package_ = download(found, arch);

        out_.send(Event::verifying());
        // The digest comes before the signature, and both before the installer, so no
        // administrator rights are asked for a package that failed a check. The hash is taken from
        // the file at the very path the installer is given.
        if (sha256HexOfFile(*self_.fs, *package_) != found.asset.checksum)
            throw safetyCheckFailed("checksum mismatch");
        checkStop();
        if (!hasVendorSignature())
            throw safetyCheckFailed("signature check");
        checkStop();

        out_.send(Event::installing());
        const auto outcome =
            self_.isAdministrator
                ? runInstallerWithAskpass(*self_.process, self_.fs, package_->string(), reason_,
                                          *step_)
                : runInstallerWithAdminPrompt(*self_.process, package_->string(), reason_, *step_);
        switch (outcome.kind) {
        case PrivilegedInstallOutcome::Kind::installed:
            return Event::completed();
        case PrivilegedInstallOutcome::Kind::canceled:
            return Event::canceled();
        case PrivilegedInstallOutcome::Kind::failed:
            break;
        }
        // Reached for a failed outcome, whose message becomes the closing event.
        return Event::error(outcome.message);
    }

    // Called between steps, since a stop request does not interrupt code that never looks at it.
    // Either sign is enough: the termination handler in install raises both, one after the other.
    void checkStop() const {
        if (stop_.stop_requested() || step_->isCanceled())
            throw RunCanceled{};
    }

    // The look-up, with the watcher that sends `slowResponse` when it takes long. The watcher
    // sends under the lock with which the look-up is marked done, so the notice never follows
    // the look-up's end.
    PKGInstaller::Found lookUp(const std::string& arch) {
        struct Watch {
            std::mutex lock;
            bool done = false;
        };
        auto watch = std::make_shared<Watch>();
        // The jthread is joined when lookUp is left, so the sleep has to end on markDone's stop
        // request; otherwise a quick look-up would wait out the whole slowResponseAfter.
        std::jthread watcher([watch, out = out_, clock = self_.clock,
                              after = self_.slowResponseAfter](std::stop_token stop) {
            if (!clock->sleepFor(after, stop))
                return;
            std::lock_guard guard(watch->lock);
            if (!watch->done)
                out.send(Event::slowResponse());
        });
        // Runs on success and on failure alike. The flag is set before the stop request: should
        // the sleep run out just then, the watcher finds done set and sends nothing.
        auto markDone = [&] {
            {
                std::lock_guard guard(watch->lock);
                watch->done = true;
            }
            watcher.request_stop();
        };
        try {
            auto found = self_.firstAvailableInstaller(versions_, arch, stop_);
            markDone();
            return found;
        } catch (...) {
            markDone();
            throw;
        }
    }

    std::filesystem::path download(const PKGInstaller::Found& found, const std::string& arch) {
        auto& fs = *self_.fs;
        const std::string folderName =
            self_.cacheDirName.empty() ? ProductConfig::current().cacheDirName : self_.cacheDirName;
        auto folder = fs.urlForDirectory(SearchPathDirectory::caches, SearchPathDomain::user,
                                         std::nullopt, true);
        if (!folderName.empty())
            folder /= folderName;
        fs.createDirectory(folder, true);
        const auto destination = folder / PKGInstaller::packageFileName(found.version, arch);
        // The name depends on version and processor only, so a package left by an earlier run has
        // this same path and is cleared before the move.
        removeQuietly(fs, destination);

        URLRequest request;
        request.url = found.asset.downloadURL;
        request.httpMethod = "GET";
        request.timeoutInterval = PKGInstaller::downloadTimeout;
        request.cachePolicy = URLRequest::CachePolicy::useProtocolCachePolicy;
        PKGInstaller::ProgressThrottle throttle;
        auto [file, response] = self_.http->download(
            request, PKGInstaller::maximumPackageBytes,
            throttle.gate([out = out_](std::int64_t received, std::optional<std::int64_t> total) {
                out.send(Event::downloading(received, total));
            }),
            stop_);
        // An HTTP error still arrives as a downloaded file holding the server's answer. package_
        // is not set yet, so the file has to be removed here.
        if (response.statusCode < 200 || response.statusCode > 299) {
            removeQuietly(fs, file);
            throw DomainError(PKGInstaller::errorDomain, PKGInstaller::downloadFailedCode,
                              "The Java download from Adoptium didn't work. Check that you're "
                              "online, then try again.");
        }
        try {
            fs.moveItem(file, destination);
        } catch (...) {
            removeQuietly(fs, file);
            throw;
        }
        // Sends the last progress the throttle has not passed on, so the final count is reported
        // before the verifying event.
        if (const auto last = throttle.takeUnreportedProgress())
            out_.send(Event::downloading(last->received, last->total));
        return destination;
    }

    bool hasVendorSignature() {
        return hasDeveloperIDInstallerSignature(*self_.process, package_->string(),
                                                self_.vendorTeamIdentifier, *step_, self_.clock);
    }

    // The order of the handlers matters: NoInstallerYet is a std::exception too and would lose its
    // own branch if it stood below that one. A step cut short by a stop can fail with an error of
    // its own, so the stop token is asked before such an error is shown, and the reader gets
    // canceled instead.
    Event failureEvent(std::exception_ptr failure) const {
        try {
            std::rethrow_exception(failure);
        } catch (const RunCanceled&) {
            return Event::canceled();
        } catch (const URLError& error) {
            if (error.urlCode() == URLError::Code::cancelled || stop_.stop_requested())
                return Event::canceled();
            if (error.urlCode() == URLError::Code::timedOut)
                return Event::error(PKGInstaller::timedOutText);
            return Event::error(error.description() + packageNote());
        } catch (const PKGInstaller::NoInstallerYet& error) {
            return Event::error(error.what());
        } catch (const std::exception& error) {
            if (stop_.stop_requested())
                return Event::canceled();
            return Event::error(error.what() + packageNote());
        } catch (...) {
            if (stop_.stop_requested())
                return Event::canceled();
            return Event::error("The Java install stopped unexpectedly." + packageNote());
        }
    }

    // package_ is empty until download has returned, so a failed download reads "(pkg: n/a)".
    std::string packageNote() const {
        return " (pkg: " + (package_ ? package_->string() : std::string("n/a")) + ")";
    }

    const PKGInstaller self_;
    const std::vector<int> versions_;
    const std::string reason_;
    const Continuation out_;
    const std::shared_ptr<CancellableProcess> step_;
    const std::stop_token stop_;
    std::optional<std::filesystem::path> package_;
};

} // namespace

// The base is built before the member, so versionLabel reads the list before it is moved from.
PKGInstaller::NoInstallerYet::NoInstallerYet(std::vector<int> versions)
    : std::runtime_error("Adoptium, where this app gets Java, doesn't have a Java installer for "
                         "this Mac yet (checked " +
                         versionLabel(versions) +
                         "). A new Java release usually gets one within a day or two. Try "
                         "again later."),
      versions_(std::move(versions)) {}

PKGInstaller::Stream PKGInstaller::install(std::vector<int> versions, std::string reason) const {
    auto [stream, out] = Stream::make();
    auto step = std::make_shared<CancellableProcess>();
    // Copies of a stop source share one state, so the copy in the handler below stops the token
    // given to the run.
    std::stop_source task;
    // Installed before the task starts: a reader that has already gone stops it at once.
    out.setOnTermination([step, task]() mutable {
        step->cancel();
        task.request_stop();
    });
    std::thread(Run(*this, std::move(versions), std::move(reason), out, step, task.get_token()))
        .detach();
    // A structured binding is not moved from implicitly on return, so the move is spelled out.
    return std::move(stream);
}

std::string PKGInstaller::architectureWord(Architecture architecture) {
    return packageArchitectureWord(architecture);
}

std::string PKGInstaller::packageFileName(int version, const std::string& arch) {
    return "temurin-" + std::to_string(version) + "-" + arch + ".pkg";
}

// With {25, 21} and no package for 25, NoInstallerAsset is caught and the loop goes on to return
// 21. An empty list skips the loop and throws NoInstallerYet, whose text then says "no Java
// version". The stop token is looked at before each request.
PKGInstaller::Found PKGInstaller::firstAvailableInstaller(const std::vector<int>& versions,
                                                          const std::string& arch,
                                                          std::stop_token stop) const {
    for (int version : versions) {
        if (stop.stop_requested())
            throw RunCanceled{};
        try {
            return Found{adoptium.latestInstaller(version, arch, stop), version};
        } catch (const AdoptiumAPI::NoInstallerAsset&) {
            // This version has no package yet: try the next.
        }
    }
    throw NoInstallerYet(versions);
}

// A download of unknown length prints as downloading(1024, none). The last branch takes whatever
// has no branch of its own, so a new event needs one above it or it prints as canceled.
std::ostream& operator<<(std::ostream& os, const PKGInstaller::Event& event) {
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Event::FellBack>)
                os << "fellBack(" << e.wanted << ", " << e.installing << ")";
            else if constexpr (std::is_same_v<T, Event::Downloading>)
                os << "downloading(" << e.bytesReceived << ", "
                   << (e.totalBytes ? std::to_string(*e.totalBytes) : std::string("none")) << ")";
            else if constexpr (std::is_same_v<T, Event::Error>)
                os << "error(\"" << e.text << "\")";
            else if constexpr (std::is_same_v<T, Event::Fetching>)
                os << "fetching";
            else if constexpr (std::is_same_v<T, Event::SlowResponse>)
                os << "slowResponse";
            else if constexpr (std::is_same_v<T, Event::Verifying>)
                os << "verifying";
            else if constexpr (std::is_same_v<T, Event::Installing>)
                os << "installing";
            else if constexpr (std::is_same_v<T, Event::Completed>)
                os << "completed";
            else
                os << "canceled";
        },
        event.value);
    return os;
}

} // namespace qrvn
