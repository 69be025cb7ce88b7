#pragma once
// The one entry point for carrying out a remedy the user accepted. `run` turns a
// `SetupRemediation` into a stream of events (output lines, then exactly one `completed` or
// `canceled`) and does the work while the stream is read. A remedy runs in one of three ways:
// inline (done, and its stream finished, before `run` returns), in a task, or in a cancellable
// task, whose programs are attached to a `CancellableProcess` so that a reader who walks away
// stops the program that runs and every program started later.
//
// A task is a detached thread that holds what it touches by shared ownership (the stream's
// continuation, a copy of the runner, the `CancellableProcess`) and stops at its stop token. It
// is never joined: the termination handler only asks it to stop, from whatever thread the reader
// left on. A cancelled remedy starts nothing new: it tests its stop token before each program and
// each pause, and pauses only on the runner's `clock`.

#include "configuration/PellumHandoff.h"
#include "configuration/ProjectTemplate.h"
#include "downloads/PKGInstaller.h"
#include "homebrew/BrewRunner.h"
#include "model/ProductConfig.h"
#include "model/SetupRemediation.h"
#include "probing/Architecture.h"
#include "probing/CommandLineToolsHealth.h"
#include "probing/XcodeLicense.h"
#include "runner/SoftwareUpdateListing.h"
#include "services/AccountRecordReading.h"
#include "services/CancellableProcess.h"
#include "services/DefaultAddresses.h"
#include "services/DefaultAppSetting.h"
#include "services/FileAppendWriter.h"
#include "services/FileSystemOperating.h"
#include "services/HTTPFetching.h"
#include "services/ProcessRunning.h"
#include "support/Clock.h"
#include "support/EventStream.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace qrvn {

struct SetupRemediationRunner {
    using OfferedMacOSUpdate = qrvn::OfferedMacOSUpdate;

    struct Event {
        struct Output { // one line of progress text or of a program's output
            std::string line;
            bool operator==(const Output&) const = default;
        };
        struct Heartbeat { // inserted only by the reader's keep-alive wrapper
            std::string text;
            bool operator==(const Heartbeat&) const = default;
        };
        struct Completed { // 0 is success
            std::int32_t exitCode = 0;
            bool operator==(const Completed&) const = default;
        };
        struct OpenBrowser {
            std::string url;
            std::optional<std::string> code;
            bool operator==(const OpenBrowser&) const = default;
        };
        struct CompletionField {
            std::string key;
            std::string value;
            bool operator==(const CompletionField&) const = default;
        };
        struct CompletionFlag {
            std::string key;
            bool value = false;
            bool operator==(const CompletionFlag&) const = default;
        };
        struct CaskInstallRunning {
            std::string caskToken;
            bool operator==(const CaskInstallRunning&) const = default;
        };
        struct PasswordAsked {
            int times = 0;
            bool operator==(const PasswordAsked&) const = default;
        };
        struct Canceled {
            bool operator==(const Canceled&) const = default;
        };

        std::variant<Output, Heartbeat, Completed, OpenBrowser, CompletionField, CompletionFlag,
                     CaskInstallRunning, PasswordAsked, Canceled>
            value;

        static Event output(std::string line) { return {Output{std::move(line)}}; }
        static Event heartbeat(std::string text) { return {Heartbeat{std::move(text)}}; }
        static Event completed(std::int32_t exitCode) { return {Completed{exitCode}}; }
        static Event openBrowser(std::string url, std::optional<std::string> code) {
            return {OpenBrowser{std::move(url), std::move(code)}};
        }
        static Event completionField(std::string key, std::string value) {
            return {CompletionField{std::move(key), std::move(value)}};
        }
        static Event completionFlag(std::string key, bool value) {
            return {CompletionFlag{std::move(key), value}};
        }
        static Event caskInstallRunning(std::string token) {
            return {CaskInstallRunning{std::move(token)}};
        }
        static Event passwordAsked(int times) { return {PasswordAsked{times}}; }
        static Event canceled() { return {Canceled{}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Event&) const = default;
    };

    using Stream = EventStream<Event>;
    using Continuation = Stream::Continuation;

    // How a remedy is handed over by `run`.
    enum class Kind { inlined, task, cancellableTask };
    struct Dispatch {
        Kind kind = Kind::task;
        // The text the password dialog shows, for the remedies that ask for one: the caller's
        // privileged reason, or a fixed text of the remedy's own.
        std::optional<std::string> passwordText;
        bool operator==(const Dispatch&) const = default;
    };

