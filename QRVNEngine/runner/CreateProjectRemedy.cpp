// The starter-project remedy: an example project copied into a folder of the user's, and the
// Jupyter project, whose Python environment uv prepares and whose kernel it registers.

#include "runner/SetupRemediationRunner.h"

#include "configuration/TemplateTreeCopier.h"
#include "model/JupyterProject.h"
#include "runner/PrivilegedCommand.h"
#include "runner/ReadingDeadline.h"
#include "services/LiveProcessCancellation.h"
#include "services/ProcessStops.h"

#include <atomic>
#include <exception>

namespace qrvn {

namespace {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Continuation = Runner::Continuation;

// uv's downloads may take long on a slow line, yet the set-up never waits for ever.
constexpr Seconds kJupyterSetupLimit{3600};

std::string missingTemplateLine(ProjectTemplate projectTemplate) {
    return "Couldn't find the " + std::string(folderName(projectTemplate)) +
           " example project inside this app. This copy of the app may be incomplete. Download "
           "it again.";
}

void finish(const Continuation& out, std::int32_t exitCode) {
    out.send(Event::completed(exitCode));
    out.finish();
}

std::optional<std::filesystem::path>
templateSource(const Runner& runner, ProjectTemplate projectTemplate, const Continuation& out) {
    auto source =
        runner.projectTemplateSource ? runner.projectTemplateSource(projectTemplate) : std::nullopt;
    if (!source) {
        out.send(Event::output(missingTemplateLine(projectTemplate)));
        finish(out, 1);
    }
    return source;
}

// The copy again with administrator rights, each program run as root attached to `step` (so a
// cancel stops it) with its lines sent as they come.
TemplateTreeCopier::Result copyWithRights(const Runner& runner, const std::filesystem::path& source,
                                          const std::filesystem::path& destination,
                                          const std::string& privilegedReason,
                                          CancellableProcess& step, const Continuation& out) {
    const TemplateTreeCopier copier{runner.fs};
    std::optional<PrivilegedSession> session;
    try {
        session.emplace(PrivilegedExecutor{.fs = runner.fs}.prepare(privilegedReason));
    } catch (const std::exception& error) {
        return {{"Couldn't create the project at " + copier.displayPath(destination) + ": " +
                 error.what()},
                false};
    }
    return copier.createProjectWithRights(
        source, destination, [&](const std::vector<std::string>& command) {
            if (step.isCanceled())
                return -1;
            const auto run =
                runPrivilegedCommand(*runner.process, command, session->environment(), step, out);
            return run.startFailure ? -1 : run.exitStatus;
        });
}

// Sends the copier's lines; whether the project is in place. Ends the stream when it is not:
// cancelled when the step of a copy with administrator rights was, else with 1.
bool reportCopy(const TemplateTreeCopier::Result& result, const CancellableProcess* step,
                const Continuation& out) {
    for (const auto& line : result.lines)
        out.send(Event::output(line));
    if (result.success)
        return true;
    if (step && step->isCanceled()) {
        out.send(Event::canceled());
        out.finish();
    } else {
        finish(out, 1);
    }
    return false;
}

// The server settings pin the project's kernel; a settings file already there is the user's.
// A folder or file that cannot be written is passed over: the project still works.
void writeServerConfigIfMissing(FileSystemOperating& fs, const std::filesystem::path& project) {
    const auto path = project / JupyterProject::serverConfigRelativePath;
    try {
        if (fs.fileExists(path.string()))
            return;
        fs.createDirectory(path.parent_path(), true);
        fs.writeString(JupyterProject::serverConfigJSON(), path, true);
    } catch (const std::exception&) {
    }
}

} // namespace

void Runner::createStarterProject(ProjectTemplate projectTemplate,
                                  const std::optional<std::string>& destinationPath,
                                  const std::string& privilegedReason,
                                  const Continuation& continuation) const {
    const std::filesystem::path parent = destinationPath ? std::filesystem::path(*destinationPath)
                                                         : fs->homeDirectory() / "Projects";
    const auto destination = parent / folderName(projectTemplate);
    const auto source = templateSource(*this, projectTemplate, continuation);
    if (!source)
        return;
    const auto result = TemplateTreeCopier{fs}.createProject(*source, destination);
    if (!result.retryWithRights) {
        if (reportCopy(result, nullptr, continuation))
            finish(continuation, 0);
        return;
    }
    // The password dialog and the programs run as root wait off the caller's thread.
    cancellableTaskStream(continuation, *this,
                          [source = *source, destination, privilegedReason](
                              const Continuation& out, const Runner& runner,
                              const std::shared_ptr<CancellableProcess>& step, std::stop_token) {
                              const auto again = copyWithRights(runner, source, destination,
                                                                privilegedReason, *step, out);
                              if (reportCopy(again, step.get(), out))
                                  finish(out, 0);
                          });
}

void Runner::setUpJupyterProject(const Continuation& continuation,
                                 const std::shared_ptr<CancellableProcess>& step,
                                 std::stop_token stop, const std::string& privilegedReason) const {
    const auto& out = continuation;
    const auto home = fs->homeDirectory();
    const auto project = JupyterProject::projectFolder(home);
    if (!fs->fileExists(project.string())) {
        const auto source = templateSource(*this, ProjectTemplate::jupyter, out);
        if (!source)
            return;
        auto result = TemplateTreeCopier{fs}.createProject(*source, project);
        const bool withRights = result.retryWithRights;
        if (withRights)
            result = copyWithRights(*this, *source, project, privilegedReason, *step, out);
        if (!reportCopy(result, withRights ? step.get() : nullptr, out))
            return;
    }

    // uv runs only in this app's own project while its environment is missing: never in a
    // folder of the user's, nor again in a project that is ready.
    if (JupyterProject::detectState(home, *fs) != JupyterProject::State::needsInstall) {
        out.send(Event::output("Your Projects folder already has a folder named "
                               "Jupyter-Notebooks that isn't a Jupyter project, so this app "
                               "leaves it as it is."));
        finish(out, 1);
        return;
    }

    out.send(Event::output(
        "Installing JupyterLab, NumPy and Matplotlib in the Jupyter-Notebooks folder with uv…"));
    if (stop.stop_requested() || step->isCanceled()) {
        out.send(Event::canceled()); // a cancelled step starts nothing new
        out.finish();
        return;
    }
    auto cancellation = LiveProcessCancellation::make(5.0, ProcessStops::shared());
    // Attached before the shell starts: a cancel that came earlier stops it at once.
    step->attach(cancellation);
    auto lines = process->streamLines("/bin/zsh", {"-lc", JupyterProject::setupCommand(project)},
                                      currentEnvironment(), cancellation);

    std::int32_t status = -1;
    std::atomic<bool> overran = false;
    {
        // Past the limit the reading ends, which stops the shell and its tree.
        ReadingDeadline deadline(clock, kJupyterSetupLimit, [&] {
            overran = true;
            lines.cancel();
        });
        while (auto event = lines.next()) {
            if (const auto* line = event->as<ProcessStreamEvent::Line>()) {
                if (!out.send(Event::output(line->text))) {
                    lines.cancel(); // the reader has gone: stop the shell and its tree
                    break;
                }
            } else if (const auto* exited = event->as<ProcessStreamEvent::Exited>()) {
                status = exited->code; // lines may still follow
            } else if (const auto* failed = event->as<ProcessStreamEvent::FailedToStart>()) {
                out.send(Event::output("Couldn't start: " + failed->message));
                finish(out, -1);
                return;
            }
        }
    }

    if (step->isCanceled() || stop.stop_requested()) {
        out.send(Event::canceled());
        out.finish();
        return;
    }
    if (overran) {
        out.send(Event::output("Setting up Jupyter took more than an hour, so it was stopped. Try "
                               "again on a faster connection."));
        finish(out, -1);
        return;
    }
    if (status == 0) {
        writeServerConfigIfMissing(*fs, project);
        out.send(
            Event::output("Jupyter is ready. To start it, open the Jupyter-Notebooks folder in "
                          "your Projects folder and double-click Start-Jupyter.command."));
    }
    finish(out, status);
}

} // namespace qrvn
