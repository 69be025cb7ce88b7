/*
 * Gathers facts about command-line tools and the user's files into a SetupProbeBundle, by looking
 * at the file system and running short commands through a shell. The run method hands over eight
 * tasks, seven probes and one group of file checks, and places their results in the bundle by
 * position. For codex, gh and git, known places on disk are checked before a login shell is used.
 * Where a probe answers yes or no, a shell that cannot start and a command that fails both count
 * as no.
 */
#include "probing/ClaudeProbes.h"

#include "configuration/AIAgentProbes.h"
#include "configuration/AgentEnvDoc.h"
#include "configuration/ShellConfigurator.h"
#include "probing/HomebrewEvidence.h"
#include "probing/SystemProfiler.h"
#include "support/Concurrently.h"
#include "support/Text.h"

#include <array>
#include <exception>
#include <string_view>

namespace qrvn {

namespace {

// The redirection folds error output into the text, so a non-empty text may be an error message;
// read the exit status along with it.
constexpr std::string_view kClaudeVersionCommand = "claude --version 2>&1";
// Both settings must exist: git config --get fails for a missing key, and && carries that failure
// to the exit code. The values themselves are discarded.
constexpr std::string_view kGitIdentityCommand =
    "git config --global --get user.name >/dev/null && "
    "git config --global --get user.email >/dev/null";
constexpr std::string_view kGhAuthCommand = "gh auth status";

// Without developer tools, the git that macOS keeps in /usr/bin is a stub that asks to install
// them, so these places are checked before git is run.
constexpr std::array<std::string_view, 4> kGitPlaces{"/Library/Developer/CommandLineTools",
                                                     "/Applications/Xcode.app",
                                                     "/opt/homebrew/bin/git", "/usr/local/bin/git"};

// The command in the login shell, without the output marker; nothing when the shell cannot be
bool anyExists(const FileSystemOperating& fs, const auto& locations) {
    for (auto location : locations)
        if (fs.fileExists(std::string(location)))
            return true;
    return false;
}

// Present in a Homebrew bin folder, else found by `command -v` in a login shell.
bool commandPresent(const ShellRunner& shell, const FileSystemOperating& fs,
                    const std::string& name) {
    // Only a plain name goes into a path or the shell's command line.
    if (!isPlainCommandName(name))
        return false;
    if (homebrewBinHasCommand(fs, name))
        return true;
    const auto result = runInLoginShell(*shell.process, "command -v " + name);
    return result && result->exitCode == 0 && !trimmed(result->standardOutput).empty();
}

} // namespace

std::vector<std::string> ClaudeProbes::claudeOnPath() const {
    return SystemProfiler{shell, fs, nullptr}.whichAll("claude");
}

std::pair<std::optional<std::string>, std::int32_t> ClaudeProbes::claudeVersion() const {
    const auto output = shell.run(std::string(kClaudeVersionCommand));
    auto text = trimmed(output.text);
    // A command that prints nothing still hands back its exit status, so a quiet success can be
    // told from a failure.
    if (text.empty())
        return {std::nullopt, output.status};
    return {std::move(text), output.status};
}

bool ClaudeProbes::codexPresent() const {
    return commandPresent(shell, *fs, "codex");
}

bool ClaudeProbes::ghPresent() const {
    return commandPresent(shell, *fs, "gh");
}

bool ClaudeProbes::gitIdentitySet() const {
    if (!anyExists(*fs, kGitPlaces))
        return false;
    const auto result = runInLoginShell(*shell.process, kGitIdentityCommand);
    return result && result->exitCode == 0;
}

bool ClaudeProbes::ghAuthed() const {
    // A missing gh also gives false here; ghPresent tells that apart from being signed out.
    const auto result = runInLoginShell(*shell.process, kGhAuthCommand);
    return result && result->exitCode == 0;
}

// PATH plays no part, so this also finds a copy that the login shell cannot see.
std::vector<std::string> ClaudeProbes::claudeOnDisk() const {
    const auto home = fs->homeDirectory();
    const std::array<std::string, 4> locations{"/opt/homebrew/bin/claude", "/usr/local/bin/claude",
                                               (home / ".local/bin/claude").string(),
                                               (home / ".claude/local/claude").string()};
    std::vector<std::string> found;
    for (const auto& location : locations)
        if (fs->fileExists(location))
            found.push_back(location);
    return found;
}

bool ClaudeProbes::projectExists(const std::vector<ProjectTemplate>& templates) const {
    const auto home = fs->homeDirectory();
    for (auto projectTemplate : templates)
        for (const auto& folder : candidateFolders(projectTemplate, home))
            if (fs->fileExists(folder.string()))
                return true;
    return false;
}

// The names bound below follow the order of the tasks. The codex, gh, gitIdentity and ghSignedIn
// results are all bool, so swapping two would still compile but report the wrong fact.
SetupProbeBundle ClaudeProbes::run() const {
    // These checks share one task and run one after another; the initializer below fills the
    // fields by position.
    struct ParentChecks {
        std::vector<std::string> claudeOnDisk;
        bool shellConfigured = false;
        bool agentDocNeeded = false;
        bool projectExists = false;
    };
    // The file-system checks run beside the seven probes.
    auto [onPath, version, codex, gh, gitIdentity, ghSignedIn, homebrew, parent] =
        concurrently([this] { return claudeOnPath(); }, [this] { return claudeVersion(); },
                     [this] { return codexPresent(); }, [this] { return ghPresent(); },
                     [this] { return gitIdentitySet(); }, [this] { return ghAuthed(); },
                     [this] { return HomebrewEvidence::gather(shell, fs); },
                     [this] {
                         return ParentChecks{
                             claudeOnDisk(),
                             ShellConfigurator{fs}.isConfigured(),
                             AgentEnvDoc{fs, nullptr, isAIApp}.needsGuidance(),
                             projectExists({ProjectTemplate::simple, ProjectTemplate::coding}),
                         };
                     });

    return SetupProbeBundle::forPrimaryTool(
        {std::move(onPath), std::move(parent.claudeOnDisk), std::move(version.first),
         version.second, codex, parent.shellConfigured, parent.agentDocNeeded, parent.projectExists,
         gh, gitIdentity, ghSignedIn, std::move(homebrew)});
}

} // namespace qrvn