    std::optional<std::filesystem::path> brewPath;
    std::shared_ptr<ProcessRunning> process;
    std::shared_ptr<FileSystemOperating> fs;
    std::shared_ptr<HTTPFetching> http;
    std::shared_ptr<XcodeLicense::EvidenceRecord> licenseEvidence;
    double licenseCheckTimeout = 10;
    bool isAdministrator = true;
    std::shared_ptr<AccountRecordReading> account;
    double shellRecordRereadInterval = 1;
    std::shared_ptr<DefaultAppSetting> defaultApps;
    std::optional<std::filesystem::path> downloadWorkFolder;
    bool pellumOfferEnabled = true;
    std::optional<PellumHandoff> pellumHandoff;
    // Every pause of a remedy goes through this clock.
    std::shared_ptr<Clock> clock = Clock::system();
    // This Mac's processor: the Java packages looked up and downloaded are for it.
    Architecture architecture = Architecture::appleSilicon;
    // The once-per-process Homebrew index refresh, kept by the application's process-wide state
    // (flow/RunnerProcessWideState.h): `claimBrewIndexRefresh` answers true at most once, and
    // only after the refresh was accepted; `acceptBrewIndexRefresh` accepts it.
    std::function<bool()> claimBrewIndexRefresh = [] { return false; };
    std::function<void()> acceptBrewIndexRefresh = [] {};

    // Starts the remedy and returns its stream; never fails. Unbounded: no event is dropped.
    Stream run(const SetupRemediation& remedy, const std::string& privilegedReason) const;

    // The sentence the password dialog shows for a remedy: the edition's entry for the remedy's
    // identifier, else its policy-wide reason, else its display name.
    static std::string privilegedReason(const SetupRemediation& remedy,
                                        const ProductConfig& config);

    // How `run` hands the remedy over, and the password text it passes on.
    static Dispatch dispatch(const SetupRemediation& remedy, const std::string& privilegedReason);

    using TaskBody =
        std::function<void(const Continuation&, const SetupRemediationRunner&, std::stop_token)>;
    using CancellableTaskBody =
        std::function<void(const Continuation&, const SetupRemediationRunner&,
                           const std::shared_ptr<CancellableProcess>&, std::stop_token)>;

    // Runs the body in a task; the stream's end asks the task to stop. The body finishes the
    // continuation itself.
    static void taskStream(const Continuation& continuation, SetupRemediationRunner runner,
                           TaskBody body);
    // The same with a fresh `CancellableProcess`, cancelled with the task.
    static void cancellableTaskStream(const Continuation& continuation,
                                      SetupRemediationRunner runner, CancellableTaskBody body);

    // Runs the command line unchanged in a login zsh ("/bin/zsh -lc") with the application's
    // environment and sends every line it prints as `output`, also lines after its exit. Returns
    // the exit status; -1 when no exit came or the shell could not start ("Couldn't start: " and
    // the reason are sent). Never finishes the stream nor sends `completed`. A stop request (or
    // a reader who walked away) ends the reading, which stops the shell and its tree.
    // `parameters`, when given, are the script's positional parameters ("$1", …), each an
    // argument of its own ("/bin/zsh -lc <command> zsh <parameters…>").
    std::int32_t streamLoginShellCommand(const std::string& command,
                                         const Continuation& continuation,
                                         std::stop_token stop = {},
                                         const std::vector<std::string>& parameters = {}) const;

    struct SoftwareUpdateList {
        std::optional<std::string> label; // the Command Line Tools label to install
        std::string listing;              // standard output, "\n", standard error
    };
    // Runs "softwareupdate -l" attached to `step`, so that cancelling the step stops it; its exit
    // status is not looked at. A program that cannot start, or a step already cancelled, gives
    // no label and an empty listing.
    SoftwareUpdateList listSoftwareUpdates(CancellableProcess& step) const;

    // Pauses on the runner's clock; false when the stop token ended the pause.
    bool pause(Seconds duration, std::stop_token stop) const;

    // The Homebrew runner of the Homebrew remedies: this runner's `brew` (empty when absent),
    // services and clock, the standard waits, this Mac's processor, and `isAdministrator` as
    // given (the Java cask passes the runner's own; the others, true).
    BrewRunner brewRunner(bool administrator = true) const;

