/*
 * Takes the snapshot of the Mac by running small system programs and looking for known files,
 * folders and apps. profile() hands the detectors to concurrently as one group, so none of them
 * may rely on another's result, and then copies what they found into a SystemProfile. The
 * detectors change no member and share just the shell and the file system objects. What cannot be
 * found out mostly becomes an absent or negative value, but an undecided administrator check
 * counts as yes.
 */
#include "probing/SystemProfiler.h"

#include "probing/DownloadableApp.h"
#include "probing/HomebrewEvidence.h"
#include "probing/Probes.h"
#include "probing/XcodeCLTProbe.h"
#include "services/ProcessInfo.h"
#include "services/ShellRunner.h"
#include "support/Concurrently.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace qrvn {

namespace {

// A variable that is set but empty gives an empty string, not an absent value, so a caller's
// value_or does not replace it.
std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::string loginName() {
    std::vector<char> buffer(16384);
    struct passwd record {};
    struct passwd* result = nullptr;
    // getpwuid_r also returns 0 when the user has no record, and then leaves the result null, so
    // both are tested. The name points into the local buffer and is copied into the returned
    // string before the buffer goes away.
    if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_name)
        return result->pw_name;
    return {};
}

// Standard output of one of the machine's programs; empty when it cannot be started or runs
// past its time limit.
std::string probeOutput(ProcessRunning& process, const std::string& executable,
                        const std::vector<std::string>& arguments) {
    // The exit status is dropped, so callers judge by the text alone.
    const auto result = runProbeProgram(process, executable, arguments);
    return result ? result->standardOutput : std::string();
}

} // namespace

bool isPlainCommandName(const std::string& name) {
    if (name.empty() || name.front() == '-')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-' || c == '+' || c == '@';
    });
}

// Asks sysctl first because uname reports x86_64 to a process translated by Rosetta, even on Apple
// silicon. The -i option makes sysctl silent about an unknown name, so a Mac without that entry
// gives empty text and uname decides.
Architecture SystemProfiler::detectArchitecture() const {
    if (trimmed(probeOutput(*shell.process, "/usr/sbin/sysctl", {"-in", "hw.optional.arm64"})) ==
        "1")
        return Architecture::appleSilicon;
    const auto machine = trimmed(probeOutput(*shell.process, "/usr/bin/uname", {"-m"}));
    if (machine == "arm64")
        return Architecture::appleSilicon;
    if (machine == "x86_64")
        return Architecture::intel;
    return Architecture::unknown;
}

// Asks the directory service whether the user belongs to the admin group. Only an answer starting
// with "no" gives false; an empty user name, a program that fails to start or any other text gives
// true.
bool SystemProfiler::detectAdministrator() const {
    const std::string user = environmentValue("USER").value_or(loginName());
    if (user.empty())
        return true;
    const std::string output = lowercased(trimmed(probeOutput(
        *shell.process, "/usr/sbin/dseditgroup", {"-o", "checkmember", "-m", user, "admin"})));
    if (hasPrefix(output, "yes"))
        return true;
    if (hasPrefix(output, "no"))
        return false;
    return true;
}

// Looks in two places: the user's shared Java folder, where the entry's name is enough
// ("varnock-21.jdk" counts), and then Varnock's own folder, where a java program must exist inside
// the entry. An error in the first place moves on to the second; an error in the second means no.
bool SystemProfiler::detectVarnockJDK(const std::filesystem::path& home) const {
    try {
        for (const auto& name :
             fs->contentsOfDirectory((home / "Library/Java/JavaVirtualMachines").string()))
            if (hasPrefix(name, "varnock-") && hasSuffix(name, ".jdk"))
                return true;
    } catch (const std::exception&) {
        // An unreadable folder holds no JDK that could be used; the second place still counts.
    }
    std::vector<std::string> entries;
    const std::string jdks = (home / ".varnock/jdks").string();
    try {
        entries = fs->contentsOfDirectory(jdks);
    } catch (const std::exception&) {
        return false;
    }
    for (const auto& name : entries) {
        // Hidden entries such as ".DS_Store" are not JDKs.
        if (hasPrefix(name, "."))
            continue;
        // A JDK can be a plain folder with bin/java or a macOS bundle that keeps it under
        // Contents/Home.
        if (fs->fileExists(jdks + "/" + name + "/bin/java") ||
            fs->fileExists(jdks + "/" + name + "/Contents/Home/bin/java"))
            return true;
    }
    return false;
}

