/*
 * Checks how AgentEnvDoc looks at a Mac before it writes guidance: which notes it plans, whether
 * they lack the section, and which tools, projects and settings it detects. Most tests put files
 * into an in-memory file system, build a new AgentEnvDoc on it and compare one answer. Planning
 * takes the assistants as flags, while needsGuidance finds them from the files and then judges the
 * planned notes. The shell test changes the process's SHELL variable and restores it. The last
 * test uses a real temporary folder to confirm that links resolve there as the plan needs.
 */
#include "configuration/AgentEnvDoc.h"

#include "fakes/InMemoryFileSystem.h"
#include "services/LiveFileSystem.h"
#include "support/TemporaryFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::InMemoryFileSystem;
using Document = AgentEnvDoc::PlannedDocument;

// The plan returns absolute paths with links resolved; the ~ forms appear only in the labels.
constexpr const char* kClaudeNote = "/Users/tester/.claude/CLAUDE.md";
constexpr const char* kAgentsNote = "/Users/tester/.codex/AGENTS.md";
// The one-line body is not what a real write renders, yet needsGuidance accepts it below, so that
// check asks whether a section is present and not whether it is up to date.
const std::string kSection = "<!-- 2025-01-01 Quorvane \u2014 development environment -->\n"
                             "Use Homebrew.\n<!-- end of the Quorvane section -->\n";

const Document kClaude{kClaudeNote, "Claude (~/.claude/CLAUDE.md)"};
const Document kCodex{kAgentsNote, "ChatGPT Codex (~/.codex/AGENTS.md)"};
// The path is the Codex note, since one copy of the section there reaches both assistants once
// Claude's note imports it.
const Document kCombined{
    kAgentsNote, "Claude and ChatGPT Codex (~/.codex/AGENTS.md, which ~/.claude/CLAUDE.md reads)"};

class AgentEnvDocTest : public ::testing::Test {
protected:
    // Tests add files through this pointer and doc() hands the same one to each new AgentEnvDoc,
    // so additions are seen at the next call.
    std::shared_ptr<InMemoryFileSystem> fs = std::make_shared<InMemoryFileSystem>();
    // The null argument leaves out the account reader, which just the shell test needs.
    AgentEnvDoc doc() const { return AgentEnvDoc{fs, nullptr, false}; }
    // The flags come straight from the test, so planning is checked apart from detection.
    std::vector<Document> planned(bool claude, bool codex) const {
        return doc().plannedDocuments({.claudeInstalled = claude, .codexInstalled = codex});
    }
};

TEST_F(AgentEnvDocTest, PlansTheNoteOfEachAgentPresent) {
    EXPECT_EQ(planned(false, false), std::vector<Document>{});
    EXPECT_EQ(planned(true, false), std::vector<Document>{kClaude});
    EXPECT_EQ(planned(false, true), std::vector<Document>{kCodex});
    // Without an import the notes stay separate, and the comparison also fixes their order:
    // Claude's first.
    EXPECT_EQ(planned(true, true), (std::vector<Document>{kClaude, kCodex}));
}

TEST_F(AgentEnvDocTest, PlansTheSharedNoteWhenClaudeImportsIt) {
    // An import is an @ directly followed by the path of this user's Codex note, and the path must
    // end there: AGENTS.md.bak starts with the right text but names another file. Its place in the
    // line does not matter.
    struct Case {
        const char* name;
        std::string claudeNote;
        bool imports;
    } cases[] = {
        {"import line by ~", "@~/.codex/AGENTS.md\n", true},
        {"import line by absolute path", "# mine\n@/Users/tester/.codex/AGENTS.md\n", true},
        {"import inside a sentence", "Read @~/.codex/AGENTS.md first.\n", true},
        {"indented, without a final line feed", "\t @~/.codex/AGENTS.md", true},
        {"another file imported", "@~/.codex/AGENTS.md.bak\n@~/notes.md\n", false},
        {"mention without @", "see ~/.codex/AGENTS.md\n", false},
        {"someone else's home", "@/Users/other/.codex/AGENTS.md\n", false},
        {"not UTF-8", "@~/.codex/AGENTS.md\n\xff\n", false},
    };
    for (const auto& c : cases) {
        // This replaces the note of the row before, so the rows can share one file system.
        fs->addFile(kClaudeNote, c.claudeNote);
        EXPECT_EQ(doc().claudeImportsAgents(), c.imports) << c.name;
        if (!c.imports)
            continue;
        // Once the import is there the flags no longer matter: even with both false, the plan is
        // the one shared note.
        for (bool claude : {false, true}) {
            for (bool codex : {false, true})
                EXPECT_EQ(planned(claude, codex), std::vector<Document>{kCombined}) << c.name;
        }
    }
    // A missing note must read as one without an import.
    fs->removeItem(kClaudeNote);
    EXPECT_FALSE(doc().claudeImportsAgents());
}

