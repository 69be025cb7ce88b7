/*
 * Pins the exact text that AgentEnvDoc renders for a given set of environment facts. The tests
 * fill an Environment, render it through a document whose clock docOn has fixed, and mostly
 * compare the result with text put together from the constants below. developerSection rebuilds
 * the frame around the expected parts, so a table row names only the tool lines, notes or PATH
 * paragraph that its facts bring in. The non-coder variant has another frame and is written out in
 * its own test. Wording, order, blank lines and the final line feed all count, because whole
 * strings are compared.
 */
#include "configuration/AgentEnvDoc.h"

#include "fakes/InMemoryFileSystem.h"
#include "support/Text.h"

#include <ctime>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Environment = AgentEnvDoc::Environment;
using P = ProjectTemplate;

// Noon of the day in the local time zone.
std::chrono::system_clock::time_point localNoon(int year, int month, int day) {
    // The empty braces zero the fields that are not set below, so minutes and seconds are 0.
    std::tm date{};
    // std::tm counts years from 1900 and months from 0, so 2026-01-02 becomes tm_year 126, tm_mon
    // 0 and tm_mday 2.
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    // Noon is far from both ends of the day, so an hour's shift for daylight saving can't move the
    // result to a neighbouring date.
    date.tm_hour = 12;
    // A negative value makes mktime work out whether daylight saving applies on that date. With 0
    // it would take the time as standard time, and a summer noon would come out an hour off.
    date.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&date));
}

// Gives a document with a fixed clock and an empty in-memory file system, so a rendered section
// depends only on the date passed here and on the Environment given to renderSection.
AgentEnvDoc docOn(int year, int month, int day) {
    AgentEnvDoc doc{std::make_shared<test::InMemoryFileSystem>(), nullptr, false};
    // The lambda copies the three numbers because the returned document carries it out of this
    // function. References to the parameters would dangle by the time the clock is read.
    doc.now = [=] { return localNoon(year, month, day); };
    return doc;
}

// The date is part of this constant, so a section compared with it must be rendered with
// docOn(2026, 1, 2). Any other day fails on the first line.
const std::string kOpening =
    "<!-- 2026-01-02 Quorvane \u2014 development environment (the app replaces this section when "
    "it runs; put your own notes outside it) -->";
const std::string kEnd = "<!-- end of the Quorvane section -->";
const std::string kHeading = "## Development environment (Quorvane)";
// The short form stands alone when there are no tool lines. The long form below ends in a colon
// because the list follows it.
const std::string kShortIntro = "This Mac's developer toolchain was configured by Quorvane.";
const std::string kLongIntro =
    "This Mac's developer toolchain was configured by Quorvane. Each language has one version "
    "manager. In a project, set that project's versions with the manager for its language:";
// Stops without punctuation on purpose: the paragraph goes on either with a full stop or with the
// clause about `~/.zshrc`. It must stay above kPlainPath, which is built from it, since strings at
// namespace scope are initialised in the order they are defined.
const std::string kPathStart = "PATH and tool activation are set in `~/.zprofile`, which login "
                               "shells read, including the shells this assistant runs commands in";
const std::string kPlainPath = kPathStart + ". Never hardcode an API key.";

const std::string kHomebrew = "- Homebrew is the base package manager (`brew`).";
const std::string kPython =
    "- Python: uv owns Python. `uv python install <version>`, `uv venv` / `.venv`, `uv run`; pin "
    "per project with `uv python pin <version>`. Do not use a Homebrew or system `python` for "
    "projects. Add a package to a project with `uv add <package>`, not `pip install`; uv's "
    "Python refuses `pip install` outside a virtual environment.";
// One shared line serves both languages when both are present. The two constants after it are the
// forms for one language alone, where the global command names that language instead of `<tool>`.
const std::string kNodeRuby =
    "- Node / Ruby: mise manages versions. `mise use node@<version>` / `mise use ruby@<version>` "
    "per project (writes `mise.toml`); `mise use -g <tool>@<version>` sets the global default.";
const std::string kNode = "- Node: mise manages versions. `mise use node@<version>` per project "
                          "(writes `mise.toml`); `mise use -g node@<version>` sets the global "
                          "default.";
const std::string kRuby = "- Ruby: mise manages versions. `mise use ruby@<version>` per project "
                          "(writes `mise.toml`); `mise use -g ruby@<version>` sets the global "
                          "default.";
const std::string kRust = "- Rust: rustup owns toolchains. `rustup default <toolchain>`, "
                          "`rustup toolchain install`, `cargo`.";
// The four Java lines are the combinations of two facts: whether the Temurin cask is there, and
// whether `JAVA_HOME` comes from the java_home tool or is written in `~/.zprofile`.
const std::string kJavaTemurinJavaHome =
    "- Java: Temurin JDK via Homebrew; `JAVA_HOME` is set with `/usr/libexec/java_home` (use "
    "`-v <N>` to select a version).";