    // ---- starter projects, the Jupyter project, Git and the GitHub sign-in ----------------
    // Where a template's tree is: by default among the resources the program ships.
    std::function<std::optional<std::filesystem::path>(ProjectTemplate)> projectTemplateSource =
        projectTemplateResourceURL;
    // GitHub's host name: the sign-in's host and the host of its device page; a fetched skill's
    // repository is "https://" + this + "/" + repo.
    std::string githubHost = DefaultAddresses::shared().githubHost;

    // Copies the template's example project into `destinationPath` (else ~/Projects), sends the
    // copier's lines and `completed` (0 when the project is in place, else 1), and finishes.
    // Runs inline, unless permissions refuse the copy: then a cancellable task copies again with
    // administrator rights (its password dialog showing `privilegedReason`). Never throws.
    void createStarterProject(ProjectTemplate projectTemplate,
                              const std::optional<std::string>& destinationPath,
                              const std::string& privilegedReason,
                              const Continuation& continuation) const;
    // ~/Projects/Jupyter-Notebooks: copied when nothing is there (again with administrator
    // rights when permissions refuse it); uv runs only while the folder is this app's project
    // waiting for its environment; the server settings are written only when missing. The
    // set-up shell is attached to `step`. Finishes the stream.
    void setUpJupyterProject(const Continuation& continuation,
                             const std::shared_ptr<CancellableProcess>& step, std::stop_token stop,
                             const std::string& privilegedReason = {}) const;
    // Starts a task that gives Git the name, the email and its defaults, and finishes the stream.
    void configureGit(const Continuation& continuation, const std::string& name,
                      const std::string& email) const;
    // GitHub's browser sign-in through gh: one `openBrowser` with the device page and the code
    // read before it; only "gh auth status" decides the outcome. Finishes the stream.
    void signInToGitHub(const Continuation& continuation, std::stop_token stop) const;
    // ---- PATH repairs and the Homebrew finish: one line added to ~/.zprofile ----
    // Each sends its lines and one `completed`, and finishes the stream.

    // Puts `directory` at the front of PATH (escaped for double quotes) unless the file's text
    // already mentions it, comments included. A directory holding a control character is
    // refused (1): its line would not stay one line.
    void repairPath(const Continuation& continuation, const std::string& directory) const;
    // Adds Homebrew's set-up line unless an active line runs this brew's `shellenv`.
    void repairHomebrewPath(const Continuation& continuation) const;
    // Adds the set-up line where missing (a bare `brew shellenv` line counts), then checks in a
    // new login shell that HOMEBREW_PREFIX is set or Homebrew leads PATH.
    void finishHomebrewSetup(const Continuation& continuation) const;
    // "/opt/homebrew/bin/brew", else "/usr/local/bin/brew", whichever exists; else none.
    std::optional<std::string> installedBrewPath() const;
    // Adds `eval "$(<brew> shellenv)"` under its marker to ~/.zprofile unless it is there.
    // Throws FileAppendWriter::WriteError.
    FileAppendWriter::DiffPreview appendBrewShellenvLine(const std::string& brewPath,
                                                         bool acceptsBareBrew) const;
    // ---- remedies run as root through the password dialog (sudo -A) ----
    // Each sends its lines and one `completed` or `canceled`, finishes the stream and cleans
    // the password session up on every ending. A step cancelled before the start starts
    // nothing and ends `canceled`.

    // Points the system at "/Library/Developer/CommandLineTools" ("xcode-select --switch" as
    // root) and reads the setting back: "clt_path" "switch_only" and 0 only when it reads back
    // as exactly that folder, 1 otherwise; sudo's own status when the switch fails.
    void switchDeveloperDirectory(const std::string& prompt, CancellableProcess& step,
                                  const Continuation& continuation) const;
    // Agrees to Xcode's licence ("xcodebuild -license accept" as root), then checks the selected
    // developer folder again within `licenseCheckTimeout` and stores the evidence of an Xcode
    // selected; 1 with the check's lines when it still refuses, else 0.
    void acceptXcodeLicense(const Continuation& continuation, CancellableProcess& step) const;
    // Makes "/bin/zsh" the account's login shell ("chsh" as root) and confirms it in the account
    // record: at most six reads, `shellRecordRereadInterval` apart on the runner's clock; 3 when
    // the record never shows it.
    void switchLoginShellToZsh(const Continuation& continuation, CancellableProcess& step,
                               std::stop_token stop) const;

