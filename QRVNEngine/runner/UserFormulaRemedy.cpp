// A Homebrew package whose name the user typed: skipped when it is installed, looked up unless
// the name is tap-qualified, installed behind "--" with the password dialog at hand, and
// checked afterwards; the outcome goes to telemetry as "user_package_requested".
#include "runner/SetupRemediationRunner.h"

#include "homebrew/BrewCommandRun.h"
#include "homebrew/PackageInstallHelpers.h"
#include "support/Text.h"
#include "telemetry/TelemetryEvents.h"

namespace qrvn {

namespace {
using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Continuation = Runner::Continuation;

constexpr std::string_view kNoHomebrew =
    "Homebrew isn't installed yet, so this step can't run. Install Homebrew first.";

// Runs the clean-up of a password session once the run has ended, on every path.
class SessionCleanup {
public:
    explicit SessionCleanup(const std::optional<PrivilegedExecutor::PrivilegedSetup>& setup)
        : setup_(setup) {}
    SessionCleanup(const SessionCleanup&) = delete;
    SessionCleanup& operator=(const SessionCleanup&) = delete;
    ~SessionCleanup() {
        if (setup_ && setup_->cleanup)
            setup_->cleanup();
    }

private:
    const std::optional<PrivilegedExecutor::PrivilegedSetup>& setup_;
};

void reportRequest(const std::string& name, UserPackageInput::InputForm form,
                   const std::string& result, bool passwordPrompted) {
    TelemetryEvents::send(
        "user_package_requested",
        {{"package_name", JSONValue::string(name)},
         {"input_form",
          JSONValue::string(form == UserPackageInput::InputForm::withBrewPrefix ? "with_brew_prefix"
                                                                                : "bare")},
         {"result", JSONValue::string(result)},
         {"password_prompted", JSONValue::boolean(passwordPrompted)}});
}

void installTypedPackage(const Runner& runner, const Continuation& out, const std::string& name,
                         UserPackageInput::InputForm form, std::stop_token stop) {
    const auto end = [&out](Event last) {
        out.send(std::move(last));
        out.finish();
    };
    const BrewRunner brew = runner.brewRunner(); // an administrator's, whatever the account
    if (stop.stop_requested())
        return end(Event::canceled());

    const bool installedBefore = brew.installedVersions(name, stop);
    if (stop.stop_requested())
        return end(Event::canceled());
    if (installedBefore) {
        out.send(Event::output(name + " is already installed. Nothing to do."));
        reportRequest(name, form, "already_installed", false);
        return end(Event::completed(0));
    }

    // A tap-qualified name (owner/tap/package) is not looked up: its tap may not be there yet.
    bool usesInstallerPackage = false;
    if (name.find('/') == std::string::npos) {
        const auto lookup = brew.lookUpPackage(name, stop);
        if (stop.stop_requested())
            return end(Event::canceled());
        if (lookup.kind == BrewRunner::PackageLookup::Kind::notFound) {
            out.send(Event::output("Homebrew has no package called " + name + "."));
            out.send(Event::output(
                lookup.suggestion.value_or("Check the spelling, or search for it at " +
                                           runner.packageSearchAddress + ", then try again.")));
            reportRequest(name, form, "no_such_package", false);
            return end(Event::completed(1));
        }
        usesInstallerPackage =
            lookup.kind == BrewRunner::PackageLookup::Kind::found && lookup.usesInstallerPackage;
    }

    std::optional<PrivilegedExecutor::PrivilegedSetup> session;
    try {
        session = brew.executor.prepare(name + " needs your Mac password to finish installing.");
    } catch (const std::exception&) {
        // The install runs without the dialog; the check afterwards decides.
    }
    const SessionCleanup cleanup(session); // after the stream's end, on every path

    out.send(Event::output("Installing " + name + " with Homebrew…"));
    if (usesInstallerPackage)
        out.send(Event::output("This package asks for your Mac password."));

    // "--": the typed name is only ever Homebrew's one package argument, never an option.
    auto inner = brew.installFormula(name, session ? session->environment : Environment{}, true);
    std::stop_callback onStop(stop, [&inner] { inner.cancel(); });
    std::int32_t lastExitCode = -1;
    bool sawCanceled = false;
    // Only the end of a long output is kept: a failing Homebrew says why at the end.
    brew::CappedLines lowered(BrewRunner::commandOutputLimit);
    while (auto event = inner.next()) {
        if (const auto* output = event->as<BrewRunner::Event::Output>()) {
            lowered.append(lowercased(output->line));
            if (!out.send(Event::output(output->line)))
                inner.cancel(); // the reader has gone
        } else if (const auto* completed = event->as<BrewRunner::Event::Completed>()) {
            lastExitCode = completed->exitCode;
        } else if (event->as<BrewRunner::Event::Canceled>()) {
            sawCanceled = true;
        }
    }
    if (stop.stop_requested())
        sawCanceled = true;

    const bool passwordPrompted =
        session && !session->promptedPath.empty() && runner.fs->fileExists(session->promptedPath);
    if (sawCanceled ||
        (lastExitCode != 0 && passwordPrompted && isPasswordFailure(std::move(lowered).take())))
        return end(Event::canceled()); // a dismissed dialog is no failure; nothing is reported

    const bool installedNow = brew.installedVersions(name, stop);
    if (stop.stop_requested())
        return end(Event::canceled());
    reportRequest(name, form,
                  installedNow        ? "installed"
                  : lastExitCode == 0 ? "verify_failed"
                                      : "install_failed",
                  passwordPrompted);
    if (installedNow)
        out.send(Event::output("Checked: " + name + " is installed."));
    else if (lastExitCode == 0)
        out.send(Event::output("Homebrew reported success, but " + name +
                               " doesn't appear to be installed."));
    // Only the check decides: Homebrew's own exit code does not.
    end(Event::completed(installedNow ? 0 : 1));
}

} // namespace

void Runner::installUserFormula(const Continuation& continuation, const std::string& name,
                                UserPackageInput::InputForm form) const {
    // Validated again here, whoever built the remedy: only a package name reaches Homebrew.
    const auto again = UserPackageInput::validate(name);
    const auto* accepted = again.as<UserPackageInput::Result::Accepted>();
    if (!accepted || accepted->name != name) {
        continuation.send(Event::output("\"" + name +
                                        "\" isn't a package name, so nothing was "
                                        "installed."));
        continuation.send(Event::completed(1));
        continuation.finish();
        return;
    }
    if (!brewPath) {
        continuation.send(Event::output(std::string(kNoHomebrew)));
        continuation.send(Event::completed(-1));
        continuation.finish();
        return;
    }
    taskStream(continuation, *this,
               [name, form](const Continuation& out, const Runner& runner, std::stop_token stop) {
                   installTypedPackage(runner, out, name, form, std::move(stop));
               });
}

} // namespace qrvn