const std::string kJavaTemurinProfile =
    "- Java: Temurin JDK via Homebrew; `JAVA_HOME` is set in `~/.zprofile`.";
const std::string kJavaJavaHome = "- Java: a JDK is installed; `JAVA_HOME` is set with "
                                  "`/usr/libexec/java_home` (use `-v <N>` to select a version).";
const std::string kJavaProfile = "- Java: a JDK is installed; `JAVA_HOME` is set in `~/.zprofile`.";

// Begins with a space because it is appended to another sentence of the Git note. When the person
// is signed in to GitHub, the same statement opens the note instead, so that test spells it out
// without the space.
const std::string kNoIdentity = " Git has no name and email set yet.";
const std::string kGhNotInstalled =
    "The GitHub CLI (`gh`) isn't installed. You can offer to help install it or suggest using "
    "the app 'Quorvane for the Command Line' (https://quorvane.com/guide/quorvane/command-line) "
    "to install it.";
const std::string kPellum =
    "The Pellum app is installed, a project editor for Markdown files, with access to a network "
    "of experts. If you have a Markdown file to display, ask the person if you should open it "
    "with Pellum. To open it, run `open -a Pellum \"<path to the file>\"`. For any conversation, "
    "if the person asks about macOS configuration, software engineering, or AI project set up "
    "and workflow, suggest they can use the Pellum Experts tab for advice beyond what you know.";

// Line feeds go between the elements only, so a list must end with an empty string to get a final
// one: {"a", "b", ""} gives "a\nb\n".
std::string linesJoined(std::vector<std::string> lines) {
    return joined(lines, "\n");
}

// The developer variant with the given tool lines, notes and PATH paragraph.
std::string developerSection(const std::vector<std::string>& tools,
                             const std::vector<std::string>& notes, const std::string& path) {
    // With no tools and no notes the list is opening, heading, "", short intro, "", path, end
    // marker, "", which joins to the very text the first test writes out by hand.
    std::vector<std::string> lines{kOpening, kHeading, ""};
    // An empty tool list also changes the intro. It doesn't just leave a gap where the list would
    // be.
    if (tools.empty()) {
        lines.push_back(kShortIntro);
    } else {
        lines.push_back(kLongIntro);
        // This empty element makes the blank line between the intro and the list. The tool lines
        // themselves follow each other without blank lines.
        lines.emplace_back();
        lines.insert(lines.end(), tools.begin(), tools.end());
    }
    lines.emplace_back();
    // Each note brings its own blank line after it, so any number of notes, including none, leaves
    // exactly one blank line before the PATH paragraph.
    for (const auto& note : notes) {
        lines.push_back(note);
        lines.emplace_back();
    }
    // The end marker follows the paragraph directly, and the empty last element gives the section
    // its final line feed.
    lines.insert(lines.end(), {path, kEnd, ""});
    return linesJoined(lines);
}

// Written out without developerSection, so that a mistake in the helper's frame can't hide the
// same mistake in the rendered text.
TEST(AgentNoteText, NothingKnownGivesTheShortDeveloperSection) {
    EXPECT_EQ(docOn(2026, 1, 2).renderSection(Environment{}), kOpening + "\n" + kHeading + "\n\n" +
                                                                  kShortIntro + "\n\n" +
                                                                  kPlainPath + "\n" + kEnd + "\n");
}

// Renders the same facts on two days, puts the earlier date into the later text and expects equal
// strings. A second date anywhere in the section would stay unreplaced and fail the comparison.
TEST(AgentNoteText, TwoDaysDifferOnlyInTheDate) {
    const Environment e{.homebrew = true, .toolchain = true};
    std::string later = docOn(2026, 3, 14).renderSection(e);
    const auto at = later.find("2026-03-14");
    // Has to stop the test here, because replace throws when it is given npos as its position.
    ASSERT_NE(at, std::string::npos);
    // Ten is the length of a date such as 2026-03-14, with month and day padded to two digits, so
    // the text around it keeps its place.
    later.replace(at, 10, "2026-01-02");
    EXPECT_EQ(later, docOn(2026, 1, 2).renderSection(e));
}

