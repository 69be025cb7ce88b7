/*
 * Drives the setup runner through adding an MCP server, writing the environment note, and
 * installing bundled or fetched skills. Each runner test builds an in-memory home folder whose
 * contents decide which agents count as installed, runs one remediation, and drains its event
 * stream. It then checks the events, which end in a completion code, and usually the files left
 * behind. Fetch tests replace git with a fake that writes the checkout into the same file system,
 * so the runner's own checks and copying still run. The stall test also swaps in a manual clock,
 * which must be set before the run starts.
 */
#include "runner/SetupRemediationRunner.h"

#include "configuration/AgentEnvDoc.h"
#include "configuration/AgentSkillCatalog.h"
#include "support/PlatformError.h"
#include "support/TemporaryFiles.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <sstream>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using test::readAll;

constexpr const char* kHome = "/Users/tester";
// The presence of this folder is what makes the desktop hint possible; on its own it does not
// count as an installed agent, as the "no agent at all" case shows.
constexpr const char* kDesktopFolder = "/Users/tester/Library/Application Support/Claude";

// Builds a full expected stream: one output event per line, then the completion. An empty list
// gives the completion alone, so outputs({}, 1) means a failure with no message.
std::vector<Event> outputs(std::initializer_list<std::string> lines, int exitCode) {
    std::vector<Event> events;
    for (const auto& line : lines)
        events.push_back(Event::output(line));
    events.push_back(Event::completed(exitCode));
    return events;
}

// Gives each test a fresh runner with fixed settings. The resources folder has to stay the parent
// of kSkills, or bundled skills would not be found, and the host shows up in the clone address
// that the fetch test compares. The clock keeps its default unless a test replaces it.
Runner
runnerOver(std::shared_ptr<FileSystemOperating> fs,
           std::shared_ptr<ProcessRunning> process = std::make_shared<test::FakeProcessRunner>()) {
    Runner runner;
    runner.fs = std::move(fs);
    runner.process = std::move(process);
    runner.resourcesFolder = "/Applications/Quorvane.app/Contents/Resources";
    runner.githubHost = "github.example";
    return runner;
}

// ---- MCP servers ----

MCPServer server(MCPServer::Connection connection) {
    // Filled by position, so the order has to follow the struct. "exa" is the key under
    // mcpServers, "Exa" is the name used in messages, and the address has to match the one in the
    // "already there" case.
    return {"exa",        "Exa", "https://mcp.example/exa", "Web search",
            std::nullopt, true,  std::move(connection)};
}

struct MCPCase {
    std::string name;
    std::vector<std::string> agentFolders; // ".claude", ".codex"
    bool desktopFolder = false;
    // Without a value the file is not created at all, which differs from an empty settings file.
    std::optional<std::string> claudeSettings; // ~/.claude.json before the run
    MCPServer::Connection connection;
    std::optional<std::string> key;
    std::vector<Event> expected;
};

