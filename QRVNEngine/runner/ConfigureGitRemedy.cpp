// The Git remedy: the user's name and email, a few safe global defaults and the global ignore
// file, through one command line in the login shell.

#include "runner/SetupRemediationRunner.h"

#include "configuration/GitGlobalConfig.h"

namespace qrvn {

void SetupRemediationRunner::configureGit(const Continuation& continuation, const std::string& name,
                                          const std::string& email) const {
    // The name and email reach the shell single-quoted: as data, never as code.
    taskStream(continuation, *this,
               [command = gitGlobalConfigCommand(name, email)](const Continuation& out,
                                                               const SetupRemediationRunner& runner,
                                                               std::stop_token stop) {
                   out.send(Event::output("Saving your Git name and email…"));
                   const auto status = runner.streamLoginShellCommand(command, out, stop);
                   if (stop.stop_requested()) {
                       out.send(Event::canceled());
                       out.finish();
                       return;
                   }
                   if (status == 0)
                       out.send(Event::output("Saved in ~/.gitconfig, with a list of files for "
                                              "Git to ignore in ~/.config/git/ignore."));
                   out.send(Event::completed(status));
                   out.finish();
               });
}

} // namespace qrvn
