// The starter-project remedy and the Jupyter project's set-up, on an in-memory file system and
// scripted programs.

#include "runner/SetupRemediationRunner.h"

#include "model/JupyterProject.h"
#include "support/PlatformError.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using P = ProcessStreamEvent;
using test::FakeProcessRunner;
using test::InMemoryFileSystem;

// Home folder of the in-memory file system. Messages shorten a path below it to ~, so
// /Users/x/Work reads ~/Work, while /Volumes/Work stays whole.
constexpr const char* kHome = "/Users/x";
constexpr const char* kProject = "/Users/x/Projects/Jupyter-Notebooks";
// The tests use this file as the sign that set-up got past uv: it may appear after a status of 0,
// and must be absent after a failure, a cancel or a refusal.
constexpr const char* kServerConfig =
    "/Users/x/Projects/Jupyter-Notebooks/.venv/etc/jupyter/jupyter_server_config.json";
// The messages here are compared whole, so a change of wording in the runner has to be made here
// too. Adjacent literals join without a separator, hence the space at the end of a broken line.
constexpr const char* kMissingJupyter =
    "Couldn't find the Jupyter-Notebooks example project inside this app. This copy of the app "
    "may be incomplete. Download it again.";
// Sent after the copy and before uv's own lines. It is the second event when the project was just
// copied, and the first when the project was already there.
constexpr const char* kInstalling =
    "Installing JupyterLab, NumPy and Matplotlib in the Jupyter-Notebooks folder with uv…";
constexpr const char* kReady =
    "Jupyter is ready. To start it, open the Jupyter-Notebooks folder in your Projects folder "
    "and double-click Start-Jupyter.command.";
constexpr const char* kNotOurs =
    "Your Projects folder already has a folder named Jupyter-Notebooks that isn't a Jupyter "
    "project, so this app leaves it as it is.";

// The example projects the program ships, loaded into the in-memory file system.
const std::string kResources = "/App/Resources/example-projects/";

// Loads the real templates from the source tree, so a file missing from a shipped template can
// fail these tests. Each call builds a new file system, which keeps one case's copies out of the
// next.
std::shared_ptr<InMemoryFileSystem> fileSystemWithTemplates() {
    auto fs = std::make_shared<InMemoryFileSystem>(kHome);
    for (auto projectTemplate : allProjectTemplates()) {
        const std::string name(folderName(projectTemplate));
        fs->addFilesFrom(std::filesystem::path(QRVN_SOURCE_DIR) / "resources/example-projects" /
                             name,
                         kResources + name);
    }
    return fs;
}

// Replaces the three things a remedy reaches outside itself for: files, programs and the shipped
// templates. Other members keep the runner's defaults; a test that needs a different clock or
// template source sets it afterwards.
Runner runnerOver(std::shared_ptr<FileSystemOperating> fs,
                  std::shared_ptr<ProcessRunning> process) {
    Runner runner;
    runner.fs = std::move(fs);
    runner.process = std::move(process);
    // Has to name the same folder that fileSystemWithTemplates filled. kResources ends in a slash,
    // so the folder name can simply be appended.
    runner.projectTemplateSource = [](ProjectTemplate t) -> std::optional<std::filesystem::path> {
        return kResources + std::string(folderName(t));
    };
    return runner;
}

std::vector<Event> outputs(std::initializer_list<const char*> lines) {
    std::vector<Event> events;
    for (const auto* line : lines)
        events.push_back(Event::output(line));
    return events;
}

