// The cask install: a password session, the plain `brew install --cask`, and the recoveries the
// policy allows, tried in a fixed order after each command (the stages below). No stage is
// entered twice except the alternates', so one install runs a bounded number of commands.

#include "homebrew/BrewRunner.h"

#include "homebrew/PackageInstallHelpers.h"
#include "model/HomebrewFailure.h"
#include "support/Text.h"

#include <exception>
#include <thread>

namespace qrvn {

namespace {

using Event = BrewRunner::Event;
using Continuation = BrewRunner::Continuation;
using Policy = BrewRunner::CaskRecoveryPolicy;

// One run of `installCask`: a copy of the runner and what the run owns.
class CaskInstall {
public:
    CaskInstall(BrewRunner runner, std::string token, std::string prompt, Policy policy,
                Continuation out, std::shared_ptr<CancellableProcess> step, std::stop_token stop)
        : runner_(std::move(runner)), token_(std::move(token)), prompt_(std::move(prompt)),
          policy_(std::move(policy)), out_(std::move(out)), step_(std::move(step)),
          stop_(std::move(stop)) {}

    void operator()() {
        try {
            start();
        } catch (...) {
            // Nothing here throws on purpose; whatever did, the stream still ends once.
            if (!ended_)
                end(Event::completed(-1));
        }
        cleanUp();
        out_.finish();
    }

private:
    void start() {
        PrivilegedExecutor::PrivilegedSetup setup;
        try {
            setup = runner_.executor.prepare(prompt_);
        } catch (const std::exception& error) {
            out_.send(Event::output(
                std::string("Couldn't get ready to ask for your Mac password: ") + error.what()));
            end(Event::completed(-1));
            return;
        }
        cleanup_ = std::move(setup.cleanup);
        environment_ = std::move(setup.environment);
        run("install", token_, false);
        installed(true);
    }

    // ---- the stages ----------------------------------------------------------------------

    // After the first install, and after the reinstall of a stale cask (which is not checked
    // for staleness again).
    void installed(bool mayReinstall) {
        if (canceled())
            return end(Event::canceled());
        if (result_.exitStatus == 0) {
            if (mayReinstall && staleCask())
                return installed(false);
            return end(Event::completed(0));
        }
        if (leftover())
            return forced();
        if (javaPackage())
            return;
        if (passwordNotGiven())
            return end(Event::canceled());
        if (lockWaited())
            return afterLockWait();
        if (retryPaused())
            return afterRetryPause();
        if (alternateStarted())
            return alternate(0);
        end(Event::completed(result_.exitStatus));
    }

    // After the install with "--force": no second force, and no retry.
    void forced() {
        if (canceled())
            return end(Event::canceled());
        if (result_.exitStatus == 0)
            return end(Event::completed(0));
        if (javaPackage())
            return;
        if (passwordNotGiven())
            return end(Event::canceled());
        if (lockWaited())
            return afterLockWait();
        if (alternateStarted())
            return alternate(0);
        end(Event::completed(result_.exitStatus));
    }

    // After the lock wait, and after the retry.
    void afterLockWait() {
        if (canceled())
            return end(Event::canceled());
        if (result_.exitStatus == 0)
            return end(Event::completed(0));
        if (!BrewRunner::needsTerminalPassword(result_.lowercasedOutput) && passwordNotGiven())
            return end(Event::canceled());
        if (alternateStarted())
            return alternate(0);
        end(Event::completed(result_.exitStatus));
    }

    void afterRetryPause() {
        if (canceled())
            return end(Event::canceled());
        run("install", token_, false);
        afterLockWait();
    }

    // The alternates, from the one at `position`, which has just run.
    void alternate(std::size_t position) {
        const auto& casks = policy_.versionFallback->alternateCasks;
        for (;;) {
            if (canceled())
                return end(Event::canceled());
            if (result_.exitStatus == 0)
                return end(Event::completed(0));
            if (position + 1 >= casks.size())
                return end(Event::completed(result_.exitStatus));
            ++position;
            note(alternateMessage(casks[position]));
            run("install", casks[position], false);
        }
    }

    // ---- the checks: each acts when it applies and says so ---------------------------------

    bool staleCask() {
        if (!policy_.staleCaskroom || !BrewRunner::saysAlreadyInstalled(result_.lowercasedOutput))
            return false;
        const auto& stale = *policy_.staleCaskroom;
        if (!stale.artifactMissing || !stale.artifactMissing())
            return false;
        note("Homebrew says " + token_ + " is already installed, but " +
             stale.missingArtifactDescription + ". Reinstalling it with brew reinstall --cask " +
             token_ + "…");
        run("reinstall", token_, false);
        return true;
    }