// Whole streams are compared, so a missing, extra or reordered event fails the case. The order is
// Claude Code's line, Codex's line, the desktop hint, then the sign-in line.
TEST(AddMCPServerTest, WritersInOrderThenTheHints) {
    const std::string added = "Added Exa to Claude Code's settings.";
    const std::string addedCodex = "Added Exa to ChatGPT Codex's settings.";
    const std::string signIn = "Restart Claude Code or ChatGPT Codex, then sign in to Exa there.";
    const std::string desktop =
        "Claude Desktop\u2019s Code tab can use Exa now. To use it in Chat as well, open Claude "
        "Desktop\u2019s Customize menu, then Connectors, and add it there.";
    using C = MCPServer::Connection;
    const std::vector<MCPCase> cases{
        {"required key left empty: nothing but the failure",
         {".claude", ".codex"},
         true,
         std::nullopt,
         C::keyRequired("https://keys.example"),
         "  ",
         outputs({}, 1)},
        {"oauth on both agents",
         {".claude", ".codex"},
         false,
         std::nullopt,
         C::oauth(),
         std::nullopt,
         outputs({added, addedCodex, signIn}, 0)},
        {"desktop hint after Claude Code's settings",
         {".claude"},
         true,
         std::nullopt,
         C::keylessOptionalKey(false, std::nullopt),
         std::nullopt,
         outputs({added, desktop}, 0)},
        {"no desktop hint when only ChatGPT Codex was configured",
         {".codex"},
         true,
         std::nullopt,
         C::oauth(),
         std::nullopt,
         outputs({addedCodex, signIn}, 0)},
        {"already there counts as done",
         {".claude"},
         true,
         R"({"mcpServers": {"exa": {"type": "http", "url": "https://mcp.example/exa"}}})",
         C::oauth(),
         std::nullopt,
         outputs({"Exa is already in Claude Code\u2019s settings, so it was left as it is.",
                  desktop, signIn},
                 0)},
        {"no agent at all",
         {},
         true,
         std::nullopt,
         C::oauth(),
         std::nullopt,
         outputs({"No AI assistant is installed yet, so there's nowhere to add Exa."}, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file system per case, so settings written by one case cannot turn the next one
        // into "already there".
        auto fs = std::make_shared<test::InMemoryFileSystem>(kHome);
        for (const auto& folder : c.agentFolders)
            fs->addDirectory(std::string(kHome) + "/" + folder);
        if (c.desktopFolder)
            fs->addDirectory(kDesktopFolder);
        if (c.claudeSettings)
            fs->addFile(std::string(kHome) + "/.claude.json", *c.claudeSettings);
        auto stream =
            runnerOver(fs).run(SetupRemediation::addMCPServer(server(c.connection), c.key), "");
        EXPECT_EQ(readAll(stream), c.expected);
    }
}

// A settings file that cannot be parsed fails the Claude Code writer, yet the Codex writer still
// runs and the final code is 1. No .claude folder is made here: the .claude.json file is enough
// for Claude Code to be tried.
TEST(AddMCPServerTest, AFailedWriterEndsWithoutTheHints) {
    auto fs = std::make_shared<test::InMemoryFileSystem>(kHome);
    fs->addDirectory(kDesktopFolder);
    fs->addDirectory(std::string(kHome) + "/.codex");
    fs->addFile(std::string(kHome) + "/.claude.json", "not a settings file");
    auto stream = runnerOver(fs).run(
        SetupRemediation::addMCPServer(server(MCPServer::Connection::oauth()), std::nullopt), "");
    const auto events = readAll(stream);
    // The exact count is what proves that no hint was sent: one line for the failure, one for
    // Codex, one completion. The desktop folder and the OAuth connection would otherwise call for
    // two more lines.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NE(events[0].as<Event::Output>()->line.find("Claude Code"), std::string::npos);
    EXPECT_EQ(events[1], Event::output("Added Exa to ChatGPT Codex's settings."));
    EXPECT_EQ(events[2], Event::completed(1));
    // The unreadable file must keep its old content; replacing it would lose the user's own
    // settings.
    EXPECT_EQ(fs->contents(std::string(kHome) + "/.claude.json"), "not a settings file");
}

// The key has to be written to both agents' settings as a bearer value but must not surface in the
// event stream, whose text is meant for display.
TEST(AddMCPServerTest, TheKeyReachesTheSettingsButNoEvent) {
    const std::string key = "sk-live-5f2c9d";
    auto fs = std::make_shared<test::InMemoryFileSystem>(kHome);
    fs->addDirectory(std::string(kHome) + "/.claude");
    fs->addDirectory(std::string(kHome) + "/.codex");
    auto stream = runnerOver(fs).run(
        SetupRemediation::addMCPServer(
            server(MCPServer::Connection::keyRequired("https://keys.example")), key),
        "");
    const auto events = readAll(stream);
    EXPECT_EQ(events.back(), Event::completed(0));
    // Each event is printed through its stream operator, so the search covers whatever text that
    // operator shows, not just output lines.
    for (const auto& event : events) {
        std::ostringstream text;
        text << event;
        EXPECT_EQ(text.str().find(key), std::string::npos) << text.str();
    }
    // A file that was never written reads as an empty string here, so the check fails plainly
    // instead of throwing.
    EXPECT_NE(fs->contents(std::string(kHome) + "/.claude.json").value_or("").find("Bearer " + key),
              std::string::npos);
    EXPECT_NE(
        fs->contents(std::string(kHome) + "/.codex/config.toml").value_or("").find("Bearer " + key),
        std::string::npos);
}

// ---- Environment note ----

TEST(DocumentEnvironmentTest, SkippedWithoutAgentsWrittenWithThem) {
    {
        auto fs = std::make_shared<test::InMemoryFileSystem>(kHome);
        auto stream = runnerOver(fs).run(SetupRemediation::documentEnvironment(), "");
        EXPECT_EQ(readAll(stream),
                  outputs({"No AI assistant (Claude or ChatGPT Codex) found, so the guidance note "
                           "was skipped."},
                          0));
    }
    {
        auto fs = std::make_shared<test::InMemoryFileSystem>(kHome);
        fs->addDirectory(std::string(kHome) + "/.claude");
        auto stream = runnerOver(fs).run(SetupRemediation::documentEnvironment(), "");
        const auto events = readAll(stream);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), Event::completed(0));
        EXPECT_NE(fs->contents(std::string(kHome) + "/.claude/CLAUDE.md")
                      .value_or("")
                      .find(AgentEnvDoc::managedSectionTitle),
                  std::string::npos);
    }
}