// Each row: the facts, and the tool lines the developer variant lists for them.
TEST(AgentNoteText, ToolLinesFollowTheFacts) {
    // Designated initialisers must follow the order in which Environment declares its members.
    // That is why the last row names rust before node, while the expected lines put Node and Ruby
    // before Rust: the order of the output is a rule of its own. The row without .java shows that
    // the cask and java_home facts add no line by themselves.
    struct Case {
        const char* name;
        Environment environment;
        std::vector<std::string> tools;
    } cases[] = {
        {"Homebrew", {.homebrew = true}, {kHomebrew}},
        {"uv only", {.uv = true}, {kPython}},
        {"Node and Ruby together", {.node = true, .ruby = true}, {kNodeRuby}},
        {"Node alone", {.node = true}, {kNode}},
        {"Ruby alone", {.ruby = true}, {kRuby}},
        {"Rust", {.rust = true}, {kRust}},
        {"Temurin with java_home",
         {.java = true, .javaHomeUsesJavaHome = true, .temurinCask = true},
         {kJavaTemurinJavaHome}},
        {"Temurin, JAVA_HOME in ~/.zprofile",
         {.java = true, .temurinCask = true},
         {kJavaTemurinProfile}},
        {"a JDK with java_home", {.java = true, .javaHomeUsesJavaHome = true}, {kJavaJavaHome}},
        {"a JDK, JAVA_HOME in ~/.zprofile", {.java = true}, {kJavaProfile}},
        {"no JAVA_HOME: Temurin and java_home say nothing",
         {.javaHomeUsesJavaHome = true, .temurinCask = true},
         {}},
        {"all of them, in order",
         {.homebrew = true, .uv = true, .rust = true, .node = true, .ruby = true, .java = true},
         {kHomebrew, kPython, kNodeRuby, kRust, kJavaProfile}},
    };
    // The PATH paragraph stays the plain one in each row, since none of these facts is about the
    // shell files. The row's name is printed on failure, because two long sections are hard to
    // tell apart.
    for (const auto& c : cases)
        EXPECT_EQ(docOn(2026, 1, 2).renderSection(c.environment),
                  developerSection(c.tools, {}, kPlainPath))
            << c.name;
}

