// Homebrew's own install, the shell set-up, and the line that turns on Claude Code's automatic
// updates in ~/.zprofile.

#include "runner/SetupRemediationRunner.h"

#include "configuration/ShellConfigurator.h"
#include "homebrew/HomebrewInstaller.h"
#include "runner/HomebrewRemedyRelays.h"

#include <exception>
#include <type_traits>

namespace qrvn {

namespace {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Continuation = Runner::Continuation;

// Serves both as the name in the appended line, `export
// CLAUDE_CODE_PACKAGE_MANAGER_AUTO_UPDATE=1`, and as the text looked for to tell whether it is
// already there. The two must stay the same, or a second run would not recognise the first one's
// line.
constexpr const char* kAutoUpdateVariable = "CLAUDE_CODE_PACKAGE_MANAGER_AUTO_UPDATE";
constexpr const char* kAutoUpdateLabel = "Claude Code auto-update";

// The installer's event as the runner's.
Event translated(const HomebrewInstaller::Event& event) {
    // The last branch takes whatever is not output, a completion or a password request as a
    // cancel, so a new kind of installer event needs its own branch here or it is reported as
    // canceled.
    return std::visit(
        [](const auto& e) -> Event {
            using Case = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<Case, HomebrewInstaller::Event::Output>)
                return Event::output(e.text);
            else if constexpr (std::is_same_v<Case, HomebrewInstaller::Event::Completed>)
                return Event::completed(e.exitCode);
            else if constexpr (std::is_same_v<Case, HomebrewInstaller::Event::PasswordAsked>)
                return Event::passwordAsked(e.times);
            else
                return Event::canceled();
        },
        event.value);
}

} // namespace

// Blocks until the installer's stream ends, so `install` must stay alive for the whole call. A
// stop request does not leave the loop directly: it cancels the stream, and `next()` then returns
// nothing.
void relayHomebrewInstall(HomebrewInstaller::Stream& install, const Continuation& out,
                          std::stop_token stop) {
    RelayEnding relay(out);
    {
        // Ending the reading ends the installer's stream, whose end stops the installer and
        // everything it started.
        std::stop_callback onStop(stop, [&install] { install.cancel(); });
        while (auto event = install.next())
            if (!relay.send(translated(*event))) {
                install.cancel();
                break;
            }
    }
    // Comes after the inner block on purpose: the stop callback's destructor waits for a call in
    // progress on another thread, so nothing cancels `install` from there once the ending is sent.
    relay.finish();
}

// The installer and its stream are locals of the task, and the relay returns only when reading is
// over, so both outlive their use.
void Runner::installHomebrew(const Continuation& continuation) const {
    taskStream(continuation, *this,
               [](const Continuation& out, const Runner& runner, std::stop_token stop) {
                   HomebrewInstaller installer{
                       .process = runner.process,
                       .fs = runner.fs,
                       .executor = PrivilegedExecutor{.fs = runner.fs},
                   };
                   installer.clock = runner.clock;
                   auto install = installer.run();
                   relayHomebrewInstall(install, out, std::move(stop));
               });
}

void Runner::configureShell(const Continuation& continuation) const {
    const auto result = ShellConfigurator{.fs = fs}.configureShell();
    for (const auto& line : result.lines)
        continuation.send(Event::output(line));
    continuation.send(Event::completed(result.success ? 0 : 1));
    continuation.finish();
}

// Sends one line of output whatever happens, but no completion, and leaves the stream open: ending
// it is up to the caller.
void Runner::enableClaudeCodeAutoUpdate(const Continuation& continuation) const {
    const FileAppendWriter writer{fs->homeDirectory() / ".zprofile", fs};
    try {
        // The plain test: a mention anywhere, a comment included, counts as set.
        const auto preview = writer.appendLine(std::string("export ") + kAutoUpdateVariable + "=1",
                                               kAutoUpdateLabel, kAutoUpdateVariable, false);
        if (preview.alreadySet)
            continuation.send(Event::output(
                "Automatic updates for Claude Code are already turned on in ~/.zprofile."));
        else
            continuation.send(
                Event::output("Turned on automatic updates for Claude Code in ~/.zprofile "
                              "(backup copy at " +
                              preview.backupPath.string() + ")."));
    } catch (const std::exception& error) {
        // A failed write is told as output and goes no further, so the caller gets neither an
        // exception nor a status from it.
        continuation.send(Event::output(
            std::string("Couldn't turn on automatic updates for Claude Code: ") + error.what()));
    }
}

} // namespace qrvn
