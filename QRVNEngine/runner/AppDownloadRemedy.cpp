// An app installed straight from its maker: the direct download installer's events turned into
// the runner's lines and exit code, and the hand-off record left for the maker's editor app.

#include "downloads/DirectDownloadInstaller.h"
#include "runner/SetupRemediationRunner.h"
#include "services/ProcessInfo.h"

#include <thread>

namespace qrvn {

namespace {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Continuation = Runner::Continuation;
using Installer = DirectDownloadInstaller;

constexpr const char* kHandoffFlag = "pellum_handoff_written";

// Copies the runner's services into an installer for one run, so replacing a service on the runner
// later doesn't change an installer already built.
Installer makeInstaller(const Runner& runner) {
    const auto version = ProcessInfo::operatingSystemVersion();
    Installer installer;
    installer.process = runner.process;
    installer.http = runner.http;
    installer.fs = runner.fs;
    installer.defaultApps = runner.defaultApps;
    // A folder set on the runner wins. The argument of value_or is evaluated either way, so
    // freshWorkFolder is called even then.
    installer.workFolder = runner.downloadWorkFolder.value_or(Installer::freshWorkFolder());
    installer.macOSMajor = version.majorVersion;
    installer.macOSMinor = version.minorVersion;
    installer.notarizationRetryDelay = Seconds(3.0);
    installer.clock = runner.clock;
    return installer;
}

// One run of the remedy, in its task.
void relayInstall(const Continuation& continuation, const Runner& runner,
                  const Installer& installer, const DownloadableApp& app,
                  const std::optional<PellumHandoff>& handoff, bool isEditorApp,
                  std::stop_token stop) {
    RelayEnding out(continuation);
    const std::string& name = app.displayName;
    // It stays 1 when the stream ends without `completed`, for instance after a `failed` event
    // alone.
    std::int32_t exitCode = 1; // only the installer's `completed` sets it
    bool handoffWritten = false;

    out.send(Event::output("Downloading " + name + "\u2026"));
    auto inner = installer.install(app, stop);
    // A failure event doesn't leave the loop: its message is relayed and reading goes on until the
    // installer's stream ends. Only a cancellation returns early.
    while (auto event = inner.next()) {
        using E = Installer::Event;
        if (const auto* e = event->as<E::Downloading>()) {
            out.send(Event::output(downloadProgressLine(e->bytesReceived, e->totalBytes)));
        } else if (const auto* e = event->as<E::Installing>()) {
            out.send(Event::output("Putting " + name + " in " + e->folder + "\u2026"));
        } else if (event->as<E::Installed>()) {
            out.send(Event::output(name + " is installed."));
            // A record is written only after a fresh install. When the app was already installed,
            // handoffWritten stays false, and so does the flag sent at the end.
            if (handoff)
                handoffWritten =
                    Runner::writePellumHandoff(*runner.fs, runner.pellumOfferEnabled, *handoff);
        } else if (const auto* e = event->as<E::AlreadyInstalled>()) {
            out.send(Event::output(name + " is already installed at " + e->path +
                                   ", so it was left as it is."));
        } else if (const auto* e = event->as<E::ActionFailed>()) {
            out.send(Event::output(Installer::message(e->failure, name)));
        } else if (const auto* e = event->as<E::Completed>()) {
            // A failed action turns the code into 1 even if the app itself was put in place and
            // `installed` was relayed before.
            exitCode = e->actionsFailed ? 1 : 0;
        } else if (const auto* e = event->as<E::Failed>()) {
            out.send(Event::output(Installer::message(e->failure, name)));
        } else if (event->as<E::Checking>()) {
            out.send(Event::output("Checking that the download is genuine\u2026"));
        } else if (event->as<E::Canceled>()) {
            // No flag and no `completed` after a cancellation.
            out.send(Event::canceled());
            out.finish();
            return;
        }
    }
    if (isEditorApp)
        out.send(Event::completionFlag(kHandoffFlag, handoffWritten));
    // `completed` comes after the flag and right before finish, so a reader that stops at
    // `completed` has already seen the flag.
    out.send(Event::completed(exitCode));
    out.finish();
}

} // namespace

void Runner::downloadApp(const Continuation& continuation, const DownloadableApp& app) const {
    // The editor app is recognised by its slug. This one answer decides whether the offer switch
    // applies, whether a hand-off is carried along and whether the flag is sent.
    const bool isEditorApp = app.slug == DownloadableApp::pellum().slug;
    std::optional<PellumHandoff> handoff;
    if (isEditorApp) {
        if (!pellumOfferEnabled) {
            // Nothing is downloaded while the editor is not offered.
            continuation.send(Event::completed(1));
            continuation.finish();
            return;
        }
        // For other apps `handoff` stays empty, which is how relayInstall knows that there is
        // nothing to write.
        handoff = pellumHandoff;
    }
    Installer installer = makeInstaller(*this);
    // The task owns its installer, app and hand-off by value, because the references passed to
    // this method may not outlive the call. A new capture should follow the same rule.
    taskStream(continuation, *this,
               [installer = std::move(installer), app, handoff = std::move(handoff),
                isEditorApp](const Continuation& out, const Runner& runner, std::stop_token stop) {
                   relayInstall(out, runner, installer, app, handoff, isEditorApp, std::move(stop));
               });
}

// Answers true only once the file has been written. A disabled offer, an unusable encoding and a
// file system error all give false instead of an exception, so a lost hand-off changes the flag
// and not the exit code of the install.
bool Runner::writePellumHandoff(FileSystemOperating& fs, bool enabled,
                                const PellumHandoff& handoff) {
    if (!enabled)
        return false;
    const auto bytes = handoff.encoded();
    // The limit is exclusive: a record of exactly maximumFileSize bytes is refused, one byte less
    // is accepted.
    if (!bytes || bytes->empty() || bytes->size() >= PellumHandoff::maximumFileSize)
        return false; // the disk is not touched
    try {
        const auto file = PellumHandoff::fileLocation(fs);
        // The folder has to exist before the file is written into it; an exception from either
        // call ends in the handler below.
        fs.createDirectory(file.parent_path(), true);
        // It carries this run's identifiers: it is replaced whole, readable by its owner alone.
        fs.writePrivateData(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qrvn
