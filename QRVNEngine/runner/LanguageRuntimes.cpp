// The language-runtime remedies: uv and the latest Python, mise and the tools it installs, and
// Rust through rustup's own installer. Each runs in its task and ends its stream with exactly
// one `completed` or `canceled`.

#include "runner/SetupRemediationRunner.h"

#include "configuration/ShellConfigurator.h"
#include "runner/ReadingDeadline.h"
#include "services/InstallerScriptDownload.h"
#include "services/TerminalCommandFile.h"
#include "support/TemporaryFiles.h"

#include <atomic>
#include <exception>
#include <vector>

namespace qrvn {

namespace {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Continuation = Runner::Continuation;

void end(const Continuation& out, Event last) {
    out.send(std::move(last));
    out.finish();
}

// Installs the formula; when that did not succeed (or the step was stopped), ends the stream
// with `canceled` or Homebrew's code and answers false.
bool formulaInstalled(const Runner& runner, const std::string& name, const Continuation& out,
                      std::stop_token stop) {
    auto formula = runner.installFormula(name, out, stop);
    if (stop.stop_requested())
        formula.canceled = true;
    if (formula.succeeded())
        return true;
    end(out, formula.ending());
    return false;
}

// The longest a login-shell step of these remedies may run, on the runner's clock: a toolchain
// download on a slow line takes minutes, not hours.
constexpr Seconds kStepLimit = Seconds(3600);

// Runs one login-shell step within `kStepLimit` and sends the remedy's last event: `canceled`
// once a stop was requested; past the limit, the sentence and -1 (the shell's tree is stopped
// as the reading ends); else the shell's status, after `onSuccess` when it is 0.
void runStep(const Runner& runner, const std::string& command, const std::string& what,
             const Continuation& out, const std::stop_token& stop,
             const std::function<void()>& afterStep = {},
             const std::function<void()>& onSuccess = {}) {
    std::stop_source limited;
    std::stop_callback forward(stop, [&limited] { limited.request_stop(); });
    std::atomic<bool> overran = false;
    std::int32_t status = -1;
    {
        ReadingDeadline deadline(runner.clock, kStepLimit, [&] {
            overran = true;
            limited.request_stop();
        });
        status = runner.streamLoginShellCommand(command, out, limited.get_token());
    }
    if (afterStep)
        afterStep();
    if (stop.stop_requested()) {
        end(out, Event::canceled());
    } else if (overran) {
        out.send(Event::output(what + " took more than an hour, so it was stopped."));
        end(out, Event::completed(-1));
    } else {
        if (status == 0 && onSuccess)
            onSuccess();
        end(out, Event::completed(status));
    }
}

} // namespace

std::filesystem::path Runner::defaultRustupScriptFolder() {
    return makeTemporaryFolder(rustupScriptFolderPrefix);
}

std::string Runner::rustupCommand(const std::string& address, const std::filesystem::path& script) {
    const auto file = shellSingleQuoted(script.string());
    return "/usr/bin/curl --proto '=https' --tlsv1.2 -sSf " + shellSingleQuoted(address) + " -o " +
           file + " && /bin/sh " + file + " -y --no-modify-path";
}

std::string Runner::miseCommand(const std::string& tool,
                                const std::optional<std::string>& prelude) {
    const std::string use = "mise use -g " + tool;
    return prelude ? *prelude + " && " + use : use;
}

void Runner::installToolWithMise(const Continuation& continuation, const std::string& tool,
                                 const std::optional<std::string>& prelude,
                                 std::stop_token stop) const {
    continuation.send(
        Event::output("Installing " + tool + " with mise (mise use -g " + tool + ")\u2026"));
    runStep(*this, miseCommand(tool, prelude), "Installing " + tool, continuation, stop);
}

void Runner::installRustup(const Continuation& continuation, std::stop_token stop) const {
    continuation.send(
        Event::output("Installing Rust with rustup, Rust's official installer\u2026"));
    // The address is a setting: one a shell could read as more than an address never runs.
    if (!acceptsInstallerScriptAddress(rustupInstallScript)) {
        continuation.send(Event::output("Rust's installer address isn't a secure (https) web "
                                        "address, so nothing was downloaded or run."));
        end(continuation, Event::completed(-1));
        return;
    }
    std::filesystem::path folder;
    try {
        folder = makeRustupScriptFolder();
    } catch (const std::exception& error) {
        continuation.send(Event::output(
            std::string("Couldn't get ready to download Rust's installer: ") + error.what()));
        end(continuation, Event::completed(-1));
        return;
    }
    // The script goes, whatever happened, before anything else is reported; cargo's folder goes
    // on PATH only after the installer ended 0.
    runStep(
        *this, rustupCommand(rustupInstallScript, folder / rustupScriptName), "Installing Rust",
        continuation, stop, [&] { removeInstallerScriptFolder(*fs, folder); },
        [&] { continuation.send(Event::output(ShellConfigurator{.fs = fs}.addCargoToPath())); });
}

void Runner::installUv(const Continuation& continuation, bool refreshIndex,
                       std::stop_token stop) const {
    // Accepted for the whole process, under the flag's lock, before the install claims it.
    if (refreshIndex)
        acceptBrewIndexRefresh();
    if (!formulaInstalled(*this, "uv", continuation, stop))
        return;
    // A shell file that cannot be written is reported; Python is installed all the same.
    continuation.send(Event::output(ShellConfigurator{.fs = fs}.addUvToPath()));
    continuation.send(Event::output("Installing the latest Python with uv\u2026"));
    runStep(*this, "uv python install --default", "Installing Python", continuation, stop);
}

void Runner::installMise(const Continuation& continuation, std::stop_token stop) const {
    if (!formulaInstalled(*this, "mise", continuation, stop))
        return;
    std::vector<Event> lines;
    for (auto& line : ShellConfigurator{.fs = fs}.addMiseActivation())
        lines.push_back(Event::output(std::move(line)));
    continuation.sendAll(std::move(lines));
    end(continuation, Event::completed(0));
}

} // namespace qrvn