// A refused write must end in code 1 with at least one event before the completion, and must leave
// no note behind.
TEST(DocumentEnvironmentTest, ANoteThatCannotBeWrittenFails) {
    auto inner = std::make_shared<test::InMemoryFileSystem>(kHome);
    inner->addDirectory(std::string(kHome) + "/.claude");
    auto fs = std::make_shared<test::FaultInjectingFileSystem>(
        inner, [](std::string_view operation, const std::string& path) {
            // Any operation not named here counts as a write, so a new read operation on the file
            // system would have to be added to the list. The match on "/.claude/" with its closing
            // slash hits paths inside the folder, not the folder itself.
            const bool write = operation != "readData" && operation != "readString" &&
                               operation != "contentsOfDirectory";
            if (write && path.find("/.claude/") != std::string::npos)
                throw PlatformError(EACCES, "Permission denied", path);
        });
    auto stream = runnerOver(fs).run(SetupRemediation::documentEnvironment(), "");
    const auto events = readAll(stream);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back(), Event::completed(1));
    // Looks at the inner file system directly, so the injected fault cannot affect the check.
    EXPECT_FALSE(inner->contents(std::string(kHome) + "/.claude/CLAUDE.md"));
}

// ---- Skills ----

constexpr const char* kSkills = "/Applications/Quorvane.app/Contents/Resources/skills";

// The slug "pdf" names the installed folder and differs from the bundled folder "pdf-forms" on
// purpose in these tests: a copy that used the source name for its target would be caught.
AgentSkill skill(AgentSkill::Source source) {
    return {"pdf", "PDF tools", "reads PDF forms", std::move(source), true, false};
}

// The bundled pdf-forms skill is present whichever agents are chosen, so a failure in a "no agent"
// case cannot come from a missing resource.
std::shared_ptr<test::InMemoryFileSystem> macWithAgents(bool claude, bool codex) {
    auto fs = std::make_shared<test::InMemoryFileSystem>(kHome);
    if (claude)
        fs->addDirectory(std::string(kHome) + "/.claude");
    if (codex)
        fs->addDirectory(std::string(kHome) + "/.codex");
    fs->addFile(std::string(kSkills) + "/pdf-forms/SKILL.md", "# PDF forms\n");
    return fs;
}