TEST_F(AgentEnvDocTest, ClaudeNoteLinkedToTheAgentsNoteIsOneDocument) {
    fs->addFile(kAgentsNote, "mine\n");
    // The relative target starts from ~/.claude, so it leads to the Codex note. The plan must
    // merge the two even though the text has no import line and Codex is not flagged; planned
    // apart, they would be the same file twice.
    fs->addSymbolicLink(kClaudeNote, "../.codex/AGENTS.md");
    EXPECT_EQ(planned(true, false), std::vector<Document>{kCombined});
}

TEST_F(AgentEnvDocTest, PlannedNotesAreTheLinksTargets) {
    fs->addDirectory("/Users/tester/dotfiles/claude");
    // Here the folder is the link, and CLAUDE.md does not exist yet. The plan must still give the
    // path below the link's target, while the label keeps the usual ~ form.
    fs->addSymbolicLink("/Users/tester/.claude", "/Users/tester/dotfiles/claude");
    EXPECT_EQ(planned(true, true),
              (std::vector<Document>{{"/Users/tester/dotfiles/claude/CLAUDE.md", kClaude.label},
                                     kCodex}));
}

TEST_F(AgentEnvDocTest, DetectsTheAssistantsFromTheFileSystem) {
    using Environment = AgentEnvDoc::Environment;
    EXPECT_EQ(doc().detectEnvironment(), Environment{});
    // An empty folder is enough for Codex to count. The signs add up, so the last check sees both
    // assistants.
    fs->addDirectory("/Users/tester/.codex");
    EXPECT_EQ(doc().detectEnvironment(), (Environment{.codexInstalled = true}));
    fs->addExecutable("/Users/tester/.local/bin/claude");
    EXPECT_EQ(doc().detectEnvironment(),
              (Environment{.claudeInstalled = true, .codexInstalled = true}));
}

TEST_F(AgentEnvDocTest, NeedsGuidanceWhenAPlannedNoteLacksTheSection) {
    struct Case {
        const char* name;
        bool claude;
        bool codex;
        // With nullopt the file is not created, while an empty string makes an empty note. Both
        // lack the section.
        std::optional<std::string> claudeNote;
        std::optional<std::string> agentsNote;
        bool expected;
    } cases[] = {
        {"no assistant", false, false, std::nullopt, std::nullopt, false},
        {"Claude, no note yet", true, false, std::nullopt, std::nullopt, true},
        {"Claude, note without section", true, false, "# My rules\n", std::nullopt, true},
        {"Claude, note with section", true, false, "# My rules\n\n" + kSection, std::nullopt,
         false},
        {"Claude, title with a hyphen", true, false,
         "<!-- Quorvane - development environment -->\n", std::nullopt, true},
        {"Claude, section in a note that is not UTF-8", true, false, kSection + "\xff\n",
         std::nullopt, true},
        {"both, Codex's note lacks it", true, true, kSection, "", true},
        {"both, Claude's note lacks it", true, true, "x\n", kSection, true},
        {"both have it", true, true, kSection, kSection, false},
        {"Codex only; Claude's note is not read", false, true, std::nullopt, kSection, false},
        {"shared note holds it", true, true, "@~/.codex/AGENTS.md\n", kSection, false},
        {"shared note lacks it", true, true, "@~/.codex/AGENTS.md\n", "mine\n", true},
    };
    for (const auto& c : cases) {
        // A sign or note left from an earlier row would change the answer, so the fixture's
        // pointer is replaced; doc() picks up the new one.
        fs = std::make_shared<InMemoryFileSystem>();
        // needsGuidance takes no flags, so each one is turned into a sign that detection can find.
        if (c.claude)
            fs->addDirectory("/Users/tester/.claude");
        if (c.codex)
            fs->addExecutable("/opt/homebrew/bin/codex");
        if (c.claudeNote)
            fs->addFile(kClaudeNote, *c.claudeNote);
        if (c.agentsNote)
            fs->addFile(kAgentsNote, *c.agentsNote);
        // With two separate notes, one that lacks the section is enough for true. In the shared
        // rows AGENTS.md alone decides: Claude's note holds nothing but the import line, and the
        // answer is still false once the section is in the Codex note.
        EXPECT_EQ(doc().needsGuidance(), c.expected) << c.name;
    }
}