    bool leftover() {
        if (canceled() || !contains(result_.lowercasedOutput, "it seems there is already"))
            return false;
        note("A leftover file is blocking the install. Trying again with brew install --cask "
             "--force " +
             token_ + "…");
        run("install", token_, true);
        return true;
    }

    bool javaPackage() {
        if (!policy_.pkgFallback || !BrewRunner::needsTerminalPassword(result_.lowercasedOutput))
            return false;
        note("Homebrew couldn't install Java here, so this app is using Adoptium's own Java "
             "installer instead…");
        const auto& fallback = *policy_.pkgFallback;
        const std::string version =
            fallback.versionFromCaskName ? fallback.versionFromCaskName(token_) : std::string();
        // The cask's password session is of no use to the package's installer, which makes its
        // own: it goes now, so that none is left once the fallback has ended the stream.
        cleanUp();
        ended_ = true;
        runner_.runPackageFallback(fallback, version, prompt_, *step_, out_, stop_);
        return true;
    }

    bool passwordNotGiven() const { return isPasswordFailure(result_.lowercasedOutput); }

    bool lockWaited() {
        if (cause() != HomebrewFailure::homebrewLocked)
            return false;
        const BrewRunner::Rerun rerun = [this] {
            return runner_.rerunCaskInstall(token_, environment_, *step_, out_);
        };
        result_ = runner_.waitForBrewLock(result_, *step_, out_, rerun, stop_);
        return true;
    }

    bool retryPaused() {
        const auto found = cause();
        if (found == HomebrewFailure::homebrewLocked ||
            found == HomebrewFailure::homebrewPermissions ||
            found == HomebrewFailure::caskChecksumMismatch ||
            contains(result_.lowercasedOutput, "not agreed to the xcode license"))
            return false;
        note("That didn’t work. Trying once more…");
        const double pause = found == HomebrewFailure::portableRubyDownload
                                 ? runner_.timing.downloadRetry
                                 : runner_.timing.transientRetry;
        // A cancelled pause ends early; the next check sees the cancel.
        runner_.clock->sleepFor(BrewRunner::Timing::pause(pause), stop_);
        return true;
    }

    bool alternateStarted() {
        if (canceled() || !policy_.versionFallback ||
            policy_.versionFallback->alternateCasks.empty())
            return false;
        const auto& first = policy_.versionFallback->alternateCasks.front();
        note(alternateMessage(first));
        run("install", first, false);
        return true;
    }

    // ---- helpers ---------------------------------------------------------------------------

    std::optional<HomebrewFailure> cause() const {
        return matchLoweredHomebrewFailure(result_.lowercasedOutput, false,
                                           runner_.isAdministrator);
    }

    std::string alternateMessage(const std::string& alternate) const {
        const auto& message = policy_.versionFallback->message;
        return message ? message(token_, alternate) : std::string();
    }

    void run(const std::string& verb, const std::string& token, bool force) {
        result_ = runner_.runCaskCommand(verb, token, environment_, force, *step_, out_);
    }

    bool canceled() const { return step_->isCanceled() || stop_.stop_requested(); }

    // A note stands apart from Homebrew's lines: a blank line, then the note.
    void note(const std::string& text) const {
        out_.sendAll({Event::output(""), Event::output(text)});
    }

    // The session goes before the end is sent, so that a reader who saw the end finds no
    // password program left.
    void end(Event last) {
        cleanUp();
        ended_ = true;
        out_.send(std::move(last));
        out_.finish();
    }

    void cleanUp() {
        if (auto cleanup = std::exchange(cleanup_, nullptr))
            cleanup();
    }

    const BrewRunner runner_;
    const std::string token_;
    const std::string prompt_;
    const Policy policy_;
    const Continuation out_;
    const std::shared_ptr<CancellableProcess> step_;
    const std::stop_token stop_;
    Environment environment_;
    std::function<void()> cleanup_;
    BrewCommandResult result_;
    bool ended_ = false;
};

} // namespace

bool BrewRunner::saysAlreadyInstalled(std::string_view lower) {
    return contains(lower, "not upgrading") && contains(lower, "already installed");
}

bool BrewRunner::needsTerminalPassword(std::string_view lower) {
    return contains(lower, "a terminal is required") && contains(lower, "a password is required");
}

BrewRunner::Stream BrewRunner::installCask(const std::string& token, const std::string& prompt,
                                           const CaskRecoveryPolicy& recovery) const {
    auto [stream, out] = Stream::make();
    auto step = std::make_shared<CancellableProcess>();
    std::stop_source task;
    // Installed before the task starts: a reader that has already gone stops it at once.
    out.setOnTermination(cancelOnTermination(step, task));
    std::thread(CaskInstall(*this, token, prompt, recovery, out, step, task.get_token())).detach();
    return std::move(stream);
}

} // namespace qrvn
