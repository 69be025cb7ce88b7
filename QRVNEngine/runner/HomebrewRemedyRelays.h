#pragma once
// How the Homebrew remedies relay an inner install into their own stream. Each relay reads the
// inner stream to its end, stops it when the remedy's reader has gone or the remedy's task is
// asked to stop (dropping the inner stream stops its install and the program it runs), and
// ends the remedy's stream with exactly one `completed` or `canceled`: an inner stream that
// ended without either ends it with `completed(-1)`.

#include "homebrew/BrewRunner.h"
#include "homebrew/HomebrewInstaller.h"
#include "runner/SetupRemediationRunner.h"

#include <stop_token>
#include <string>

namespace qrvn {

// A cask install: each line as `output`, with one `caskInstallRunning(token)` before the first
// (none when the install prints nothing); `completed` and `canceled` as they come. Finishes the
// stream.
void relayCaskInstall(BrewRunner::Stream& install, const std::string& token,
                      const SetupRemediationRunner::Continuation& out, std::stop_token stop = {});

// Homebrew's installer: its lines, `passwordAsked`, `completed` and `canceled` unchanged.
// Finishes the stream.
void relayHomebrewInstall(HomebrewInstaller::Stream& install,
                          const SetupRemediationRunner::Continuation& out,
                          std::stop_token stop = {});

} // namespace qrvn