// Takes the first list by value so that it can grow in place. For example, outputs({kInstalling,
// kReady}) joined with {Event::completed(0)} gives three events in that order.
std::vector<Event> concat(std::vector<Event> a, const std::vector<Event>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What an inline remedy left in its stream, which must already be finished.
std::vector<Event> readFinished(Runner::Stream& stream) {
    std::vector<Event> events;
    bool ended = false;
    // A wait of zero never blocks, so the loop stops both at the end of the stream and when
    // nothing is ready yet. Only the ended flag tells the two apart.
    while (auto event = stream.nextFor(std::chrono::nanoseconds(0), &ended))
        events.push_back(std::move(*event));
    EXPECT_TRUE(ended) << "an inline remedy finishes its stream before run returns";
    return events;
}

// ---- starter projects ---------------------------------------------------------------------

struct StarterCase {
    const char* name;
    ProjectTemplate projectTemplate;
    // Nothing here means the Projects folder in the home folder.
    std::optional<std::string> destination;
    std::vector<Event> expected;
    const char* placed; // a file the project's copy holds afterwards, or nothing
};

// Covers a chosen folder, the default and a folder outside the home. The template's own folder
// name is added to the destination: /Users/x/Work becomes /Users/x/Work/Python-Example-Project.
TEST(StarterProjectRemedyTest, CopiesTheExampleProjectWhereAsked) {
    const std::vector<StarterCase> cases{
        {"a chosen folder",
         ProjectTemplate::python,
         "/Users/x/Work",
         {Event::output("Created your project at ~/Work/Python-Example-Project."),
          Event::completed(0)},
         "/Users/x/Work/Python-Example-Project/pyproject.toml"},
        {"the Projects folder by default",
         ProjectTemplate::coding,
         std::nullopt,
         {Event::output("Created your project at ~/Projects/AI-Coding-Lite."), Event::completed(0)},
         "/Users/x/Projects/AI-Coding-Lite/.gitignore"},
        {"a folder outside the home",
         ProjectTemplate::knowledgebase,
         "/Volumes/Work",
         {Event::output("Created your project at /Volumes/Work/AI-Knowledgebase."),
          Event::completed(0)},
         "/Volumes/Work/AI-Knowledgebase/README.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fs = fileSystemWithTemplates();
        const auto runner = runnerOver(fs, std::make_shared<FakeProcessRunner>());
        auto stream =
            runner.run(SetupRemediation::createProject(c.projectTemplate, c.destination), "reason");
        // Reading first also proves that the remedy has finished, so the file check after it does
        // not race with a copy still under way.
        EXPECT_EQ(readFinished(stream), c.expected);
        EXPECT_TRUE(fs->fileExists(c.placed));
    }
}

// An existing project counts as success, with status 0, but its files must not be touched.
TEST(StarterProjectRemedyTest, ASecondRunLeavesTheProjectAndSucceeds) {
    auto fs = fileSystemWithTemplates();
    const auto runner = runnerOver(fs, std::make_shared<FakeProcessRunner>());
    const auto remedy = SetupRemediation::createProject(ProjectTemplate::simple, std::nullopt);
    auto first = runner.run(remedy, "");
    readFinished(first);
    // Changes a file that the template also ships, so a second copy over the project would show up
    // as lost notes.
    fs->addFile("/Users/x/Projects/AI-Simple-Project/README.md", "my own notes");
    auto second = runner.run(remedy, "");
    EXPECT_EQ(readFinished(second),
              (std::vector<Event>{Event::output("A project is already at "
                                                "~/Projects/AI-Simple-Project, so it was left as "
                                                "it is."),
                                  Event::completed(0)}));
    EXPECT_EQ(fs->contents("/Users/x/Projects/AI-Simple-Project/README.md"), "my own notes");
}

// Both failures end with status 1 but differ in their message: the first never finds anything to
// copy, the second breaks off while writing.
TEST(StarterProjectRemedyTest, AMissingTemplateOrAFailedCopyEndsWithOne) {
    auto fs = fileSystemWithTemplates();
    auto runner = runnerOver(fs, std::make_shared<FakeProcessRunner>());
    runner.projectTemplateSource = [](ProjectTemplate) { return std::nullopt; };
    auto missing = runner.run(
        SetupRemediation::createProject(ProjectTemplate::knowledgebase, std::nullopt), "");
    EXPECT_EQ(readFinished(missing),
              (std::vector<Event>{
                  Event::output("Couldn't find the AI-Knowledgebase example project inside this "
                                "app. This copy of the app may be incomplete. Download it again."),
                  Event::completed(1)}));

    // Wraps the same in-memory file system, so the templates stay readable through it and fs still
    // shows what a failed copy left behind.
    auto full = std::make_shared<test::FaultInjectingFileSystem>(
        fs, [](std::string_view operation, const std::string&) {
            // Both kinds of write fail, so the test does not depend on which one the copy uses.
            if (operation == "writeData" || operation == "writeString")
                throw PlatformError::fromErrno(ENOSPC, "writing");
        });
    // Building the runner anew also brings back a working template source. With the one set above,
    // this part would end at the missing template and never reach a write.
    runner = runnerOver(full, std::make_shared<FakeProcessRunner>());
    auto failed =
        runner.run(SetupRemediation::createProject(ProjectTemplate::python, std::nullopt), "");
    const auto events = readFinished(failed);
    // Stops the test here on a wrong count, because the lines below index both events.
    ASSERT_EQ(events.size(), 2u);
    // Only the start is compared; what follows the colon is the error's own text.
    EXPECT_TRUE(events[0].as<Event::Output>()->line.starts_with(
        "Couldn't create the project at ~/Projects/Python-Example-Project: "));
    EXPECT_EQ(events[1], Event::completed(1));
    // A half-made folder must not stay behind: the next run would take it for an existing project,
    // leave it as it is and report success.
    EXPECT_FALSE(fs->fileExists("/Users/x/Projects/Python-Example-Project"));
}

// ---- the Jupyter project ------------------------------------------------------------------

std::string setupCommandLine() {
    // The command line under which the fake programs are scripted. It also pins down that the
    // set-up goes through a login zsh (-l) with the command given as one argument (-c).
    return "/bin/zsh -lc " + JupyterProject::setupCommand(kProject);
}

// Uses readAll and not readFinished, because the Jupyter set-up can still be waiting for uv when
// run returns.
std::vector<Event> runJupyter(const Runner& runner,
                              std::optional<std::string> destination = std::nullopt) {
    auto stream = runner.run(
        SetupRemediation::createProject(ProjectTemplate::jupyter, std::move(destination)), "");
    return test::readAll(stream);
}

TEST(JupyterProjectRemedyTest, CopiesThenSetsUpWithUvAndWritesTheServerSettings) {
    auto fs = fileSystemWithTemplates();
    auto process = std::make_shared<FakeProcessRunner>();
    // The line after the exit status must still be passed on, and before the ready message. So the
    // remedy has to remember the status and read the stream to its end before it judges the
    // outcome.
    process->onStream(setupCommandLine(),
                      {P::line("Resolved 98 packages"), P::exited(0), P::line("after the exit")});
    // A destination is not used for the Jupyter project.
    const auto events = runJupyter(runnerOver(fs, process), "/Users/x/Work");
    EXPECT_EQ(events,
              concat(outputs({"Created your project at ~/Projects/Jupyter-Notebooks.", kInstalling,
                              "Resolved 98 packages", "after the exit", kReady}),
                     {Event::completed(0)}));
    EXPECT_EQ(fs->contents(kServerConfig), JupyterProject::serverConfigJSON());
    // The ready message tells the user to double-click this file, so the copy has to come out
    // executable.
    EXPECT_TRUE(fs->isExecutableFile(std::string(kProject) + "/Start-Jupyter.command"));
    // The destination passed above must leave no trace; the project belongs in the Projects
    // folder, where the set-up command expects it.
    EXPECT_FALSE(fs->fileExists("/Users/x/Work/Jupyter-Notebooks"));
    ASSERT_EQ(process->calls().size(), 1u);
    // uv gets the app's own environment, unchanged.
    EXPECT_EQ(process->calls()[0].environment, currentEnvironment());
}

// One way the shell can end, with the events that must follow from it.
struct SetupOutcomeCase {
    const char* name;
    std::vector<ProcessStreamEvent> shell;
    std::vector<Event> expected; // after the installing line
    bool writesSettings;
};

// A status from the shell is handed on as it is, so exited(2) gives completed(2). Without any
// status, either because none came or because zsh never started, the result is completed(-1).
TEST(JupyterProjectRemedyTest, TheSetUpCommandDecidesTheOutcome) {
    const std::vector<SetupOutcomeCase> cases{
        {"uv fails",
         {P::line("error: Failed to fetch: `https://pypi.org/simple/numpy/`"), P::exited(2)},
         concat(outputs({"error: Failed to fetch: `https://pypi.org/simple/numpy/`"}),
                {Event::completed(2)}),
         false},
        {"no exit status",
         {P::line("Resolved 98 packages")},
         concat(outputs({"Resolved 98 packages"}), {Event::completed(-1)}),
         false},
        {"zsh does not start",
         {P::failedToStart("No such file or directory")},
         concat(outputs({"Couldn't start: No such file or directory"}), {Event::completed(-1)}),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fs = fileSystemWithTemplates();
        auto process = std::make_shared<FakeProcessRunner>();
        process->onStream(setupCommandLine(), c.shell);
        const auto events = runJupyter(runnerOver(fs, process));
        // Guards the index and the iterator offset below. The first two events are the created
        // line and the installing line, and c.expected covers the rest.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[1], Event::output(kInstalling));
        EXPECT_EQ(std::vector<Event>(events.begin() + 2, events.end()), c.expected);
        // None of these cases may write the settings, since each one ends without a status of 0.
        EXPECT_EQ(fs->fileExists(kServerConfig), c.writesSettings);
    }
}

TEST(JupyterProjectRemedyTest, KeepsServerSettingsAlreadyThereAndStillSaysReady) {
    auto fs = fileSystemWithTemplates();
    // Puts the project in place as an earlier run would have left it before uv finished: the
    // template's files, but no installed jupyter-lab and no kernel. Such a folder still counts as
    // waiting for its set-up.
    fs->addFilesFrom(std::filesystem::path(QRVN_SOURCE_DIR) /
                         "resources/example-projects/Jupyter-Notebooks",
                     kProject);
    // Settings inside .venv alone do not make the project count as set up. The text is compared
    // whole at the end, so any rewrite or merge would fail the test.
    fs->addFile(kServerConfig, "{\"ServerApp\": {\"port\": 8899}}\n");
    auto process = std::make_shared<FakeProcessRunner>();
    process->onStream(setupCommandLine(), {P::exited(0)});
    // The project was already copied: nothing is copied again, and uv runs.
    EXPECT_EQ(runJupyter(runnerOver(fs, process)),
              concat(outputs({kInstalling, kReady}), {Event::completed(0)}));
    EXPECT_EQ(fs->contents(kServerConfig), "{\"ServerApp\": {\"port\": 8899}}\n");
}

// The settings are optional for the outcome: once uv has ended with 0, failing to write them
// changes neither the ready message nor the status.
TEST(JupyterProjectRemedyTest, UnwritableServerSettingsStillEndReady) {
    auto fs = fileSystemWithTemplates();
    auto refusing = std::make_shared<test::FaultInjectingFileSystem>(
        fs, [](std::string_view operation, const std::string& path) {
            // Refuses only the settings file. If every write failed, the copy would break first
            // and uv would never run.
            if (operation == "writeString" &&
                path.find("jupyter_server_config") != std::string::npos)
                throw PlatformError::fromErrno(EACCES, path);
        });
    auto process = std::make_shared<FakeProcessRunner>();
    process->onStream(setupCommandLine(), {P::exited(0)});
    const auto events = runJupyter(runnerOver(refusing, process));
    // Without this check, a list of one event would make size() - 2 wrap round to a huge index.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], Event::output(kReady));
    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_FALSE(fs->fileExists(kServerConfig));
}

// A state of the Jupyter-Notebooks path before the remedy runs; arrange builds it in the case's
// own file system.
struct OtherFolderCase {
    const char* name;
    std::function<void(InMemoryFileSystem&)> arrange;
};

// Whatever already holds the name, the answer is the same single message and status 1, with no
// program started and no settings written.
TEST(JupyterProjectRemedyTest, LeavesAFolderThatIsNotWaitingForItsSetUpAndRunsNoUv) {
    // The lambdas below capture this by reference, which holds because they are called within this
    // test.
    const std::string pyproject = std::string(kProject) + "/pyproject.toml";
    const std::vector<OtherFolderCase> cases{
        {"another JupyterLab project",
         [&](InMemoryFileSystem& fs) {
             // Depending on jupyterlab is not enough to be taken for this app's project.
             fs.addFile(pyproject, "[project]\nname = \"thesis\"\ndependencies = "
                                   "[\"jupyterlab>=4\", \"pandas\"]\n");
         }},
        {"a folder of other things",
         [&](InMemoryFileSystem& fs) { fs.addFile(std::string(kProject) + "/notes.txt", "x"); }},
        {"a file of that name", [&](InMemoryFileSystem& fs) { fs.addFile(kProject, "x"); }},
        {"a project without the jupyterlab package itself",
         [&](InMemoryFileSystem& fs) {
             // The name and the start file fit here, but the dependency only begins with
             // jupyterlab. The package name must therefore be matched whole, not as a prefix.
             fs.addFile(pyproject, "[project]\nname = \"jupyter-notebooks\"\ndependencies = "
                                   "[\"jupyterlab-git\"]\n");
             fs.addExecutable(std::string(kProject) + "/Start-Jupyter.command");
         }},
        {"this app's project, already set up",
         [&](InMemoryFileSystem& fs) {
             fs.addFilesFrom(std::filesystem::path(QRVN_SOURCE_DIR) /
                                 "resources/example-projects/Jupyter-Notebooks",
                             kProject);
             // With both the jupyter-lab program and the kernel file present, nothing is left to
             // set up, so even the app's own project is turned away.
             fs.addExecutable(std::string(kProject) + "/.venv/bin/jupyter-lab");
             fs.addFile(std::string(kProject) +
                        "/.venv/share/jupyter/kernels/jupyter-notebooks/kernel.json");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fs = fileSystemWithTemplates();
        c.arrange(*fs);
        auto process = std::make_shared<FakeProcessRunner>();
        EXPECT_EQ(runJupyter(runnerOver(fs, process)),
                  concat(outputs({kNotOurs}), {Event::completed(1)}));
        EXPECT_TRUE(process->calls().empty());
        EXPECT_FALSE(fs->fileExists(kServerConfig));
    }
}

TEST(JupyterProjectRemedyTest, AMissingTemplateEndsWithOneAndRunsNoUv) {
    auto fs = fileSystemWithTemplates();
    auto process = std::make_shared<FakeProcessRunner>();
    auto runner = runnerOver(fs, process);
    // The missing template ends the remedy before the installing line, so its message is the only
    // output.
    runner.projectTemplateSource = [](ProjectTemplate) { return std::nullopt; };
    EXPECT_EQ(runJupyter(runner), concat(outputs({kMissingJupyter}), {Event::completed(1)}));
    EXPECT_TRUE(process->calls().empty());
}

// Calls setUpJupyterProject directly, so that the test holds the step and can cancel it at a
// chosen moment.
TEST(JupyterProjectRemedyTest, ACancelledStepStopsUvAndEndsCanceled) {
    auto fs = fileSystemWithTemplates();
    auto process = std::make_shared<FakeProcessRunner>();
    // The stream sends its line, then hangs until the step is cancelled and ends with status 130.
    // The result must be canceled and not completed(130).
    process->onHangingStream(setupCommandLine(), {P::line("Downloading numpy")}, 130);
    const auto runner = runnerOver(fs, process);
    // Named, not bound: a lambda below captures them.
    auto made = Runner::Stream::make();
    auto& stream = made.first;
    auto& continuation = made.second;
    auto step = std::make_shared<CancellableProcess>();
    // Needs a thread of its own because the call blocks until uv ends, while this thread reads the
    // events and cancels.
    std::thread remedy([&] { runner.setUpJupyterProject(continuation, step, {}); });
    // The user cancels once uv is under way.
    std::vector<Event> events;
    // Each wait lasts at most 20 seconds, so the loop also ends if the stream falls silent.
    while (auto event = stream.nextFor(std::chrono::seconds(20))) {
        events.push_back(*event);
        if (*event == Event::output("Downloading numpy"))
            step->cancel();
        if (event->as<Event::Canceled>() || event->as<Event::Completed>())
            break;
    }
    // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
    // that is still joinable ends the whole program.
    remedy.join();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::canceled());
    EXPECT_FALSE(fs->fileExists(kServerConfig));

    // A step cancelled before uv starts runs nothing.
    auto [later, laterContinuation] = Runner::Stream::make();
    auto cancelled = std::make_shared<CancellableProcess>();
    cancelled->cancel();
    // The first half has already recorded a call on this runner, so the test compares counts
    // instead of expecting none.
    const auto callsBefore = process->calls().size();
    runner.setUpJupyterProject(laterContinuation, cancelled, {});
    EXPECT_EQ(test::readAll(later).back(), Event::canceled());
    EXPECT_EQ(process->calls().size(), callsBefore);
}

// The limit runs on a manual clock, so the hour passes without real waiting.
TEST(JupyterProjectRemedyTest, ASetUpPastItsHourIsStopped) {
    auto fs = fileSystemWithTemplates();
    auto process = std::make_shared<FakeProcessRunner>();
    process->onHangingStream(setupCommandLine(), {P::line("Downloading numpy")});
    auto clock = std::make_shared<test::ManualClock>();
    auto runner = runnerOver(fs, process);
    runner.clock = clock;
    auto stream = runner.run(SetupRemediation::createProject(ProjectTemplate::jupyter, {}), "");
    // Advancing must wait until the set-up has gone to sleep for its 3600 seconds. Moving the
    // clock earlier would shift the start of that hour and spoil the sums below.
    ASSERT_TRUE(clock->waitForSleeperDueIn(3600));
    // 3599 of 3600 seconds leaves the sleeper waiting; the one second added next reaches the limit
    // exactly.
    clock->advance(3599);
    EXPECT_EQ(clock->sleepers(), 1); // still waiting for uv
    clock->advance(1);
    const auto events = test::readAll(stream);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2],
              Event::output("Setting up Jupyter took more than an hour, so it was stopped. Try "
                            "again on a faster connection."));
    // Stopping at the limit counts as a failure without a status, not as a cancel by the user.
    EXPECT_EQ(events.back(), Event::completed(-1));
    EXPECT_FALSE(fs->fileExists(kServerConfig));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