    // ---- Apple's Command Line Tools (CommandLineToolsRemedy.cpp)
    // How long the software-update catalogue may stay silent before it counts as out of reach.
    double softwareUpdateCatalogSampleSeconds = 10;
    // `absent` without the tools folder; otherwise `damaged` only when the compiler look-up
    // ("xcrun --find clang", 15 s on the runner's clock) ended in time with a non-zero status
    // and without a word of the licence; `healthy` in every other case.
    CommandLineToolsHealth checkCommandLineToolsHealth() const;
    // Installs (or reinstalls) the tools, or only switches the developer directory to working
    // tools; `prompt` is the password dialog's text. Sends its lines, then one `completed` or
    // `canceled`, and finishes the stream. The listings and the root install are attached to
    // `step`; a cancelled step starts nothing new: no second listing, no `touch`, no `rm`.
    void installCommandLineTools(const std::string& prompt, const Continuation& continuation,
                                 const std::shared_ptr<CancellableProcess>& step,
                                 std::stop_token stop = {}) const;
    // Agent skills, MCP servers and the agents' environment note.
    // The application's resource folder; unset: the running program's own.
    std::optional<std::filesystem::path> resourcesFolder;
    // The bundled skill folder `name` in the resource subfolder "skills", when it is a folder.
    std::optional<std::filesystem::path> skillResourceURL(const std::string& name) const;
    // Inline for a bundled skill; a fetched one runs in a task.
    void installSkill(const Continuation& continuation, const AgentSkill& skill) const;
    // Clones the repository into a fresh working folder, checks out the pin and installs the
    // subfolder; the working folder is removed whatever happened. True when installed.
    bool fetchSkill(const AgentSkill& skill, const std::string& repo, const std::string& subpath,
                    const std::string& pin, const Continuation& continuation,
                    std::stop_token stop = {}) const;
    void addMCPServer(const Continuation& continuation, const MCPServer& server,
                      const std::optional<std::string>& apiKey) const;
    void documentEnvironment(const Continuation& continuation) const;

    // ---- apps downloaded from their makers, and the editor's hand-off (AppDownloadRemedy.cpp)
    // Installs the app in a task and turns the installer's events into lines: `completed` 0
    // only when the installer completed without a failed follow-up, else 1; the installer's
    // `canceled` is relayed alone. The maker's editor app ends at once with `completed(1)`
    // while it is not offered; otherwise its stream carries "pellum_handoff_written" before
    // `completed`, true once the runner's record was written after the install.
    void downloadApp(const Continuation& continuation, const DownloadableApp& app) const;
    // Writes the record as ~/Library/Application Support/Pellum/setup-handoff.json, replaced
    // whole and readable by its owner alone. False, with the disk untouched, when not enabled
    // or when the encoding is missing, empty or 4096 bytes or more; false when the folder or
    // the file cannot be written. Never throws.
    static bool writePellumHandoff(FileSystemOperating& fs, bool enabled,
                                   const PellumHandoff& handoff);
    // ---- Java: Temurin from Homebrew or from Adoptium's package, JAVA_HOME (JavaRemedies.cpp)
    // The Temurin cask's recoveries: a reinstall when its JDK is gone, Adoptium's package
    // when Homebrew needs a terminal (looked up through `brew`'s Adoptium client), then
    // "temurin@21" and "temurin@17".
    static BrewRunner::CaskRecoveryPolicy temurinCaskRecoveryPolicy(const BrewRunner& brew);
    // The Temurin cask through Homebrew, then JAVA_HOME. Without Homebrew: its sentence and
    // `completed(-1)`, in the builder. Otherwise starts a task; finishes the stream.
    void installTemurin(const Continuation& continuation, const std::string& reason) const;
    // Relays the cask install: `caskInstallRunning` before its first line, "java_path" after
    // a success, then JAVA_HOME; ends with the install's code (-1 when none came).
    void relayTemurinCask(BrewRunner::Stream inner, const Continuation& continuation,
                          std::stop_token stop = {}) const;
    // The newest Temurin from Adoptium's package, without Homebrew, then JAVA_HOME. Starts a
    // task; finishes the stream.
    void installTemurinPackage(const Continuation& continuation, const std::string& reason) const;
    // The versions to try, newest first, for Adoptium's newest feature release (none: not
    // known); at most `maximumJavaVersionsTried`, the last always 25.
    static constexpr int javaLTSVersion = 25;
    static constexpr std::size_t maximumJavaVersionsTried = 16;
    static std::vector<int> temurinPackageVersions(std::optional<std::int64_t> featureRelease);
    // Turns the package installer's events into lines; ends with 0 after its `completed`, 1
    // after its `error` (the later one counts), -1 when neither came.
    void relayTemurinPackage(PKGInstaller::Stream inner, int shownVersion,
                             const Continuation& continuation, std::stop_token stop = {}) const;
    // JAVA_HOME in ~/.zprofile, inline: "Done. …" and 0, or 1 when it could not be written.
    void setJavaHome(const Continuation& continuation) const;
    // Adds the JAVA_HOME block to ~/.zprofile unless an active line exports it, after a backup
    // copy made only when none exists; sends its line. False when it could not be written.
    bool writeJavaHomeToZprofile(const Continuation& continuation) const;
    // ---- Homebrew's own install, the shell set-up and the Homebrew package remedies ----
    // (HomebrewRemedies.cpp, BrewPackageRemedies.cpp)