// The pair holds "exists" and "is a folder". An app is a folder bundle, so a plain file of that
// name does not count. The Applications folder in the user's home is tried second.
bool SystemProfiler::appInstalled(const std::string& bundleName) const {
    if (fs->fileExistsIsDirectory("/Applications/" + bundleName) == std::make_pair(true, true))
        return true;
    const auto inHome = (fs->homeDirectory() / "Applications" / bundleName).string();
    return fs->fileExistsIsDirectory(inHome) == std::make_pair(true, true);
}

std::vector<std::string> SystemProfiler::whichAll(const std::string& command) const {
    if (!isPlainCommandName(command))
        return {};
    // Runs in a login shell so that the PATH is the one the user's own setup files build, which
    // can differ from this process's PATH. A shell that gives no result looks the same as a
    // command not found.
    const auto result = runInLoginShell(*shell.process, "/usr/bin/which -a " + command);
    if (!result)
        return {};
    return existingPathsInWhichOutput(result->standardOutput, result->exitCode, *fs);
}

// Returns two lists: first every location found, sorted and without duplicates, then just those on
// the PATH, as whichAll gave them. A filled first list with an empty second one means the command
// is installed but the login shell does not find it.
std::pair<std::vector<std::string>, std::vector<std::string>>
SystemProfiler::commandLocations(const std::string& command,
                                 const std::vector<std::string>& extraCandidates) const {
    auto onPath = whichAll(command);
    std::set<std::string> all(onPath.begin(), onPath.end());
    std::vector<std::string> candidates{"/opt/homebrew/bin/" + command, "/usr/local/bin/" + command,
                                        fs->homeDirectory().string() + "/.local/bin/" + command};
    candidates.insert(candidates.end(), extraCandidates.begin(), extraCandidates.end());
    for (const auto& candidate : candidates)
        if (fs->fileExists(candidate))
            all.insert(candidate);
    return {std::vector<std::string>(all.begin(), all.end()), std::move(onPath)};
}

AITooling SystemProfiler::detectAITooling() const {
    auto app = [this](const char* name) { return [this, name] { return appInstalled(name); }; };
    const std::string home = fs->homeDirectory().string();
    using Locations = std::pair<std::vector<std::string>, std::vector<std::string>>;
    // Names and probes are matched by position and every result is a bool, so a changed order on
    // one side would mix up apps without a compile error.
    auto [claudeApp, cursor, chatgpt, vsCode, devinApp, windsurf, kiro, antigravity, zed, replit,
          warp, intellij, intellijCE] =
        concurrently(app("Claude.app"), app("Cursor.app"), app("ChatGPT.app"),
                     app("Visual Studio Code.app"), app("Devin.app"), app("Windsurf.app"),
                     app("Kiro.app"), app("Antigravity.app"), app("Zed.app"), app("Replit.app"),
                     app("Warp.app"), app("IntelliJ IDEA.app"), app("IntelliJ IDEA CE.app"));
    auto [aider, claude, codex] = concurrently(
        [&]() -> Locations { return commandLocations("aider", {}); },
        [&]() -> Locations { return commandLocations("claude", {home + "/.claude/local/claude"}); },
        [&]() -> Locations { return commandLocations("codex", {}); });

    AITooling tooling;
    tooling.claudeCodeDesktop = claudeApp;
    tooling.cursor = cursor;
    tooling.chatgptDesktop = chatgpt;
    tooling.vsCode = vsCode;
    // Either app bundle sets this one flag.
    tooling.devin = devinApp || windsurf;
    tooling.kiro = kiro;
    tooling.antigravity = antigravity;
    tooling.zed = zed;
    tooling.replit = replit;
    tooling.warpApp = warp;
    tooling.intellij = intellij || intellijCE;
    tooling.aider = !aider.first.empty();
    tooling.claudeCliLocations = claude.first;
    // Filled only when the PATH finds no copy at all. If just ~/.local/bin/claude exists and the
    // PATH misses it, it is listed here; once one copy is on the PATH the list stays empty, even
    // if other copies lie elsewhere.
    tooling.claudeCliOffPathLocations =
        claude.second.empty() ? claude.first : std::vector<std::string>{};
    tooling.claudeCodeCLI = !claude.first.empty();
    tooling.codexCliLocations = codex.first;
    tooling.codexCLI = !codex.first.empty();
    return tooling;
}

