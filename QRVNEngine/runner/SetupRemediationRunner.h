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
#include "model/ProductConfig.h"
#include "model/SetupRemediation.h"
#include "probing/XcodeLicense.h"
#include "runner/SoftwareUpdateListing.h"
#include "services/AccountRecordReading.h"
#include "services/CancellableProcess.h"
#include "services/DefaultAppSetting.h"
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
    std::int32_t streamLoginShellCommand(const std::string& command,
                                         const Continuation& continuation,
                                         std::stop_token stop = {}) const;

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

    // Agent skills, MCP servers and the agents' environment note.
    // The application's resource folder; unset: the running program's own.
    std::optional<std::filesystem::path> resourcesFolder;
    // The secure web address of the GitHub host; a skill's repository is this + "/" + repo.
    std::string githubAddress = defaultGitHubAddress();
    static std::string defaultGitHubAddress();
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
};

// The termination handler of a task-backed remedy: asks its task to stop.
std::function<void()> cancelTaskOnTermination(std::stop_source task);
// The termination handler of a cancellable task: marks the step cancelled, cancels its current
// program (outside the step's lock) and asks the task to stop.
std::function<void()> cancelProcessAndTask(std::shared_ptr<CancellableProcess> step,
                                           std::stop_source task);

std::ostream& operator<<(std::ostream& os, const SetupRemediationRunner::Event& event);
std::ostream& operator<<(std::ostream& os, SetupRemediationRunner::Kind kind);

} // namespace qrvn