    // Runs Homebrew's installer in a task and relays its events (its lines, `passwordAsked`
    // before a failed end, one `completed` or `canceled`); an installer stream that ends bare
    // ends this one with `completed(-1)`. Uses neither `brewPath` nor the caller's reason.
    void installHomebrew(const Continuation& continuation) const;
    // Writes the managed blocks of ~/.zprofile and ~/.zshrc and the private ~/.env; sends the
    // configurator's lines and `completed` (0 when every step worked, else 1). Inline.
    void configureShell(const Continuation& continuation) const;
    // Adds "export CLAUDE_CODE_PACKAGE_MANAGER_AUTO_UPDATE=1" under its marker to ~/.zprofile
    // unless the file's text mentions the variable anywhere (comments included). Sends exactly
    // one `output` line; never `completed`, never finishes.
    void enableClaudeCodeAutoUpdate(const Continuation& continuation) const;

    // The cask token of the eleven remedies that install one fixed cask; none for the others.
    static std::optional<std::string> fixedCaskToken(const SetupRemediation& remedy);
    // Without Homebrew: the Homebrew-missing line and `completed(-1)`, before `run` returns.
    // Otherwise a task: the index refresh when this is the first Homebrew remedy after it was
    // accepted, "Installing <name> with Homebrew…", then the cask install relayed, with one
    // `caskInstallRunning` before its first line.
    void installCaskPackage(const Continuation& continuation,
                            const std::optional<std::string>& displayName, const std::string& token,
                            const std::string& privilegedReason) const;
    // The Claude Code command-line tool's cask; after its success, `enableClaudeCodeAutoUpdate`
    // before `completed`. Homebrew missing as for a cask.
    void installClaudeCLI(const Continuation& continuation,
                          const std::string& privilegedReason) const;
    // A catalogue package by kind: a cask through `installCaskPackage` (its display name and
    // token), a formula through `installFormulaPackage`.
    void installBrewPackage(const Continuation& continuation, const BrewPackage& package,
                            const std::string& privilegedReason) const;
    // In a task: "Installing <display name> with Homebrew…", then the formula install of the
    // package's token; `canceled`, or `completed` with its exit code.
    void installFormulaPackage(const Continuation& continuation, const BrewPackage& package) const;
    // In a task: the formula install of "gh", without a line of its own.
    void installGh(const Continuation& continuation) const;

    // ---- Homebrew formulae: the shared install, the index refresh, a package the user typed
    // (HomebrewFormula.cpp, UserFormulaRemedy.cpp)
    struct FormulaInstallResult {
        std::int32_t exitCode = -1; // Homebrew's; -1 without Homebrew or without an exit
        bool canceled = false;      // the step was cancelled (the exit code then means nothing)
        bool succeeded() const { return !canceled && exitCode == 0; }
        // How a remedy that ends with the install ends: `canceled`, or `completed` with the code.
        Event ending() const { return canceled ? Event::canceled() : Event::completed(exitCode); }
        bool operator==(const FormulaInstallResult&) const = default;
    };
    // `brew install <name>` (the index refreshed first when `claimBrewIndexRefresh` allows),
    // sending Homebrew's lines as `output`. Never sends `completed` or `canceled`, never
    // finishes: its caller does. Without Homebrew: the "isn't installed yet" line and -1. A stop
    // request stops Homebrew and gives `canceled`.
    FormulaInstallResult installFormula(const std::string& name, const Continuation& continuation,
                                        std::stop_token stop = {}) const;
    // How long `brew update` may run before it is stopped.
    static constexpr double brewUpdateTimeLimit = 180;
    // `brew update`, its lines sent as `output`, stopped after `brewUpdateTimeLimit` on the
    // runner's clock. Never fails the caller: a failed, unstartable or stopped update adds one
    // line saying the install goes ahead without it. Sends nothing without Homebrew.
    void refreshHomebrewIndex(const Continuation& continuation, std::stop_token stop = {}) const;
    // Where the not-found line sends the user to look a package up.
    std::string packageSearchAddress = DefaultAddresses::shared().homebrewPackageSearch;
    // Installs a package whose name the user typed (already validated): nothing when it is
    // installed, a look-up unless the name is tap-qualified, `brew install -- <name>` with the
    // password dialog at hand, then a check that it is really there; sends
    // "user_package_requested" unless the run ends `canceled`. Finishes the stream.
    void installUserFormula(const Continuation& continuation, const std::string& name,
                            UserPackageInput::InputForm form) const;
    // ---- language runtimes: uv and Python, mise and its tools, Rust through rustup ----
    // Each sends its lines, then one `completed` or `canceled`, and finishes the stream; a stop
    // request ends the program that runs and starts nothing new.