TEST(InstallSkillTest, BundledSkillLandsInEveryAgent) {
    auto fs = macWithAgents(true, true);
    auto stream = runnerOver(fs).run(
        SetupRemediation::installSkill(skill(AgentSkill::Source::bundle("pdf-forms"))), "");
    const auto events = readAll(stream);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_EQ(fs->contents(std::string(kHome) + "/.claude/skills/pdf/SKILL.md"), "# PDF forms\n");
    EXPECT_EQ(fs->contents(std::string(kHome) + "/.codex/skills/pdf/SKILL.md"), "# PDF forms\n");
}

// Each failure must end with one message and code 1, and must not leave a skill folder in Claude's
// settings folder.
TEST(InstallSkillTest, BundledSkillFailures) {
    struct Case {
        std::string name;
        bool agents;
        std::string resource;
        std::vector<Event> expected;
    };
    // "../skills/pdf-forms" leads back to the folder that does exist, so its failure has to come
    // from refusing the name, not from finding nothing there.
    const std::vector<Case> cases{
        {"no agent", false, "pdf-forms",
         outputs({"No AI assistant is installed yet, so there's nowhere to add the PDF tools "
                  "skill."},
                 1)},
        {"missing from the resources", true, "pdf-signing",
         outputs({"Couldn't find the pdf skill inside this app. This copy of the app may be "
                  "incomplete. Download it again."},
                 1)},
        {"a name that leaves the skills folder", true, "../skills/pdf-forms",
         outputs({"Couldn't find the pdf skill inside this app. This copy of the app may be "
                  "incomplete. Download it again."},
                 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fs = macWithAgents(c.agents, false);
        auto stream = runnerOver(fs).run(
            SetupRemediation::installSkill(skill(AgentSkill::Source::bundle(c.resource))), "");
        EXPECT_EQ(readAll(stream), c.expected);
        EXPECT_FALSE(fs->fileExists(std::string(kHome) + "/.claude/skills/pdf"));
    }
}

// The lookup gives a path for a folder directly under skills and no value otherwise. "plain-file"
// exists but is a file, "absent" does not exist, and ".." would name the resources folder above.
TEST(InstallSkillTest, SkillResourceIsAFolderInTheSkillsSubfolder) {
    auto fs = macWithAgents(true, false);
    fs->addFile(std::string(kSkills) + "/plain-file", "not a folder");
    const auto runner = runnerOver(fs);
    EXPECT_EQ(runner.skillResourceURL("pdf-forms"),
              std::filesystem::path(std::string(kSkills) + "/pdf-forms"));
    EXPECT_EQ(runner.skillResourceURL("plain-file"), std::nullopt);
    EXPECT_EQ(runner.skillResourceURL("absent"), std::nullopt);
    EXPECT_EQ(runner.skillResourceURL(".."), std::nullopt);
}

// Reads the real source tree on disk, not the in-memory one. A catalogue entry whose source is not
// a bundle stops the test at the assertion, so adding a fetched skill to the catalogue means
// changing this check too.
TEST(InstallSkillTest, EveryCatalogueSkillShipsItsFolder) {
    const std::filesystem::path skills =
        std::filesystem::path(QRVN_SOURCE_DIR) / "resources/skills";
    for (const auto& skill : availableAgentSkills(true)) {
        SCOPED_TRACE(skill.slug);
        const auto* bundle = skill.source.as<AgentSkill::Source::Bundle>();
        ASSERT_NE(bundle, nullptr);
        EXPECT_TRUE(std::filesystem::is_regular_file(skills / bundle->name / "SKILL.md"));
    }
}

// A git that stands in for the clone: the test decides what lands in the working folder.
class FakeGit final : public ProcessRunning {
public:
    using Clone = std::function<std::vector<ProcessStreamEvent>(const std::string& folder)>;
    // With hangs set, the stream sends the clone's events and then stays open; otherwise it
    // finishes right after them.
    explicit FakeGit(Clone clone, bool hangs = false) : clone_(std::move(clone)), hangs_(hangs) {}

    // The fetch is expected to go through streamLines, so a call here fails loudly.
    ProcessResult run(const std::string&, const std::vector<std::string>&,
                      const std::optional<Environment>&) override {
        throw PlatformError(ENOENT, "not scripted");
    }
    // Records the shell text, lets the test's callback fill the working folder, and queues the
    // events it returns. The callback finishes before the stream is handed back, so its files are
    // in place before the runner can read an exit event. The cancellation object is ignored.
    EventStream<ProcessStreamEvent> streamLines(const std::string&,
                                                const std::vector<std::string>& arguments,
                                                const std::optional<Environment>&,
                                                std::shared_ptr<LiveProcessCancellation>) override {
        // The second argument holds the whole shell command; at() throws if the runner ever passes
        // fewer.
        const std::string command = arguments.at(1);
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(command);
        }
        const auto folderStart = command.rfind('\'', command.find("qrvn-skill-")) + 1;
        const auto folderEnd = command.find('\'', folderStart);
        auto [stream, producer] = EventStream<ProcessStreamEvent>::make();
        for (auto& event : clone_(command.substr(folderStart, folderEnd - folderStart)))
            producer.send(std::move(event));
        if (hangs_) {
            // A server that stops answering: git neither prints nor ends until it is stopped.
            std::lock_guard lock(mutex_);
            held_.push_back(std::move(producer));
        } else {
            producer.finish();
        }
        // The move is needed because a structured binding is not moved implicitly on return.
        return std::move(stream);
    }
    // Returns a copy made under the lock, so the caller holds no reference into the guarded list.
    std::vector<std::string> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }

private:
    Clone clone_;
    bool hangs_;
    // Guards commands_ and held_; mutable so that the const commands() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    // Keeps the producers of hung streams for as long as the fake lives, without finishing them.
    std::vector<EventStream<ProcessStreamEvent>::Continuation> held_;
};

