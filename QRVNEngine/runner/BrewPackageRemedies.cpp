// The Homebrew package remedies: the eleven fixed casks, a catalogue package by kind, the Claude
// Code command-line tool (with its automatic updates turned on) and the GitHub command-line
// tool. Each builds its Homebrew runner, refreshes Homebrew's index first when it is the first
// Homebrew remedy after the user accepted that, and relays the install as its own events.

#include "runner/SetupRemediationRunner.h"

#include "runner/HomebrewRemedyRelays.h"

#include <cstdint>

namespace qrvn {

namespace {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Continuation = Runner::Continuation;

constexpr const char* kHomebrewMissing =
    "Homebrew isn't installed yet, so this step can't run. Install Homebrew first.";
constexpr const char* kClaudeCodeCask = "claude-code@latest";

// Reads the inner install to its end. `take` gets each event and answers false when the
// remedy's reader has gone; then, as on a stop request, the inner stream is dropped, which
// stops the install and its running `brew`.
template <class Take>
void readInstall(BrewRunner::Stream& inner, std::stop_token stop, Take&& take) {
    std::stop_callback onStop(stop, [&inner] { inner.cancel(); });
    while (auto event = inner.next())
        if (!take(*event)) {
            inner.cancel();
            return;
        }
}

// The Homebrew-missing ending of a cask remedy, sent before `run` returns.
bool endWithoutHomebrew(const Runner& runner, const Continuation& out) {
    if (runner.brewPath)
        return false;
    out.send(Event::output(kHomebrewMissing));
    out.send(Event::completed(-1));
    out.finish();
    return true;
}

// Refreshes Homebrew's index when this remedy is the one that may, once per process.
void refreshIndexWhenClaimed(const Runner& runner, const Continuation& out, std::stop_token stop) {
    if (!stop.stop_requested() && runner.claimBrewIndexRefresh())
        runner.refreshHomebrewIndex(out, stop);
}

} // namespace

void relayCaskInstall(BrewRunner::Stream& install, const std::string& token,
                      const Continuation& out, std::stop_token stop) {
    RelayEnding relay(out);
    bool announced = false;
    readInstall(install, stop, [&](const BrewRunner::Event& event) {
        if (const auto* output = event.as<BrewRunner::Event::Output>()) {
            if (!announced) {
                announced = true;
                if (!relay.send(Event::caskInstallRunning(token)))
                    return false;
            }
            return relay.send(Event::output(output->line));
        }
        if (const auto* completed = event.as<BrewRunner::Event::Completed>())
            return relay.send(Event::completed(completed->exitCode));
        return relay.send(Event::canceled());
    });
    relay.finish();
}

std::optional<std::string> Runner::fixedCaskToken(const SetupRemediation& remedy) {
    using R = SetupRemediation;
    if (remedy.as<R::InstallWarp>())
        return "warp";
    if (remedy.as<R::InstallRoruVO>())
        return "homebrew-app";
    if (remedy.as<R::InstallClaudeDesktop>())
        return "claude";
    if (remedy.as<R::InstallZed>())
        return "zed";
    if (remedy.as<R::InstallCursor>())
        return "cursor";
    if (remedy.as<R::InstallDevinDesktop>())
        return "devin-desktop";
    if (remedy.as<R::InstallVSCode>())
        return "visual-studio-code";
    if (remedy.as<R::InstallObsidian>())
        return "obsidian";
    if (remedy.as<R::InstallTolaria>())
        return "tolaria";
    if (remedy.as<R::InstallCodexCLI>())
        return "codex";
    if (remedy.as<R::InstallChatGPTDesktop>())
        return "chatgpt";
    return std::nullopt;
}

void Runner::installCaskPackage(const Continuation& continuation,
                                const std::optional<std::string>& displayName,
                                const std::string& token,
                                const std::string& privilegedReason) const {
    if (endWithoutHomebrew(*this, continuation))
        return;
    taskStream(continuation, *this,
               [name = displayName.value_or(token), token, privilegedReason](
                   const Continuation& out, const Runner& runner, std::stop_token stop) {
                   refreshIndexWhenClaimed(runner, out, stop);
                   if (!out.send(Event::output("Installing " + name + " with Homebrew…"))) {
                       out.finish(); // the reader has gone: nothing is started
                       return;
                   }
                   auto install = runner.brewRunner().installCask(
                       token, privilegedReason, BrewRunner::CaskRecoveryPolicy::none());
                   relayCaskInstall(install, token, out, std::move(stop));
               });
}

void Runner::installClaudeCLI(const Continuation& continuation,
                              const std::string& privilegedReason) const {
    if (endWithoutHomebrew(*this, continuation))
        return;
    taskStream(
        continuation, *this,
        [privilegedReason](const Continuation& out, const Runner& runner, std::stop_token stop) {
            refreshIndexWhenClaimed(runner, out, stop);
            out.send(Event::output("Installing the Claude Code CLI with Homebrew…"));
            auto inner = runner.brewRunner().installCask(kClaudeCodeCask, privilegedReason,
                                                         BrewRunner::CaskRecoveryPolicy::none());
            bool announced = false;
            bool canceled = false;
            std::int32_t lastExitCode = -1; // also when the install ends without a code
            readInstall(inner, stop, [&](const BrewRunner::Event& event) {
                if (const auto* output = event.as<BrewRunner::Event::Output>()) {
                    if (!announced) {
                        announced = true;
                        if (!out.send(Event::caskInstallRunning(kClaudeCodeCask)))
                            return false;
                    }
                    return out.send(Event::output(output->line));
                }
                if (const auto* completed = event.as<BrewRunner::Event::Completed>()) {
                    lastExitCode = completed->exitCode;
                    return true;
                }
                canceled = true;
                return false; // nothing after `canceled` matters
            });
            if (canceled || stop.stop_requested()) {
                out.send(Event::canceled());
                out.finish();
                return;
            }
            if (lastExitCode == 0)
                runner.enableClaudeCodeAutoUpdate(out);
            out.send(Event::completed(lastExitCode));
            out.finish();
        });
}

void Runner::installBrewPackage(const Continuation& continuation, const BrewPackage& package,
                                const std::string& privilegedReason) const {
    if (package.kind == BrewPackage::Kind::cask)
        installCaskPackage(continuation, package.displayName, package.token, privilegedReason);
    else
        installFormulaPackage(continuation, package);
}

void Runner::installFormulaPackage(const Continuation& continuation,
                                   const BrewPackage& package) const {
    taskStream(continuation, *this,
               [package](const Continuation& out, const Runner& runner, std::stop_token stop) {
                   out.send(Event::output("Installing " + package.displayName + " with Homebrew…"));
                   const auto result = runner.installFormula(package.token, out, stop);
                   out.send(result.ending());
                   out.finish();
               });
}

void Runner::installGh(const Continuation& continuation) const {
    taskStream(continuation, *this,
               [](const Continuation& out, const Runner& runner, std::stop_token stop) {
                   const auto result = runner.installFormula("gh", out, stop);
                   out.send(result.ending());
                   out.finish();
               });
}

} // namespace qrvn