    // rustup's installer script: an "https://" address, else refused before anything runs.
    std::string rustupInstallScript = DefaultAddresses::shared().rustupInstallScript;
    // Makes the fresh private (0700) folder the script is saved in; it is removed afterwards on
    // every path. Throws PlatformError.
    std::function<std::filesystem::path()> makeRustupScriptFolder = defaultRustupScriptFolder;
    static constexpr const char* rustupScriptFolderPrefix = "qrvn-rustup-";
    static constexpr const char* rustupScriptName = "rustup-init.sh";
    // A new folder "qrvn-rustup-<UUID>" in the private temporary folder, mode 0700.
    static std::filesystem::path defaultRustupScriptFolder();
    // Saves the script at `address` to `script` with curl (https only, TLS 1.2 or later, no
    // progress, failing on an HTTP error) and runs it with sh, unattended and leaving the shell
    // files alone, only when curl ended 0. Both values reach the shell single-quoted.
    static std::string rustupCommand(const std::string& address,
                                     const std::filesystem::path& script);
    // "mise use -g <tool>", after "<prelude> && " when there is one.
    static std::string miseCommand(const std::string& tool,
                                   const std::optional<std::string>& prelude);

    // Installs uv with Homebrew (accepting the index refresh first when `refreshIndex`), puts
    // uv's folder on PATH, then installs the latest Python with uv as the default.
    void installUv(const Continuation& continuation, bool refreshIndex, std::stop_token stop) const;
    // Installs mise with Homebrew and activates it in ~/.zprofile and ~/.zshrc.
    void installMise(const Continuation& continuation, std::stop_token stop) const;
    // "mise use -g <tool>" in a login shell, after `prelude` (joined by " && ").
    void installToolWithMise(const Continuation& continuation, const std::string& tool,
                             const std::optional<std::string>& prelude, std::stop_token stop) const;
    // rustup's script, saved and then run (see `rustupCommand`); cargo's folder goes on PATH
    // only after it ended 0.
    void installRustup(const Continuation& continuation, std::stop_token stop) const;
};

// The termination handler of a task-backed remedy: asks its task to stop.
std::function<void()> cancelTaskOnTermination(std::stop_source task);
// The termination handler of a cancellable task: marks the step cancelled, cancels its current
// program (outside the step's lock) and asks the task to stop.
std::function<void()> cancelProcessAndTask(std::shared_ptr<CancellableProcess> step,
                                           std::stop_source task);

// Relays an inner stream into a remedy's stream. It notes whether `completed` or `canceled` was
// sent; `finish` sends `completed(-1)` when neither was (an inner stream that ended bare), so
// that every remedy's stream ends with exactly one, and then finishes the stream.
class RelayEnding {
public:
    explicit RelayEnding(SetupRemediationRunner::Continuation out) : out_(std::move(out)) {}
    // False when the reader has gone.
    bool send(SetupRemediationRunner::Event event);
    bool ended() const { return ended_; }
    void finish();

private:
    SetupRemediationRunner::Continuation out_;
    bool ended_ = false;
};

// "Downloaded %.1f MB of %.1f MB" of the bytes received and the total, in units of 1,048,576
// bytes; "Downloaded %.1f MB" when no total is known or it is 0 or less.
std::string downloadProgressLine(std::int64_t bytesReceived,
                                 std::optional<std::int64_t> totalBytes);

std::ostream& operator<<(std::ostream& os, const SetupRemediationRunner::Event& event);
std::ostream& operator<<(std::ostream& os, SetupRemediationRunner::Kind kind);

} // namespace qrvn