// 40 hexadecimal digits, the length of a full SHA-1 commit id. The "short commit" case below uses
// its first seven.
constexpr const char* kPin = "3f1c2b9a8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a";

TEST(FetchSkillTest, APinnedCommitLandsInEveryAgentAndTheWorkingFolderGoes) {
    auto fs = macWithAgents(true, true);
    std::string workFolder;
    // Captures locals by reference, which holds because the stream is read to its end within the
    // test. The README sits outside the requested subpath, so finding it in the installed skill
    // would mean too much was copied.
    auto git = std::make_shared<FakeGit>([&](const std::string& folder) {
        workFolder = folder;
        fs->addFile(folder + "/README.md", "top");
        fs->addFile(folder + "/skills/pdf/SKILL.md", "# fetched\n");
        return std::vector{ProcessStreamEvent::line("Cloning into '" + folder + "'..."),
                           ProcessStreamEvent::exited(0)};
    });
    auto stream = runnerOver(fs, git).run(
        SetupRemediation::installSkill(
            skill(AgentSkill::Source::fetch("acme/agent-skills", "skills/pdf", kPin))),
        "");
    const auto events = readAll(stream);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(
        events.front(),
        Event::output("Downloading the PDF tools skill from GitHub (acme/agent-skills)\u2026"));
    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_EQ(fs->contents(std::string(kHome) + "/.claude/skills/pdf/SKILL.md"), "# fetched\n");
    EXPECT_EQ(fs->contents(std::string(kHome) + "/.codex/skills/pdf/SKILL.md"), "# fetched\n");
    EXPECT_FALSE(fs->fileExists(std::string(kHome) + "/.claude/skills/pdf/README.md"));
    EXPECT_FALSE(fs->fileExists(workFolder));

    ASSERT_EQ(git->commands().size(), 1u);
    const std::string quoted = "'" + workFolder + "'";
    // The steps are joined with &&, so the first failure decides the exit code. Nothing is checked
    // out until the pin is found as a whole line among the commits reachable from the clone's
    // refs, and HEAD is compared with it afterwards. Prompts are turned off because nobody could
    // answer one here.
    EXPECT_EQ(git->commands()[0],
              "export GIT_TERMINAL_PROMPT=0 GIT_HTTP_LOW_SPEED_LIMIT=1000 "
              "GIT_HTTP_LOW_SPEED_TIME=60 && git clone --filter=blob:none --no-checkout -- "
              "'https://github.example/acme/agent-skills' " +
                  quoted + " && git -C " + quoted + " rev-list --all | grep -qxF -- '" + kPin +
                  "' && git -C " + quoted + " checkout --quiet '" + kPin + "' && test \"$(git -C " +
                  quoted + " rev-parse HEAD)\" = '" + kPin + "'");
    // rfind with position 0 can match just at the start, so this is a "starts with" test: the
    // folder lies in the private temporary directory and carries the slug.
    EXPECT_EQ(workFolder.rfind((privateTemporaryDirectory() / "qrvn-skill-pdf-").string(), 0), 0u);
}

