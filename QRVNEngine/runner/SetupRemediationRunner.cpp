/*
 * Turns a remedy into a stream of events and starts its work. The run method makes the stream,
 * finds the remedy's case and either calls a procedure directly or hands it to a detached thread
 * through taskStream or cancellableTaskStream. The password text comes from dispatch, which reads
 * kPlans by the case's position. Control also flows backwards: when the reader ends the stream,
 * the task gets a stop request and, for cancellable tasks, the step's process is cancelled.
 * Programs started here obey the same signals.
 */
#include "runner/SetupRemediationRunner.h"

#include "services/LiveProcessCancellation.h"
#include "services/ProcessStops.h"

#include <array>
#include <thread>
#include <type_traits>

namespace qrvn {

namespace {

using Runner = SetupRemediationRunner;
using Kind = Runner::Kind;
using Event = Runner::Event;
using Continuation = Runner::Continuation;

constexpr std::string_view kInstallToolsPassword =
    "Enter your Mac password to install Apple's Command Line Tools.";
constexpr std::string_view kReinstallToolsPassword =
    "Enter your Mac password to reinstall Apple's Command Line Tools.";

// Lines relayed from a program are handed to the reader in batches of at most this many lines
// or bytes: what the program has already written goes over with one lock and one wake-up.
constexpr std::size_t kRelayBatchLines = 256;
// Whichever limit is reached first closes the batch. Lines of 20 bytes reach 256 lines at 5120
// bytes, while lines of 1000 bytes pass 65536 bytes with the 66th.
constexpr std::size_t kRelayBatchBytes = 64 * 1024;

// Relayed lines, kept as one text; the reader makes each `output` event as it reads it, so that
// the events' strings are allocated and freed on the reader's thread alone.
class RelayedLines final : public Runner::Stream::Deferred {
public:
    // Stores where each line ends, not the line itself. After "ab" and "cde" the text is "abcde"
    // and the ends are 2 and 5. The text must grow before its size is noted.
    void add(std::string_view line) {
        text_.append(line);
        ends_.push_back(text_.size());
    }
    // Asked before a further line is taken, so a single very long line still travels whole.
    bool full() const {
        return ends_.size() >= kRelayBatchLines || text_.size() >= kRelayBatchBytes;
    }
    std::size_t size() const override { return ends_.size(); }
    std::optional<Event> make(std::size_t index) override {
        // A line starts where the one before it ended. With the ends 2 and 5, index 1 gives start
        // 2 and length 3. An empty line has the same end as its predecessor and comes out as an
        // empty output event.
        const std::size_t start = index == 0 ? 0 : ends_[index - 1];
        return Event::output(text_.substr(start, ends_[index] - start));
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

// What a remedy hands over, by its case's position in SetupRemediation.
enum class Password { none, reason, installTools, reinstallTools };
struct Plan {
    Kind kind;
    Password password;
};
// The row number must equal the case's index in the SetupRemediation variant, because dispatch
// indexes with it directly. The kind in a row doesn't start anything: run chooses between inline
// and task in its own branches, so a change of kind has to be made in both places.
constexpr std::array<Plan, 40> kPlans{{
    {Kind::inlined, Password::none},                   //  0 repairPath
    {Kind::task, Password::none},                      //  1 installUv
    {Kind::task, Password::none},                      //  2 downloadApp
    {Kind::task, Password::reason},                    //  3 installBrewPackage (a cask's)
    {Kind::inlined, Password::none},                   //  4 createProject (Jupyter's: cancellable)
    {Kind::inlined, Password::none},                   //  5 installSkill (a fetched one: task)
    {Kind::task, Password::none},                      //  6 addMCPServer
    {Kind::task, Password::none},                      //  7 configureGit
    {Kind::task, Password::none},                      //  8 installUserFormula
    {Kind::cancellableTask, Password::installTools},   //  9 installCommandLineTools
    {Kind::cancellableTask, Password::reinstallTools}, // 10 reinstallCommandLineTools
    {Kind::cancellableTask, Password::none},           // 11 acceptXcodeLicense
    {Kind::cancellableTask, Password::none},           // 12 switchLoginShellToZsh
    {Kind::task, Password::none},                      // 13 installHomebrew
    {Kind::task, Password::reason},                    // 14 installClaudeCLI
    {Kind::inlined, Password::none},                   // 15 repairHomebrewPath
    {Kind::task, Password::none},                      // 16 finishHomebrewSetup
    {Kind::task, Password::reason},                    // 17 installWarp
    {Kind::task, Password::reason},                    // 18 installRoruVO
    {Kind::task, Password::reason},                    // 19 installClaudeDesktop
    {Kind::task, Password::reason},                    // 20 installZed
    {Kind::task, Password::reason},                    // 21 installCursor
    {Kind::task, Password::reason},                    // 22 installDevinDesktop
    {Kind::task, Password::reason},                    // 23 installVSCode
    {Kind::task, Password::reason},                    // 24 installObsidian
    {Kind::task, Password::reason},                    // 25 installTolaria
    {Kind::task, Password::reason},                    // 26 installCodexCLI
    {Kind::task, Password::reason},                    // 27 installChatGPTDesktop
    {Kind::inlined, Password::none},                   // 28 configureShell
    {Kind::task, Password::none},                      // 29 installMise
    {Kind::task, Password::none},                      // 30 installNodeViaMise
    {Kind::task, Password::none},                      // 31 installRubyViaMise
    {Kind::task, Password::none},                      // 32 installRustViaMise
    {Kind::task, Password::none},                      // 33 installRustup
    {Kind::task, Password::reason},                    // 34 installTemurin
    {Kind::inlined, Password::none},                   // 35 setJavaHome
    {Kind::task, Password::reason},                    // 36 installTemurinPackage
    {Kind::inlined, Password::none},                   // 37 documentEnvironment
    {Kind::task, Password::none},                      // 38 installGh
    {Kind::task, Password::none},                      // 39 githubAuth
}};
// Stops the build when a case is added or removed without its row. It compares the counts alone,
// so after reordering cases the rows must be moved by hand.
static_assert(std::variant_size_v<decltype(SetupRemediation::value)> == kPlans.size());

// A remedy without a procedure: it reports that its work did not start and ends its stream.
void unavailable(const Continuation& out) {
    out.send(Event::completed(-1));
    out.finish();
}

// Starts `work` on a detached thread that owns its copies of what it touches.
template <class F> void startTask(F work) {
    std::thread(std::move(work)).detach();
}

} // namespace

// Gives false at once when the stop came before the wait, so that a cancelled task doesn't depend
// on how the clock treats a wait of that length. Otherwise the clock's answer is passed on, and
// the same token can end the wait early.
bool Runner::pause(Seconds duration, std::stop_token stop) const {
    if (stop.stop_requested())
        return false;
    return clock->sleepFor(duration, std::move(stop));
}

// Copies of a stop_source share one state, so the copy held by this callback stops the task that
// was given the token. The lambda is mutable because request_stop is not a const member.
std::function<void()> cancelTaskOnTermination(std::stop_source task) {
    return [task]() mutable { task.request_stop(); };
}

std::function<void()> cancelProcessAndTask(std::shared_ptr<CancellableProcess> step,
                                           std::stop_source task) {
    // The process is cancelled before the task is told to stop. The shared pointer keeps the step
    // alive for this callback even when the task has already returned and released its own.
    return [step = std::move(step), task]() mutable {
        step->cancel(); // marks it under its lock, cancels the handle outside it
        task.request_stop();
    };
}

// Runs body on its own thread with a copy of the runner, a copy of the continuation and a stop
// token. The caller can return the stream at once, while the body sends events and has to finish
// the stream itself.
void Runner::taskStream(const Continuation& continuation, SetupRemediationRunner runner,
                        TaskBody body) {
    std::stop_source task;
    // Installed before the task starts: a reader that has already gone stops it at once.
    continuation.setOnTermination(cancelTaskOnTermination(task));
    startTask([continuation, runner = std::move(runner), body = std::move(body),
               stop = task.get_token()] { body(continuation, runner, stop); });
}

// Like taskStream, but the body also receives a CancellableProcess to which it attaches the
// programs it starts. The termination callback holds the same object, which is how a cancel
// reaches a program that is running while the body waits for it.
void Runner::cancellableTaskStream(const Continuation& continuation, SetupRemediationRunner runner,
                                   CancellableTaskBody body) {
    auto step = std::make_shared<CancellableProcess>();
    std::stop_source task;
    // Also at a normal end: what the step's programs left running is stopped with them.
    continuation.setOnTermination(cancelProcessAndTask(step, task), StreamTermination::anyEnd);
    startTask([continuation, runner = std::move(runner), body = std::move(body), step,
               stop = task.get_token()] { body(continuation, runner, step, stop); });
}

// Picks the dialog's text from the most specific to the most general: the reason listed for this
// remedy's id, then the policy's common reason, then the product's display name. There is thus a
// text source for each remedy, listed or not.
std::string Runner::privilegedReason(const SetupRemediation& remedy, const ProductConfig& config) {
    const auto& policy = config.spinePolicy;
    if (const auto entry = policy.privilegedReasons.find(remedy.id());
        entry != policy.privilegedReasons.end())
        return entry->second;
    return policy.privilegedActionReason.value_or(config.displayName);
}

// Answers from the remedy alone and starts nothing. The table row is the first answer, and three
// cases are then corrected by their contents: a Jupyter project becomes a cancellable task, a
// fetched skill becomes a task, and a Homebrew package that isn't a cask loses its password text.
Runner::Dispatch Runner::dispatch(const SetupRemediation& remedy,
                                  const std::string& privilegedReason) {
    const Plan plan = kPlans[remedy.value.index()];
    Dispatch result{.kind = plan.kind, .passwordText = std::nullopt};
    // The caller's reason is used only for rows marked reason. The Command Line Tools rows ignore
    // it and show their fixed prompts.
    switch (plan.password) {
    case Password::none:
        break;
    case Password::reason:
        result.passwordText = privilegedReason;
        break;
    case Password::installTools:
        result.passwordText = std::string(kInstallToolsPassword);
        break;
    case Password::reinstallTools:
        result.passwordText = std::string(kReinstallToolsPassword);
        break;
    }
    if (const auto* project = remedy.as<SetupRemediation::CreateProject>();
        project && project->projectTemplate == ProjectTemplate::jupyter)
        result.kind = Kind::cancellableTask;
    if (const auto* skill = remedy.as<SetupRemediation::InstallSkill>();
        skill && skill->skill.source.as<AgentSkill::Source::Fetch>())
        result.kind = Kind::task;
    if (const auto* brew = remedy.as<SetupRemediation::InstallBrewPackage>();
        brew && brew->package.kind != BrewPackage::Kind::cask)
        result.passwordText.reset(); // a formula installs without the password dialog
    return result;
}

// Each branch recognises one case or a small group, starts its procedure with the continuation and
// returns the stream. Inline procedures have done their work before the reader receives the
// stream, so their events must be able to wait in it, which is why it has no bound.
Runner::Stream Runner::run(const SetupRemediation& remedy,
                           const std::string& privilegedReason) const {
    auto [stream, continuation] = Stream::make(); // unbounded
    const Dispatch plan = dispatch(remedy, privilegedReason);
    // Starter projects, the Jupyter project, Git and the GitHub sign-in.
    if (const auto* project = remedy.as<SetupRemediation::CreateProject>()) {
        // The split matches the correction in dispatch: the Jupyter template gets a thread and a
        // cancellable step, while the other templates are called on the caller's thread.
        if (project->projectTemplate == ProjectTemplate::jupyter)
            cancellableTaskStream(
                continuation, *this,
                [privilegedReason](const Continuation& out, const Runner& runner,
                                   const std::shared_ptr<CancellableProcess>& step,
                                   std::stop_token stop) {
                    runner.setUpJupyterProject(out, step, std::move(stop), privilegedReason);
                });
        else
            createStarterProject(project->projectTemplate, project->destinationPath,
                                 privilegedReason, continuation);
        return std::move(stream);
    }
    if (const auto* git = remedy.as<SetupRemediation::ConfigureGit>()) {
        configureGit(continuation, git->name, git->email);
        return std::move(stream);
    }
    if (remedy.as<SetupRemediation::GithubAuth>()) {
        taskStream(continuation, *this,
                   [](const Continuation& out, const Runner& runner, std::stop_token stop) {
                       runner.signInToGitHub(out, std::move(stop));
                   });
        return std::move(stream);
    }
    // PATH repairs in ~/.zprofile (inline) and the Homebrew finish (a task).
    if (const auto* repair = remedy.as<SetupRemediation::RepairPath>()) {
        repairPath(continuation, repair->directory);
        return std::move(stream);
    }
    if (remedy.as<SetupRemediation::RepairHomebrewPath>()) {
        repairHomebrewPath(continuation);
        return std::move(stream);
    }
    if (remedy.as<SetupRemediation::FinishHomebrewSetup>()) {
        // Needs a task because the procedure waits for a login shell; the two repairs above only
        // edit a file. The stop token is unused here: the wait ends by the shell's own time limit.
        taskStream(continuation, *this,
                   [](const Continuation& out, const Runner& runner, std::stop_token) {
                       runner.finishHomebrewSetup(out);
                   });
        return std::move(stream);
    }

    // Remedies run as root through the password dialog, with fixed prompts of their own.
    if (remedy.as<SetupRemediation::AcceptXcodeLicense>()) {
        cancellableTaskStream(continuation, *this,
                              [](const Continuation& out, const Runner& runner,
                                 const std::shared_ptr<CancellableProcess>& step,
                                 std::stop_token) { runner.acceptXcodeLicense(out, *step); });
        return std::move(stream);
    }
    if (remedy.as<SetupRemediation::SwitchLoginShellToZsh>()) {
        cancellableTaskStream(continuation, *this,
                              [](const Continuation& out, const Runner& runner,
                                 const std::shared_ptr<CancellableProcess>& step,
                                 std::stop_token stop) {
                                  runner.switchLoginShellToZsh(out, *step, std::move(stop));
                              });
        return std::move(stream);
    }

    // Apple's Command Line Tools: both cases run one procedure, each with its dialog's text.
    if (remedy.as<SetupRemediation::InstallCommandLineTools>() ||
        remedy.as<SetupRemediation::ReinstallCommandLineTools>()) {
        // The prompt is the one difference between the two cases that reaches the procedure. It
        // comes from the plan, rows 9 and 10, and not from the caller's privilegedReason.
        cancellableTaskStream(
            continuation, *this,
            [prompt = plan.passwordText.value_or("")](
                const Continuation& out, const Runner& runner,
                const std::shared_ptr<CancellableProcess>& step, std::stop_token stop) {
                runner.installCommandLineTools(prompt, out, step, std::move(stop));
            });
        return std::move(stream);
    }

    // Agent skills, MCP servers and the agents' environment note.
    if (const auto* skill = remedy.as<SetupRemediation::InstallSkill>()) {
        installSkill(continuation, skill->skill); // a fetched skill starts its own task
        return std::move(stream);
    }
    if (const auto* mcp = remedy.as<SetupRemediation::AddMCPServer>()) {
        taskStream(continuation, *this,
                   [server = mcp->server,
                    key = mcp->apiKey](const Continuation& out, const Runner& runner,
                                       std::stop_token) { runner.addMCPServer(out, server, key); });
        return std::move(stream);
    }
    if (remedy.as<SetupRemediation::DocumentEnvironment>()) {
        documentEnvironment(continuation);
        return std::move(stream);
    }
    // Apps downloaded from their makers.
    if (const auto* download = remedy.as<SetupRemediation::DownloadApp>()) {
        downloadApp(continuation, download->app); // the editor app, while not offered, inline
        return std::move(stream);
    }
    // Java: the Temurin cask or Adoptium's package (tasks), JAVA_HOME alone (inline).
    if (remedy.as<SetupRemediation::InstallTemurin>()) {
        installTemurin(continuation, plan.passwordText.value_or(privilegedReason));
        return std::move(stream);
    }
    if (remedy.as<SetupRemediation::InstallTemurinPackage>()) {
        installTemurinPackage(continuation, plan.passwordText.value_or(privilegedReason));
        return std::move(stream);
    }
    if (remedy.as<SetupRemediation::SetJavaHome>()) {
        setJavaHome(continuation);
        return std::move(stream);
    }
    // Homebrew's own install, the shell set-up and the Homebrew package remedies.
    if (remedy.as<SetupRemediation::InstallHomebrew>()) {
        installHomebrew(continuation);
        return std::move(stream);
    }
    if (remedy.as<SetupRemediation::ConfigureShell>()) {
        configureShell(continuation);
        return std::move(stream);
    }
    // Covers the remedies for which fixedCaskToken knows a cask; they differ only in token and
    // display name. Without a token the search goes on with the branches below.
    if (const auto token = fixedCaskToken(remedy)) {
        installCaskPackage(continuation, remedy.displayName(), *token, privilegedReason);
        return std::move(stream);
    }
    if (const auto* brew = remedy.as<SetupRemediation::InstallBrewPackage>()) {
        installBrewPackage(continuation, brew->package, privilegedReason);
        return std::move(stream);
    }
    if (remedy.as<SetupRemediation::InstallClaudeCLI>()) {
        installClaudeCLI(continuation, privilegedReason);
        return std::move(stream);
    }
    if (remedy.as<SetupRemediation::InstallGh>()) {
        installGh(continuation);
        return std::move(stream);
    }
    // A Homebrew package the user typed.
    if (const auto* typed = remedy.as<SetupRemediation::InstallUserFormula>()) {
        installUserFormula(continuation, typed->name, typed->form);
        return std::move(stream);
    }
    // Language runtimes: uv, mise, the mise tools and rustup, each in its task.
    {
        if (const auto* uv = remedy.as<SetupRemediation::InstallUv>()) {
            taskStream(continuation, *this,
                       [refreshIndex = uv->refreshIndex](
                           const Continuation& out, const Runner& runner, std::stop_token stop) {
                           runner.installUv(out, refreshIndex, std::move(stop));
                       });
            return std::move(stream);
        }
        if (remedy.as<SetupRemediation::InstallMise>()) {
            taskStream(continuation, *this,
                       [](const Continuation& out, const Runner& runner, std::stop_token stop) {
                           runner.installMise(out, std::move(stop));
                       });
            return std::move(stream);
        }
        // Gathers three remedies into one call: the tool as mise names it with its version, and an
        // optional settings command. Ruby alone carries the second value; Node and Rust leave it
        // empty.
        std::optional<std::pair<std::string, std::optional<std::string>>> miseTool;
        if (remedy.as<SetupRemediation::InstallNodeViaMise>())
            miseTool.emplace("node@lts", std::nullopt);
        else if (remedy.as<SetupRemediation::InstallRubyViaMise>())
            miseTool.emplace("ruby@latest", "mise settings ruby.compile=false");
        else if (remedy.as<SetupRemediation::InstallRustViaMise>())
            miseTool.emplace("rust", std::nullopt);
        if (miseTool) {
            taskStream(continuation, *this,
                       [tool = *miseTool](const Continuation& out, const Runner& runner,
                                          std::stop_token stop) {
                           runner.installToolWithMise(out, tool.first, tool.second,
                                                      std::move(stop));
                       });
            return std::move(stream);
        }
        if (remedy.as<SetupRemediation::InstallRustup>()) {
            taskStream(continuation, *this,
                       [](const Continuation& out, const Runner& runner, std::stop_token stop) {
                           runner.installRustup(out, std::move(stop));
                       });
            return std::move(stream);
        }
    }
    // Every case has its procedure above; one added without it reports that nothing started.
    unavailable(continuation);
    return std::move(stream);
}

// Runs the command in a zsh login shell, so that the user's login files such as ~/.zprofile take
// part, and relays its output as events. The return value is the shell's exit code. It is -1 when
// the stop came first, when the shell could not start or when no exit was reported. The stream is
// left open, so the caller can run more commands and must send the completion.
std::int32_t Runner::streamLoginShellCommand(const std::string& command,
                                             const Continuation& continuation, std::stop_token stop,
                                             const std::vector<std::string>& parameters) const {
    if (stop.stop_requested())
        return -1; // a cancelled remedy starts nothing new
    std::vector<std::string> arguments{"-lc", command};
    if (!parameters.empty()) {
        // After -c and its command, zsh takes the next argument as $0 and the following ones as
        // $1, $2 and so on. Without this filler the first parameter would be lost to $0. Passing
        // values this way spares the caller from quoting them inside the command.
        arguments.emplace_back("zsh"); // "$0"
        arguments.insert(arguments.end(), parameters.begin(), parameters.end());
    }
    auto lines = process->streamLines("/bin/zsh", arguments, currentEnvironment(),
                                      LiveProcessCancellation::make(5.0, ProcessStops::shared()));
    // Ending the reading ends the line stream, whose end stops the shell and its tree.
    std::stop_callback onStop(stop, [&lines] { lines.cancel(); });

    std::int32_t status = -1;
    auto batch = std::make_unique<RelayedLines>();
    bool readerGone = false;
    // Sends the collected lines and starts a new batch; an empty batch sends nothing. The batch is
    // moved away by the send, so it has to be replaced before the next line is added.
    auto relay = [&] {
        if (batch->size() == 0)
            return;
        // A refused send means that nobody reads any more. The flag makes the cancel happen once,
        // while the loop keeps running until the line stream itself ends.
        if (!continuation.sendDeferred(std::move(batch), 0) && !readerGone) {
            readerGone = true;
            lines.cancel();
        }
        batch = std::make_unique<RelayedLines>();
    };
    // Takes one event; false when the shell could not start.
    auto take = [&](const ProcessStreamEvent& event) {
        if (const auto* line = event.as<ProcessStreamEvent::Line>()) {
            batch->add(line->text);
        } else if (const auto* exited = event.as<ProcessStreamEvent::Exited>()) {
            status = exited->code; // lines may still follow
        } else if (const auto* failed = event.as<ProcessStreamEvent::FailedToStart>()) {
            // The message is only added to the batch here. Both callers of take relay the batch
            // before they return -1, otherwise the reader would never see why nothing ran.
            batch->add("Couldn't start: " + failed->message);
            return false;
        }
        return true;
    };
    // Waits for one event, then collects what is ready. A slow program's single line therefore
    // goes out at once, and a burst is sent in larger pieces.
    while (auto event = lines.next()) {
        if (!take(*event)) {
            relay();
            return -1;
        }
        // What the shell has already written goes over together.
        bool ended = false;
        while (!batch->full()) {
            // A wait of zero takes only events that are already there. No event can mean two
            // things, and the flag tells them apart: nothing yet, so the batch is relayed and the
            // outer loop waits again, or the end of the stream.
            auto more = lines.nextFor(std::chrono::nanoseconds(0), &ended);
            if (!more)
                break;
            if (!take(*more)) {
                relay();
                return -1;
            }
        }
        relay();
        // Tested after the relay, so the lines gathered before the end still reach the reader.
        if (ended)
            break;
    }
    relay();
    return status;
}

// Runs softwareupdate -l to its end and returns the label found in the listing together with the
// whole listing. A cancelled step and a program that fails to run both give an empty result, so
// callers can't tell the two apart from the value alone.
Runner::SoftwareUpdateList Runner::listSoftwareUpdates(CancellableProcess& step) const {
    if (step.isCanceled())
        return {}; // a cancelled step starts nothing new
    auto cancellation = LiveProcessCancellation::make(5.0, ProcessStops::shared());
    // Attached before the program starts: a cancel from here on stops it.
    step.attach(cancellation);
    ProcessResult result;
    try {
        result =
            process->runCancellable("/usr/sbin/softwareupdate", {"-l"}, std::nullopt, cancellation);
    } catch (const std::exception&) {
        return {};
    }
    // Both outputs are searched, as the listing may be spread over them. The line break keeps the
    // last line of the first from running into the first line of the second.
    std::string listing = result.standardOutput + "\n" + result.standardError;
    // The label is read before the listing is moved into the result; after the move the text could
    // no longer be searched.
    auto label = commandLineToolsLabel(listing);
    return {std::move(label), std::move(listing)};
}

// The text form differs from the enumerator's name for the first kind, which prints as "inline", a
// word that C++ reserves. A value outside the three kinds prints nothing.
std::ostream& operator<<(std::ostream& os, SetupRemediationRunner::Kind kind) {
    switch (kind) {
    case Kind::inlined:
        return os << "inline";
    case Kind::task:
        return os << "task";
    case Kind::cancellableTask:
        return os << "cancellable task";
    }
    return os;
}

// Writes an event in the form of a call, for example completed(0) or output("text"). Texts are
// written as they are, without escaping quotes inside them. A missing code of openBrowser appears
// as an empty pair of quotes.
std::ostream& operator<<(std::ostream& os, const SetupRemediationRunner::Event& event) {
    // The last branch takes whatever the others did not match, so a new kind of event needs its
    // own branch or it prints as canceled.
    std::visit(
        [&](const auto& e) {
            using Case = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<Case, Event::Output>)
                os << "output(\"" << e.line << "\")";
            else if constexpr (std::is_same_v<Case, Event::Heartbeat>)
                os << "heartbeat(\"" << e.text << "\")";
            else if constexpr (std::is_same_v<Case, Event::Completed>)
                os << "completed(" << e.exitCode << ")";
            else if constexpr (std::is_same_v<Case, Event::OpenBrowser>)
                os << "openBrowser(\"" << e.url << "\", \"" << e.code.value_or("") << "\")";
            else if constexpr (std::is_same_v<Case, Event::CompletionField>)
                os << "completionField(\"" << e.key << "\", \"" << e.value << "\")";
            else if constexpr (std::is_same_v<Case, Event::CompletionFlag>)
                os << "completionFlag(\"" << e.key << "\", " << e.value << ")";
            else if constexpr (std::is_same_v<Case, Event::CaskInstallRunning>)
                os << "caskInstallRunning(\"" << e.caskToken << "\")";
            else if constexpr (std::is_same_v<Case, Event::PasswordAsked>)
                os << "passwordAsked(" << e.times << ")";
            else
                os << "canceled";
        },
        event.value);
    return os;
}

} // namespace qrvn