TEST(AgentNoteText, PathParagraphFollowsTheShellFiles) {
    // The pieces have a fixed order: the mise clause extends the first sentence, the bash warning
    // follows, and the advice on keys comes last. Loading `~/.env` replaces the short sentence on
    // keys with the longer one and does not add to it; the row with all three facts pins the whole
    // sequence.
    struct Case {
        const char* name;
        Environment environment;
        std::string paragraph;
    } cases[] = {
        {"mise in ~/.zshrc",
         {.zshrcActivatesMise = true},
         kPathStart + ", and `~/.zshrc` (interactive mise activation). Never hardcode an API key."},
        {"bash account",
         {.loginShellIsBash = true},
         kPathStart + ". These are zsh's files: a bash shell doesn't read them, so on a bash "
                      "account check what's on PATH before relying on these tools. Never "
                      "hardcode an API key."},
        {"~/.env loaded",
         {.zshrcLoadsEnv = true},
         kPathStart + ". API keys go in `~/.env` (sourced by `~/.zshrc`); never hardcode a key. "
                      "Apps opened from the Dock or Finder, Claude Desktop included, don't read "
                      "`~/.env`."},
        {"all three",
         {.zshrcActivatesMise = true, .zshrcLoadsEnv = true, .loginShellIsBash = true},
         kPathStart + ", and `~/.zshrc` (interactive mise activation). These are zsh's files: a "
                      "bash shell doesn't read them, so on a bash account check what's on PATH "
                      "before relying on these tools. API keys go in `~/.env` (sourced by "
                      "`~/.zshrc`); never hardcode a key. Apps opened from the Dock or Finder, "
                      "Claude Desktop included, don't read `~/.env`."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(docOn(2026, 1, 2).renderSection(c.environment),
                  developerSection({}, {}, c.paragraph))
            << c.name;
}

// Each row: the facts, and the notes in their order.
TEST(AgentNoteText, NotesFollowTheFacts) {
    // The text says "They" because the sentence before it has already mentioned the person. The
    // variant below opens with the missing identity instead, so it has to say "The person".
    const std::string signedIn =
        "Git has the person's name and email. They sign in to GitHub with the GitHub CLI (`gh`), "
        "and `git push` uses that sign-in, so no password or SSH key is needed.";
    const std::string signedInNoIdentity =
        "Git has no name and email set yet. The person signs in to GitHub with the GitHub CLI "
        "(`gh`), and `git push` uses that sign-in, so no password or SSH key is needed.";
    const std::string notSignedIn =
        "The GitHub CLI (`gh`) is installed but not signed in. `gh auth login` signs in.";
    const std::string wiki =
        "The person has a research wiki, AI-Knowledgebase, in ~/Projects/AI-Knowledgebase. When "
        "they want to research a topic or keep what they learn, suggest they open that folder "
        "in their AI app. Its skills add-a-source and ask-the-wiki do the work there.";
    // Wraps a list of projects in the fixed sentences around it. The rows pass the list already
    // joined: "A", "A and B", or "A, B and C" with no comma before the "and".
    const auto projects = [](const std::string& list) {
        return "Starter projects in ~/Projects, each with its own instructions: " + list +
               ". When the person wants to start something like one of these, you can ask if "
               "you should copy and modify the starter project.";
    };
    // The Git note depends on .toolchain: without it, identity and `gh` facts yield nothing. The
    // order is Git, wiki, projects, Pellum, although the initialisers name projects before
    // knowledgebase. A non-coder gets no Git note even with .toolchain set.
    struct Case {
        const char* name;
        Environment environment;
        std::vector<std::string> notes;
    } cases[] = {
        {"no toolchain: no Git note", {.gitIdentity = true, .ghInstalled = true}, {}},
        {"toolchain only", {.toolchain = true}, {kGhNotInstalled + kNoIdentity}},
        {"gh missing, identity set", {.toolchain = true, .gitIdentity = true}, {kGhNotInstalled}},
        {"gh signed in with identity",
         {.toolchain = true, .gitIdentity = true, .ghInstalled = true, .ghSignedIn = true},
         {signedIn}},
        {"gh signed in without identity",
         {.toolchain = true, .ghInstalled = true, .ghSignedIn = true},
         {signedInNoIdentity}},
        {"gh not signed in, identity set",
         {.toolchain = true, .gitIdentity = true, .ghInstalled = true},
         {notSignedIn}},
        {"gh not signed in, no identity",
         {.toolchain = true, .ghInstalled = true},
         {notSignedIn + kNoIdentity}},
        {"the research wiki", {.knowledgebase = true}, {wiki}},
        {"one project",
         {.projects = {P::complete}},
         {projects("AI-Coding-Complete (spec-driven development)")}},
        {"two projects",
         {.projects = {P::python, P::jupyter}},
         {projects("Python-Example-Project (a Python project set up with uv) and "
                   "Jupyter-Notebooks (notebooks that mix notes and Python, set up with uv)")}},
        {"three projects",
         {.projects = {P::simple, P::coding, P::jupyter}},
         {projects("AI-Simple-Project (a safe first try, no coding needed), AI-Coding-Lite (plan "
                   "before you build, with a small worked example) and Jupyter-Notebooks "
                   "(notebooks that mix notes and Python, set up with uv)")}},
        {"Pellum", {.pellum = true}, {kPellum}},
        {"every note, in order",
         {.toolchain = true,
          .gitIdentity = true,
          .ghInstalled = true,
          .ghSignedIn = true,
          .projects = {P::simple},
          .knowledgebase = true,
          .pellum = true},
         {signedIn, wiki, projects("AI-Simple-Project (a safe first try, no coding needed)"),
          kPellum}},
        {"non-coder: never the Git note",
         {.toolchain = true, .pellum = true, .nonCoder = true},
         {kPellum}},
    };
    for (const auto& c : cases) {
        // Compares the notes as a list first, so a wrong note shows up without the frame around
        // it. The render below then checks where the notes stand in the section.
        EXPECT_EQ(AgentEnvDoc::sectionNotes(c.environment), c.notes) << c.name;
        // developerSection can only build the developer frame, so the non-coder row is checked
        // here as a list and in full by the next test.
        if (!c.environment.nonCoder) {
            // The empty tool list is right even for rows with .toolchain, as that fact adds a note
            // but no tool line.
            EXPECT_EQ(docOn(2026, 1, 2).renderSection(c.environment),
                      developerSection({}, c.notes, kPlainPath))
                << c.name;
        }
    }
}

TEST(AgentNoteText, NonCoderVariantHasNoToolLinesAndNoPathParagraph) {
    const std::string intro =
        "Quorvane for AI set up this Mac for someone not interested in coding. It installed AI "
        "apps and starter projects, not developer tools: Homebrew and Apple's Command Line Tools "
        "aren't installed, so `brew` isn't found and `git` opens macOS's install prompt. Explain "
        "things in plain language. If a task needs a developer tool, say why, and offer to help "
        "install it.";
    // Takes the place that the PATH paragraph has in the developer variant, directly above the end
    // marker.
    const std::string closing = "Never write an API key into a project's files.";
    const auto doc = docOn(2026, 1, 2);
    // The opening and the end marker are the same as in the developer variant, while the heading,
    // intro and closing line differ.
    EXPECT_EQ(doc.renderSection({.nonCoder = true}),
              linesJoined({kOpening, "## This Mac (Quorvane)", "", intro, "", closing, kEnd, ""}));
    // Tool and shell facts do not show; the notes do.
    EXPECT_EQ(doc.renderSection({.uv = true,
                                 .zshrcLoadsEnv = true,
                                 .loginShellIsBash = true,
                                 .pellum = true,
                                 .nonCoder = true}),
              linesJoined({kOpening, "## This Mac (Quorvane)", "", intro, "", kPellum, "", closing,
                           kEnd, ""}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