TEST(FetchSkillTest, FailuresLeaveNoWorkingFolderAndNoSkill) {
    struct Case {
        std::string name;
        std::string repo;
        std::string subpath;
        std::string pin;
        // False when the repository, subpath or pin has to be refused before git starts; the clone
        // callback is then never called.
        bool cloneRuns;
        std::function<std::vector<ProcessStreamEvent>(test::InMemoryFileSystem&,
                                                      const std::string&)>
            clone;
    };
    // A checkout that succeeds, so in the "missing subpath" case the failure comes from looking
    // for the folder afterwards, not from git.
    const auto fullCheckout = [](test::InMemoryFileSystem& fs, const std::string& folder) {
        fs.addFile(folder + "/skills/pdf/SKILL.md", "# fetched\n");
        return std::vector{ProcessStreamEvent::exited(0)};
    };
    // The quote case is 39 letters plus a quote, 40 characters in total, so a check of length
    // alone would let it into the shell text. "skills/../../etc" starts inside the checkout but
    // climbs above it. In the last three cases git does run, and the failure comes later.
    const std::vector<Case> cases{
        {"a tag", "acme/agent-skills", ".", "v1.2.0", false, fullCheckout},
        {"a branch", "acme/agent-skills", ".", "main", false, fullCheckout},
        {"a short commit", "acme/agent-skills", ".", "3f1c2b9", false, fullCheckout},
        {"a quote in the pin", "acme/agent-skills", ".", std::string(39, 'a') + "'", false,
         fullCheckout},
        {"a subpath climbing out", "acme/agent-skills", "skills/../../etc", kPin, false,
         fullCheckout},
        {"an absolute subpath", "acme/agent-skills", "/Users/tester/.ssh", kPin, false,
         fullCheckout},
        {"a repository with shell text", "acme/skills;touch x", ".", kPin, false, fullCheckout},
        {"a repository without an owner", "agent-skills", ".", kPin, false, fullCheckout},
        {"a repository with a path", "acme/agent-skills/../other", ".", kPin, false, fullCheckout},
        {"a commit that is not there (a moved branch)", "acme/agent-skills", "skills/pdf", kPin,
         true,
         [](test::InMemoryFileSystem& fs, const std::string& folder) {
             // Leaves a partial clone behind, so there is something to remove after the failed
             // exit.
             fs.addDirectory(folder + "/.git");
             return std::vector{
                 ProcessStreamEvent::line("fatal: reference is not a tree: " + std::string(kPin)),
                 ProcessStreamEvent::exited(128)};
         }},
        {"a subpath that is a link out of the checkout", "acme/agent-skills", "skills/pdf", kPin,
         true,
         [](test::InMemoryFileSystem& fs, const std::string& folder) {
             fs.addFile("/Users/tester/.ssh/id_ed25519", "secret");
             // Git reports success here, so the refusal has to come from the runner noticing that
             // the subpath resolves outside the working folder. The link's target exists and holds
             // a file, so following it would have copied something.
             fs.addSymbolicLink(folder + "/skills/pdf", "/Users/tester/.ssh");
             return std::vector{ProcessStreamEvent::exited(0)};
         }},
        {"a missing subpath", "acme/agent-skills", "skills/absent", kPin, true, fullCheckout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fs = macWithAgents(true, true);
        std::string workFolder;
        auto git = std::make_shared<FakeGit>([&](const std::string& folder) {
            workFolder = folder;
            return c.clone(*fs, folder);
        });
        auto stream =
            runnerOver(fs, git).run(SetupRemediation::installSkill(
                                        skill(AgentSkill::Source::fetch(c.repo, c.subpath, c.pin))),
                                    "");
        const auto events = readAll(stream);
        ASSERT_GE(events.size(), 2u);
        // Looks at the last two events because a case may send other lines before them, such as
        // git's own output.
        EXPECT_EQ(events[events.size() - 2],
                  Event::output("Couldn't fetch pdf from " + c.repo + "."));
        EXPECT_EQ(events.back(), Event::completed(1));
        EXPECT_EQ(git->commands().size(), c.cloneRuns ? 1u : 0u);
        // The folder's path is learned from the clone callback, so without a clone there is no
        // path to check.
        if (c.cloneRuns) {
            EXPECT_FALSE(fs->fileExists(workFolder));
        }
        // Checks the parent skills folder, so even an empty one left behind fails the case.
        EXPECT_FALSE(fs->fileExists(std::string(kHome) + "/.claude/skills"));
        EXPECT_FALSE(fs->fileExists(std::string(kHome) + "/.codex/skills"));
    }
}

// The fake never sends an exit event and never finishes its stream, so the runner's own time limit
// is what has to end the fetch and clean up.
TEST(FetchSkillTest, AStalledServerEndsTheFetchAtItsLimitOnTheRunnersClock) {
    auto fs = macWithAgents(true, true);
    std::string workFolder;
    auto git = std::make_shared<FakeGit>(
        [&](const std::string& folder) {
            workFolder = folder;
            fs->addDirectory(folder + "/.git");
            return std::vector{ProcessStreamEvent::line("Cloning into '" + folder + "'...")};
        },
        true);
    auto clock = std::make_shared<test::ManualClock>();
    auto runner = runnerOver(fs, git);
    runner.clock = clock;
    auto stream =
        runner.run(SetupRemediation::installSkill(
                       skill(AgentSkill::Source::fetch("acme/agent-skills", "skills/pdf", kPin))),
                   "");
    // The time limit must be waiting on the clock before time moves; advancing earlier could leave
    // the limit counting from a later start, and the 299 + 1 seconds below would not reach it.
    ASSERT_TRUE(clock->waitForSleeperDueIn(300));
    clock->advance(299.0);
    std::vector<Event> events;
    // Waits up to 50 ms of real time per event and stops at the first gap. At 299 of 300 seconds
    // the lines sent so far are collected, and none of them may be a completion.
    while (auto event = stream.nextFor(std::chrono::milliseconds(50)))
        events.push_back(std::move(*event)); // the fetch is still running: no completion yet
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const Event& e) { return e.as<Event::Completed>() != nullptr; }),
              0);
    // Brings the total to exactly 300 seconds, so the limit fires. Reading to the end then returns
    // even though git's stream is still open.
    clock->advance(1.0);
    for (auto& event : readAll(stream))
        events.push_back(std::move(event));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2],
              Event::output("Couldn't fetch pdf from acme/agent-skills."));
    EXPECT_EQ(events.back(), Event::completed(1));
    EXPECT_FALSE(fs->fileExists(workFolder));
    EXPECT_FALSE(fs->fileExists(std::string(kHome) + "/.claude/skills"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
