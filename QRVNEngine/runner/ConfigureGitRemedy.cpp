// The Git remedy: the user's name and email, a few safe global defaults and the global ignore
// file, through one script in the login shell.

#include "runner/SetupRemediationRunner.h"

#include "configuration/GitGlobalConfig.h"

namespace qrvn {

namespace {

// A value Git would read as an option, or one that could break its line of the settings file.
bool refusedGitValue(const std::string& value) {
    if (value.empty() || value.front() == '-')
        return true;
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

} // namespace

void SetupRemediationRunner::configureGit(const Continuation& continuation, const std::string& name,
                                          const std::string& email) const {
    // Checked again here, whoever built the remedy: nothing runs for a refused value.
    if (refusedGitValue(name) || refusedGitValue(email)) {
        continuation.send(Event::output("Your Git name and email can't be empty, start with a "
                                        "dash or hold line breaks or other control characters. "
                                        "Nothing was changed."));
        continuation.send(Event::completed(1));
        continuation.finish();
        return;
    }
    // The name and email are the script's positional parameters: data, never script text.
    taskStream(
        continuation, *this,
        [parameters = std::vector<std::string>{name, email}](
            const Continuation& out, const SetupRemediationRunner& runner, std::stop_token stop) {
            out.send(Event::output("Saving your Git name and email…"));
            const auto status =
                runner.streamLoginShellCommand(gitGlobalConfigScript(), out, stop, parameters);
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