Terminals SystemProfiler::detectTerminals() const {
    auto app = [this](const char* name) { return [this, name] { return appInstalled(name); }; };
    auto [iterm, ghostty, warp, hyper, alacritty, kitty, wezterm] =
        concurrently(app("iTerm.app"), app("Ghostty.app"), app("Warp.app"), app("Hyper.app"),
                     app("Alacritty.app"), app("kitty.app"), app("WezTerm.app"));
    // Filled by position, so the order must match the fields of Terminals.
    return Terminals{iterm, ghostty, warp, hyper, alacritty, kitty, wezterm};
}

MarkdownEditors SystemProfiler::detectMarkdownEditors() const {
    // Holds the name as its own string, where the other detectors keep a pointer to a literal: one
    // name here comes from a DownloadableApp, and a pointer into that could outlive it.
    auto app = [this](std::string name) { return [this, name] { return appInstalled(name); }; };
    auto [tolaria, obsidian, pellum] = concurrently(app("Tolaria.app"), app("Obsidian.app"),
                                                    app(DownloadableApp::pellum().bundleName));
    return MarkdownEditors{tolaria, obsidian, pellum};
}

namespace {

// Tries the fixed places in the given order and starts which only when none holds an executable.
// Its answer counts only with status 0, some text and an executable file at that path.
std::optional<std::filesystem::path>
firstExecutableOrWhich(const SystemProfiler& profiler, const std::vector<std::string>& candidates,
                       const std::string& command) {
    for (const auto& candidate : candidates)
        if (profiler.fs->isExecutableFile(candidate))
            return std::filesystem::path(candidate);
    const auto result = runProbeProgram(*profiler.shell.process, "/usr/bin/which", {command});
    if (!result)
        return std::nullopt;
    const auto path = trimmed(result->standardOutput);
    if (result->exitCode == 0 && !path.empty() && profiler.fs->isExecutableFile(path))
        return std::filesystem::path(path);
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> SystemProfiler::findMise() const {
    return firstExecutableOrWhich(*this,
                                  {"/opt/homebrew/bin/mise", "/usr/local/bin/mise",
                                   (fs->homeDirectory() / ".local/bin/mise").string()},
                                  "mise");
}

// Varnock's own folder comes first, so that copy wins over a Homebrew one. findMise tries the
// Homebrew places before the home folder.
std::optional<std::filesystem::path> SystemProfiler::findVarnock() const {
    return firstExecutableOrWhich(*this,
                                  {(fs->homeDirectory() / ".varnock/bin/varnock").string(),
                                   "/opt/homebrew/bin/varnock", "/usr/local/bin/varnock"},
                                  "varnock");
}

// Gathers everything in one blocking call. The lambdas borrow locals by reference, so the probes
// must finish before this returns.
SystemProfile SystemProfiler::profile() const {
    using Path = std::optional<std::filesystem::path>;
    const auto home = fs->homeDirectory();
    // Gives the path back only for an existing folder; a plain file of that name counts as absent.
    auto folderAt = [this](const std::filesystem::path& path) -> Path {
        return fs->fileExistsIsDirectory(path.string()) == std::make_pair(true, true)
                   ? Path(path)
                   : std::nullopt;
    };
    std::jthread versionReader;
    OperatingSystemVersion version;
    // The macOS version is read while the probes run.
    versionReader = std::jthread([&version] { version = ProcessInfo::operatingSystemVersion(); });

    // Bound by position: each name takes the result of the probe at the same place in the call, so
    // add or move both together.
    auto [architecture, shellAndPath, brew, sdkman, mise, jenv, asdf, varnock, tools, java, ai,
          terms, editors, administrator, homebrewApp] =
        concurrently(
            [&] { return detectArchitecture(); },
            [&] {
                // Stays absent when there is no account service or no record. Shell::resolve gets
                // this and the SHELL variable separately and returns both the shell and its path.
                std::optional<std::string> accountShell;
                if (account)
                    if (auto record = account->currentAccount())
                        accountShell = record->shell;
                const char* env = std::getenv("SHELL");
                return Shell::resolve(accountShell,
                                      env ? std::optional<std::string>(env) : std::nullopt);
            },
            [&]() -> Path {
                // The first is Homebrew's usual place on Apple silicon, the second on Intel. With
                // both present, the first wins.
                for (const char* candidate : {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"})
                    if (fs->isExecutableFile(candidate))
                        return std::filesystem::path(candidate);
                return std::nullopt;
            },
            [&]() -> Path {
                const auto init =
                    fs->fileExistsIsDirectory((home / ".sdkman/bin/sdkman-init.sh").string());
                // The init script must be a file, so a leftover .sdkman folder without it does not
                // count. The root folder is returned, not the script.
                return init.first && !init.second ? Path(home / ".sdkman") : std::nullopt;
            },
            [&] { return findMise(); }, [&] { return folderAt(home / ".jenv"); },
            [&] { return folderAt(home / ".asdf"); }, [&] { return findVarnock(); },
            [&] {
                return XcodeCLTProbe{shell, fs, 10.0, XcodeLicense::EvidenceRecord::shared()}
                    .probe();
            },
            [&] {
                return Probes{shell, fs}.javaState();
            },
            [&] { return detectAITooling(); }, [&] { return detectTerminals(); },
            [&] { return detectMarkdownEditors(); }, [&] { return detectAdministrator(); },
            [&] { return appInstalled("Homebrew.app"); });
    // The thread writes to version without a lock, so it must have ended before the value is
    // copied below.
    versionReader.join();
    // Checked even when no Varnock program was found, so the flag can be true without one;
    // SystemProfile::varnockHasJDK tests the program first.
    const bool varnockOwnJDK = detectVarnockJDK(home);

    SystemProfile p;
    p.architecture = architecture;
    p.macosVersion = version;
    p.shell = shellAndPath.first;
    p.loginShellPath = shellAndPath.second;
    p.homebrewPrefix = brew;
    p.sdkmanRoot = sdkman;
    p.miseExecutable = mise;
    p.jenvRoot = jenv;
    p.asdfRoot = asdf;
    p.xcodeCommandLineToolsPath = tools.path;
    p.javaState = java;
    p.aiTooling = ai;
    p.terminals = terms;
    p.markdownEditors = editors;
    p.isAdministrator = administrator;
    // Only damage is kept as a flag. Missing tools show as an absent path, and
    // SystemProfile::commandLineToolsHealth rebuilds the three states from both.
    p.commandLineToolsDamaged = tools.health == CommandLineToolsHealth::damaged;
    p.xcodeLicenseNeedsAcceptance = tools.xcodeLicenseNeedsAcceptance;
    p.xcodeLicenseRefusedByCheck = tools.xcodeLicenseRefusedByCheck;
    p.xcodeLicenseEvidence = tools.xcodeLicenseEvidence;
    p.homebrewApp = homebrewApp;
    p.varnockExecutable = varnock;
    p.varnockHasOwnJDK = varnockOwnJDK;
    return p;
}

} // namespace qrvn