// An identity needs a name and an email that are not blank, both under a plain [user] header;
// capitals make no difference. Sections add up: a name in one [user] and an email in a later one
// give true, while an email under [core] is ignored.
TEST(AgentEnvDocGitIdentity, NeedsANameAndAnEmailInAUserSection) {
    struct Case {
        const char* name;
        const char* text;
        bool expected;
    } cases[] = {
        {"name and email", "[user]\n\tname = Dana\n\temail = dana@example.com\n", true},
        {"name without email", "[user]\n\tname = Dana\n", false},
        {"header in capitals", "[User]\n  Name = Dana\n  EMAIL=dana@example.com", true},
        {"header followed by more text", "[user] # mine\nname=Dana\nemail=d@e\n", true},
        {"subsection", "[user \"work\"]\n\tname = Dana\n\temail = dana@example.com\n", false},
        {"empty name after =", "[user]\n\tname =\n\temail = dana@example.com\n", false},
        {"blank name after =", "[user]\n\tname = \t \n\temail = dana@example.com\n", false},
        {"keys in another section", "[core]\n\tname = Dana\n\temail = d@e\n", false},
        {"section closed by the next", "[user]\n\tname = Dana\n[core]\n\temail = d@e\n", false},
        {"two user sections add up", "[user]\nname = Dana\n[core]\n[user]\nemail = d@e\n", true},
        {"commented-out keys", "[user]\n# name = Dana\n; email = d@e\nname = Dana\n", false},
        {"key without =", "[user]\n\tname Dana\n\temail = d@e\n", false},
        {"longer key", "[user]\n\tnamex = Dana\n\temail = d@e\n", false},
        {"carriage returns", "[user]\r\n\tname = Dana\r\n\temail = d@e\r\n", true},
        {"nothing", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgentEnvDoc::gitConfigHasIdentity(c.text), c.expected) << c.name;
}

// Each row is a Mac set up one way, and the facts detection must find there.
TEST(AgentEnvDocDetection, FindsEachFactWhereTheToolsLeaveIt) {
    using Environment = AgentEnvDoc::Environment;
    using P = ProjectTemplate;
    const std::string home = "/Users/tester";
    const std::string kIdentity = "[user]\n\tname = Dana\n\temail = dana@example.com\n";
    struct Case {
        const char* name;
        // Each row prepares its own file system here. The expected value names just the facts that
        // differ from the default, so a fact found by mistake fails the row as well.
        std::function<void(InMemoryFileSystem&)> setUp;
        Environment expected;
    } cases[] = {
        {"nothing", [](auto&) {}, {}},
        {"Homebrew on Apple silicon",
         [](auto& fs) { fs.addExecutable("/opt/homebrew/bin/brew"); },
         {.homebrew = true}},
        {"Homebrew on Intel",
         [](auto& fs) { fs.addExecutable("/usr/local/bin/brew"); },
         {.homebrew = true}},
        {"Homebrew's uv", [](auto& fs) { fs.addExecutable("/opt/homebrew/bin/uv"); }, {.uv = true}},
        {"uv's own installer",
         [&](auto& fs) { fs.addExecutable(home + "/.local/bin/uv"); },
         {.uv = true}},
        {"Node and Ruby through mise",
         [&](auto& fs) {
             // The version folder is what counts. The next row has the tools' folders without one
             // and must find neither tool.
             fs.addDirectory(home + "/.local/share/mise/installs/node/22.12.0");
             fs.addDirectory(home + "/.local/share/mise/installs/ruby/3.4.1");
         },
         {.node = true, .ruby = true}},
        {"mise's folders without versions",
         [&](auto& fs) {
             fs.addDirectory(home + "/.local/share/mise/installs/node");
             fs.addDirectory(home + "/.local/share/mise/installs/ruby");
         },
         {}},
        {"Node through nvm and Homebrew",
         [&](auto& fs) {
             // Neither of these makes node true, unlike the version folder that mise leaves.
             fs.addDirectory(home + "/.nvm/versions/node/v22.0.0");
             fs.addExecutable("/opt/homebrew/bin/node");
         },
         {}},
        {"rustup's cargo",
         [&](auto& fs) { fs.addExecutable(home + "/.cargo/bin/cargo"); },
         {.rust = true}},
        {"cargo's folder on PATH in ~/.zprofile",
         [&](auto& fs) {
             // The line in the profile is enough for Rust; this row has no cargo executable.
             fs.addFile(home + "/.zprofile", "export PATH=\"$HOME/.cargo/bin:$PATH\"\n");
         },
         {.rust = true}},
        {"JAVA_HOME commented out",
         [&](auto& fs) { fs.addFile(home + "/.zprofile", "# export JAVA_HOME=/x\n"); },
         {}},
        {"JAVA_HOME indented",
         [&](auto& fs) {
             // Spaces and tabs before export are accepted, whereas the # in the row above makes
             // the line count for nothing.
             fs.addFile(home + "/.zprofile", "if true; then\n\t export JAVA_HOME=/x\nfi\n");
         },
         {.java = true}},
        {"JAVA_HOME from java_home and Temurin's cask",
         [&](auto& fs) {
             // This one line gives two facts: JAVA_HOME is set, and its value comes from the
             // java_home tool.
             fs.addFile(home + "/.zprofile", "export JAVA_HOME=$(/usr/libexec/java_home -v 21)\n");
             // The version folder is more than detection needs: the next row has the cask's folder
             // alone and still counts.
             fs.addDirectory("/opt/homebrew/Caskroom/temurin/21.0.5");
         },
         {.java = true, .javaHomeUsesJavaHome = true, .temurinCask = true}},
        {"Temurin's cask in the Intel prefix",
         [](auto& fs) { fs.addDirectory("/usr/local/Caskroom/temurin"); },
         {.temurinCask = true}},
        {"~/.zshrc activates mise and loads ~/.env",
         [&](auto& fs) {
             fs.addFile(home + "/.zshrc", "eval \"$(mise activate zsh)\"\nsource \"$HOME/.env\"\n");
         },
         {.zshrcActivatesMise = true, .zshrcLoadsEnv = true}},
        {"mise's shims only, ~/.env loader commented out",
         [&](auto& fs) {
             // The first line differs from the row above only by --shims, which is enough for it
             // not to count as activation.
             fs.addFile(home + "/.zshrc",
                        "eval \"$(mise activate zsh --shims)\"\n# source \"$HOME/.env\"\n");
         },
         {}},
        {"~/.zshrc not UTF-8",
         [&](auto& fs) { fs.addFile(home + "/.zshrc", "eval \"$(mise activate zsh)\"\n\xff"); },
         {}},
        {"Xcode only",
         [](auto& fs) { fs.addDirectory("/Applications/Xcode.app"); },
         {.toolchain = true}},
        {"the Command Line Tools",
         [](auto& fs) { fs.addDirectory("/Library/Developer/CommandLineTools"); },
         {.toolchain = true}},
        {"gh signed in",
         [&](auto& fs) {
             fs.addExecutable("/opt/homebrew/bin/gh");
             fs.addFile(home + "/.config/gh/hosts.yml", "github.com:\n    user: dana\n");
         },
         {.ghInstalled = true, .ghSignedIn = true}},
        {"gh without hosts file",
         [](auto& fs) { fs.addExecutable("/usr/local/bin/gh"); },
         {.ghInstalled = true}},
        {"gh outside Homebrew: its hosts file is not read",
         [&](auto& fs) {
             // The same hosts file signs gh in two rows above, but it has no effect until gh is
             // found in a Homebrew folder.
             fs.addExecutable("/usr/bin/gh");
             fs.addFile(home + "/.config/gh/hosts.yml", "github.com:\n");
         },
         {}},
        {"identity in ~/.gitconfig",
         [&](auto& fs) { fs.addFile(home + "/.gitconfig", kIdentity); },
         {.gitIdentity = true}},
        {"identity only in ~/.config/git/config",
         [&](auto& fs) { fs.addFile(home + "/.config/git/config", kIdentity); },
         {.gitIdentity = true}},
        {"~/.gitconfig with a name only",
         [&](auto& fs) { fs.addFile(home + "/.gitconfig", "[user]\n\tname = Dana\n"); },
         {}},
        {"~/.gitconfig not UTF-8, identity in the second file",
         [&](auto& fs) {
             // The stray byte spoils the whole first file, so the complete identity in it is
             // ignored and the second file must supply one.
             fs.addFile(home + "/.gitconfig", kIdentity + "\xff");
             fs.addFile(home + "/.config/git/config", kIdentity);
         },
         {.gitIdentity = true}},
        {"only the older coding project",
         [&](auto& fs) { fs.addDirectory(home + "/Projects/AI-Coding-Project"); },
         {.projects = {P::coding}}},
        {"projects in the fixed order, whatever their creation",
         [&](auto& fs) {
             // The folders are made in exactly the reverse of the expected order, so a list in
             // order of creation would fail. AI-Coding-Lite gives P::coding, as AI-Coding-Project
             // does in the row before.
             fs.addDirectory(home + "/Projects/Jupyter-Notebooks");
             fs.addDirectory(home + "/Projects/Python-Example-Project");
             fs.addDirectory(home + "/Projects/AI-Coding-Complete");
             fs.addDirectory(home + "/Projects/AI-Coding-Lite");
             fs.addDirectory(home + "/Projects/AI-Simple-Project");
         },
         {.projects = {P::simple, P::coding, P::complete, P::python, P::jupyter}}},
        {"the research wiki is no project of the list",
         [&](auto& fs) { fs.addDirectory(home + "/Projects/AI-Knowledgebase"); },
         {.knowledgebase = true}},
        {"projects in ~/Documents do not count",
         [&](auto& fs) { fs.addDirectory(home + "/Documents/AI-Simple-Project"); },
         {}},
        {"a link to a project folder counts, a dangling link does not",
         [&](auto& fs) {
             fs.addDirectory(home + "/code/simple");
             // This target was created just above, while ~/code/gone never is, so following the
             // link decides whether the project counts.
             fs.addSymbolicLink(home + "/Projects/AI-Simple-Project", home + "/code/simple");
             fs.addSymbolicLink(home + "/Projects/Jupyter-Notebooks", home + "/code/gone");
         },
         {.projects = {P::simple}}},
        {"Pellum in /Applications",
         [](auto& fs) { fs.addDirectory("/Applications/Pellum.app"); },
         {.pellum = true}},
        {"Pellum in ~/Applications",
         [&](auto& fs) { fs.addDirectory(home + "/Applications/Pellum.app"); },
         {.pellum = true}},
    };
    for (const auto& c : cases) {
        // The fake gets the same home string that the rows build their paths from, so those paths
        // fall inside its home.
        auto fs = std::make_shared<InMemoryFileSystem>(home);
        c.setUp(*fs);
        EXPECT_EQ((AgentEnvDoc{fs, nullptr, false}.detectEnvironment()), c.expected) << c.name;
    }
}

// Takes the place of the system's account look-up and gives back the record set by the test, or
// nullopt for an account without one.
class FixedAccount final : public AccountRecordReading {
public:
    explicit FixedAccount(std::optional<AccountRecord> record) : record_(std::move(record)) {}
    std::optional<AccountRecord> currentAccount() const override { return record_; }

private:
    std::optional<AccountRecord> record_;
};

TEST(AgentEnvDocShell, BashFromTheAccountRecordElseShell) {
    // SHELL belongs to the whole process, so the value from before the rows is put back at the
    // end, or unset again if there was none.
    const char* saved = std::getenv("SHELL");
    // The text is copied because getenv returns a pointer into the environment, which setenv and
    // unsetenv may make invalid.
    const std::optional<std::string> savedShell =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    struct Case {
        const char* name;
        // Without a reader the answer is false even when SHELL is bash. SHELL helps out only when
        // a reader is there but gives no usable shell.
        bool withReader;
        // A shell of blanks counts as none, so "  " falls through to SHELL, and /bin/bash there
        // gives true. A zsh or fish record settles the matter whatever SHELL says.
        std::optional<AccountRecord> record;
        const char* shellVariable; // nullptr: unset
        bool expected;
    } cases[] = {
        {"no reader, SHELL is bash", false, std::nullopt, "/bin/bash", false},
        {"record's bash", true, AccountRecord{"dana", "/bin/bash"}, "/bin/zsh", true},
        {"record's Homebrew bash", true, AccountRecord{"dana", "/opt/homebrew/bin/bash"}, nullptr,
         true},
        {"record's zsh wins over SHELL", true, AccountRecord{"dana", "/bin/zsh"}, "/bin/bash",
         false},
        {"blank record shell, SHELL is bash", true, AccountRecord{"dana", "  "}, "/bin/bash", true},
        {"no record, SHELL is bash", true, std::nullopt, "/usr/local/bin/bash", true},
        {"no record, no SHELL", true, std::nullopt, nullptr, false},
        {"fish", true, AccountRecord{"dana", "/opt/homebrew/bin/fish"}, "/bin/bash", false},
    };
    auto fs = std::make_shared<InMemoryFileSystem>();
    for (const auto& c : cases) {
        if (c.shellVariable)
            setenv("SHELL", c.shellVariable, 1);
        else
            unsetenv("SHELL");
        // The doc is built after SHELL is set, so the row holds whether the variable is read on
        // construction or on the call.
        AgentEnvDoc doc{fs, c.withReader ? std::make_shared<FixedAccount>(c.record) : nullptr,
                        false};
        EXPECT_EQ(doc.accountShellIsBash(), c.expected) << c.name;
    }
    if (savedShell)
        setenv("SHELL", savedShell->c_str(), 1);
    else
        unsetenv("SHELL");
}

// The live file system resolves the links of the notes' paths as the plan needs them.
TEST(AgentNoteLinks, LiveFileSystemResolvesLinksAsFarAsItemsExist) {
    namespace stdfs = std::filesystem;
    // Temporary folders on macOS usually lie below /var, itself a link to /private/var. Without
    // canonical, the resolved paths would then differ from the expected ones built on base.
    const auto base = stdfs::canonical(makeTemporaryFolder("qrvn-notelinks-"));
    stdfs::create_directories(base / "dotfiles/claude");
    stdfs::create_directories(base / "home/.codex");
    std::ofstream(base / "home/.codex/AGENTS.md") << "notes\n";
    stdfs::create_directory_symlink(base / "dotfiles/claude", base / "home/.claude");
    // A relative target is taken from the link's own folder, so this leads to
    // home/.codex/AGENTS.md.
    stdfs::create_symlink(".codex/AGENTS.md", base / "home/.claude-link.md");
    stdfs::create_symlink(base / "nowhere/CLAUDE.md", base / "home/dangling.md");

    const LiveFileSystem fs;
    const auto resolve = [&](const std::string& relative) {
        return fs.resolvingSymlinksInPath((base / relative).string());
    };
    // CLAUDE.md does not exist at the target. The part that exists is resolved and the missing
    // name is kept at the end, which planning needs for a note not yet written.
    EXPECT_EQ(resolve("home/.claude/CLAUDE.md"), (base / "dotfiles/claude/CLAUDE.md").string());
    EXPECT_EQ(resolve("home/.claude-link.md"), (base / "home/.codex/AGENTS.md").string());
    EXPECT_EQ(resolve("home/.codex/AGENTS.md"), (base / "home/.codex/AGENTS.md").string());
    // A dangling link gives back its own path and not that of the missing target. A path below a
    // missing folder also comes back unchanged.
    EXPECT_EQ(resolve("home/dangling.md"), (base / "home/dangling.md").string());
    EXPECT_EQ(resolve("home/missing/CLAUDE.md"), (base / "home/missing/CLAUDE.md").string());
    stdfs::remove_all(base);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
