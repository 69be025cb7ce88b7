#pragma once
// The probes of the Claude Code edition: the `claude` command on the login shell's PATH and on
// disk and its version, the companion `codex`, the GitHub command-line tool and its sign-in, the
// Git identity, the shell start-up files, the agents' note, starter projects and Homebrew. The
// `gh`, Git identity and starter-project probes serve the other editions too. Read-only; a probe
// whose program cannot be started yields its negative value.

#include "configuration/ProjectTemplate.h"
#include "probing/SetupProbeBundle.h"
#include "services/FileSystemOperating.h"
#include "services/ShellRunner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qrvn {

struct ClaudeProbes {
    ShellRunner shell; // its process runner runs every command
    std::shared_ptr<FileSystemOperating> fs;
    // The AI edition is in force: the agents' note is checked as that edition writes it. Set by
    // the edition that runs these probes (probing/ sits below the editions).
    bool isAIApp = false;

    // Every probe, the program runs concurrently; never fails.
    SetupProbeBundle run() const;

    // The existing `claude` programs that `which -a claude` in a login shell reports.
    std::vector<std::string> claudeOnPath() const;
    // `claude --version` behind the output marker: the trimmed text (absent when empty) and
    // the exit status; (absent, -1) when the shell cannot be started.
    std::pair<std::optional<std::string>, std::int32_t> claudeVersion() const;
    // In a Homebrew bin folder, else found by `command -v` in a login shell.
    bool codexPresent() const;
    bool ghPresent() const;
    // Git has a global user name and e-mail; false without running anything when no `git` can
    // be there (no developer tools, no Xcode, no Homebrew git).
    bool gitIdentitySet() const;
    // `gh auth status` exits 0 in a login shell.
    bool ghAuthed() const;
    // The fixed `claude` install locations that exist, in order.
    std::vector<std::string> claudeOnDisk() const;
    // Whether a candidate folder of one of the templates exists.
    bool projectExists(const std::vector<ProjectTemplate>& templates) const;
};

} // namespace qrvn
