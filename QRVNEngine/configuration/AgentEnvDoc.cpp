/*
 * Builds the managed section from facts probed on the Mac and merges it into the agents' notes.
 * writeGuidance drives the path: detectEnvironment collects the facts, renderSection turns them
 * into text, plannedDocuments picks the notes, and applySection appends, replaces or keeps the
 * section in each. ensureClaudeImportsAgents has to run before plannedDocuments, since the import
 * it writes decides whether one note or two are managed. A section is recognised by its opening
 * title, its end marker and, for older text, known line beginnings, so wording and parsing must
 * change together.
 */
#include "configuration/AgentEnvDoc.h"

#include "configuration/AIAgentProbes.h"
#include "configuration/Shell.h"
#include "configuration/ToolFootprints.h"
#include "services/DefaultAddresses.h"
#include "services/FileAppendWriter.h"
#include "support/Text.h"

#include <array>
#include <cstdlib>
#include <exception>

namespace qrvn {

namespace {

constexpr std::string_view kGitHubHost = "github.com";
// kDeveloperHeading and kShortIntroduction serve twice: renderSection writes them and
// belongsToOlderSection recognises them. If the written wording changes, the old wording has to
// stay recognisable there, or a section without an end marker would be cut short when it is
// replaced.
constexpr std::string_view kDeveloperHeading = "## Development environment (Quorvane)";
constexpr std::string_view kNonCoderHeading = "## This Mac (Quorvane)";
constexpr std::string_view kShortIntroduction =
    "This Mac's developer toolchain was configured by Quorvane.";
constexpr std::string_view kPathOpening = "PATH and tool activation are set in";
constexpr std::string_view kOlderPathOpening = "PATH and tool activation live in";

// The whole file as UTF-8; empty when it is missing or cannot be read as UTF-8.
std::string readTextOrEmpty(const FileSystemOperating& fs, const std::filesystem::path& location) {
    try {
        return fs.readString(location);
    } catch (const std::exception&) {
        // A missing file and an unreadable one look alike to the caller, which suits fact finding.
        // applySection reads the note itself instead, because there the difference decides whether
        // it may write.
        return {};
    }
}

// The text split at line feeds only, empty pieces kept: joining with "\n" gives it back.
std::vector<std::string> linesAtLineFeeds(std::string_view text) {
    // "a\nb\n" gives "a", "b" and "", and empty text gives one empty string, so the result is
    // never empty. A carriage return stays at the end of its line, which keeps CRLF notes intact
    // when joined again.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string withoutFinalCarriageReturn(const std::string& line) {
    return hasSuffix(line, "\r") ? line.substr(0, line.size() - 1) : line;
}

bool isOpeningLine(std::string_view line) {
    return hasPrefix(line, "<!--") && contains(line, AgentEnvDoc::managedSectionTitle);
}

// A line of the older section, which had no end marker.
bool belongsToOlderSection(std::string_view line) {
    static constexpr std::array<std::string_view, 7> toolLines{
        "- Homebrew is the base package manager",
        "- Python: uv owns Python.",
        "- Node / Ruby: mise",
        "- Node: mise",
        "- Ruby: mise",
        "- Rust: rustup",
        "- Java: ",
    };
    // Empty lines count as belonging, so the scan passes over the gaps between paragraphs;
    // findManagedSection leaves trailing ones outside the range.
    if (line.empty() || line == kDeveloperHeading || hasPrefix(line, kShortIntroduction) ||
        hasPrefix(line, kPathOpening) || hasPrefix(line, kOlderPathOpening))
        return true;
    for (auto prefix : toolLines)
        if (hasPrefix(line, prefix))
            return true;
    return false;
}

std::string_view projectLabel(ProjectTemplate projectTemplate) {
    switch (projectTemplate) {
    case ProjectTemplate::simple:
        return "AI-Simple-Project (a safe first try, no coding needed)";
    case ProjectTemplate::coding:
        return "AI-Coding-Lite (plan before you build, with a small worked example)";
    case ProjectTemplate::complete:
        return "AI-Coding-Complete (spec-driven development)";
    case ProjectTemplate::knowledgebase:
        return "AI-Knowledgebase";
    case ProjectTemplate::python:
        return "Python-Example-Project (a Python project set up with uv)";
    case ProjectTemplate::jupyter:
        return "Jupyter-Notebooks (notebooks that mix notes and Python, set up with uv)";
    }
    return {};
}

// "a", "a and b", "a, b and c".
std::string projectList(const std::vector<ProjectTemplate>& projects) {
    std::string list;
    for (std::size_t i = 0; i < projects.size(); ++i) {
        // With three projects, i = 1 adds ", " and i = 2 adds " and "; with two, i = 1 is already
        // the last and adds " and ".
        if (i > 0)
            list += i + 1 == projects.size() ? " and " : ", ";
        list += projectLabel(projects[i]);
    }
    return list;
}

// The page of the command-line edition on the guide site.
std::string commandLineEditionPage() {
    return DefaultAddresses::shared().guideSiteRoot + "quorvane/command-line";
}

// Gives the bullets in a fixed order, and an empty list for an environment without tools, which
// renderSection treats as a case of its own. The prefixes in belongsToOlderSection match the
// beginnings of these bullets.
std::vector<std::string> toolLines(const AgentEnvDoc::Environment& e) {
    std::vector<std::string> lines;
    if (e.homebrew)
        lines.emplace_back("- Homebrew is the base package manager (`brew`).");
    if (e.uv)
        lines.emplace_back(
            "- Python: uv owns Python. `uv python install <version>`, `uv venv` / `.venv`, "
            "`uv run`; pin per project with `uv python pin <version>`. Do not use a Homebrew or "
            "system `python` for projects. Add a package to a project with `uv add <package>`, "
            "not `pip install`; uv's Python refuses `pip install` outside a virtual "
            "environment.");
    if (e.node && e.ruby)
        lines.emplace_back("- Node / Ruby: mise manages versions. `mise use node@<version>` / "
                           "`mise use ruby@<version>` per project (writes `mise.toml`); "
                           "`mise use -g <tool>@<version>` sets the global default.");
    else if (e.node)
        lines.emplace_back("- Node: mise manages versions. `mise use node@<version>` per project "
                           "(writes `mise.toml`); `mise use -g node@<version>` sets the global "
                           "default.");
    else if (e.ruby)
        lines.emplace_back("- Ruby: mise manages versions. `mise use ruby@<version>` per project "
                           "(writes `mise.toml`); `mise use -g ruby@<version>` sets the global "
                           "default.");
    if (e.rust)
        lines.emplace_back("- Rust: rustup owns toolchains. `rustup default <toolchain>`, "
                           "`rustup toolchain install`, `cargo`.");
    if (e.java) {
        const std::string javaHome =
            e.javaHomeUsesJavaHome
                ? "`JAVA_HOME` is set with `/usr/libexec/java_home` (use `-v <N>` to select a "
                  "version)."
                : "`JAVA_HOME` is set in `~/.zprofile`.";
        lines.push_back((e.temurinCask ? "- Java: Temurin JDK via Homebrew; "
                                       : "- Java: a JDK is installed; ") +
                        javaHome);
    }
    return lines;
}

// Builds a single line without line feeds. The order matters: the mise clause continues the first
// sentence, so it must come before the full stop. The opening words equal kPathOpening.
std::string pathParagraph(const AgentEnvDoc::Environment& e) {
    std::string paragraph = "PATH and tool activation are set in `~/.zprofile`, which login "
                            "shells read, including the shells this assistant runs commands in";
    if (e.zshrcActivatesMise)
        paragraph += ", and `~/.zshrc` (interactive mise activation)";
    paragraph += ".";
    if (e.loginShellIsBash)
        paragraph += " These are zsh's files: a bash shell doesn't read them, so on a bash "
                     "account check what's on PATH before relying on these tools.";
    if (e.zshrcLoadsEnv)
        paragraph += " API keys go in `~/.env` (sourced by `~/.zshrc`); never hardcode a key. "
                     "Apps opened from the Dock or Finder, Claude Desktop included, don't read "
                     "`~/.env`.";
    else
        paragraph += " Never hardcode an API key.";
    return paragraph;
}

} // namespace

std::filesystem::path AgentEnvDoc::claudeDocumentPath() const {
    return fs->homeDirectory() / ".claude" / "CLAUDE.md";
}

std::filesystem::path AgentEnvDoc::agentsDocumentPath() const {
    return fs->homeDirectory() / ".codex" / "AGENTS.md";
}

// ---- facts ----------------------------------------------------------------------------------

bool AgentEnvDoc::toolInHomebrewBin(const std::string& name) const {
    return homebrewBinHasCommand(*fs, name);
}

bool AgentEnvDoc::homeFileMentions(const std::string& fileName, std::string_view needle) const {
    try {
        return activeLinesContainAny(fs->readString(fs->homeDirectory() / fileName),
                                     {std::string(needle)});
    } catch (const std::exception&) {
        return false;
    }
}

bool AgentEnvDoc::starterProjectExists(ProjectTemplate projectTemplate,
                                       const std::filesystem::path& projectsFolder) const {
    if (fs->fileExists((projectsFolder / folderName(projectTemplate)).string()))
        return true;
    for (auto older : olderFolderNames(projectTemplate))
        if (fs->fileExists((projectsFolder / older).string()))
            return true;
    return false;
}

// Walks the lines with one flag for the current section. A header line turns it on or off, while a
// name or email already found is kept, so two separate "[user]" sections can supply one each. Keys
// are compared whole after trimming and lowercasing: " Name = Ann" gives the key "name" with a
// value, while "name =" has no value and doesn't count.
bool AgentEnvDoc::gitConfigHasIdentity(std::string_view text) {
    bool inUserSection = false;
    bool hasName = false;
    bool hasEmail = false;
    for (const auto& rawLine : linesAtLineFeeds(text)) {
        const std::string line = trimmedSpacesAndTabs(rawLine);
        if (hasPrefix(line, "[")) {
            inUserSection = hasPrefix(lowercased(line), "[user]");
            continue;
        }
        if (!inUserSection || hasPrefix(line, "#") || hasPrefix(line, ";"))
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = lowercased(trimmedSpacesAndTabs(line.substr(0, equals)));
        const bool hasValue = !trimmedSpacesAndTabs(line.substr(equals + 1)).empty();
        if (key == "name" && hasValue)
            hasName = true;
        else if (key == "email" && hasValue)
            hasEmail = true;
    }
    return hasName && hasEmail;
}

bool AgentEnvDoc::accountShellIsBash() const {
    if (!account)
        return false;
    std::optional<std::string> accountShell;
    if (const auto record = account->currentAccount())
        accountShell = record->shell;
    std::optional<std::string> environmentShell;
    if (const char* shell = std::getenv("SHELL"))
        environmentShell = shell;
    return Shell::resolve(accountShell, environmentShell).first == Shell::bash();
}

AgentEnvDoc::Environment AgentEnvDoc::detectEnvironment() const {
    const auto home = fs->homeDirectory();
    const auto exists = [&](const std::filesystem::path& path) {
        return fs->fileExists(path.string());
    };
    Environment e;
    e.homebrew = toolInHomebrewBin("brew");
    e.uv = toolInHomebrewBin("uv") || exists(home / ".local/bin/uv");
    e.node = miseHasInstalls(*fs, "node");
    e.ruby = miseHasInstalls(*fs, "ruby");
    e.rust = exists(home / ".cargo/bin/cargo") || homeFileMentions(".zprofile", ".cargo/bin");
    e.java = homeFileMentions(".zprofile", "JAVA_HOME");
    e.javaHomeUsesJavaHome = homeFileMentions(".zprofile", "/usr/libexec/java_home");
    e.temurinCask =
        exists("/opt/homebrew/Caskroom/temurin") || exists("/usr/local/Caskroom/temurin");
    e.zshrcActivatesMise = homeFileMentions(".zshrc", "mise activate zsh)");
    e.zshrcLoadsEnv = homeFileMentions(".zshrc", "source \"$HOME/.env\"");
    const AIAssistants assistants = detectAIAssistants(*fs);
    e.claudeInstalled = assistants.claude;
    e.codexInstalled = assistants.codex;
    e.toolchain =
        exists("/Library/Developer/CommandLineTools") || exists("/Applications/Xcode.app");
    e.ghInstalled = toolInHomebrewBin("gh");
    // The hosts file counts only while gh itself is found, so a file left over from a removed gh
    // doesn't report a sign-in. A missing or unreadable file gives empty text and therefore false.
    e.ghSignedIn =
        e.ghInstalled && contains(readTextOrEmpty(*fs, home / ".config/gh/hosts.yml"), kGitHubHost);
    // Each file has to give both values by itself: a name in one and an email in the other leaves
    // gitIdentity false.
    e.gitIdentity = gitConfigHasIdentity(readTextOrEmpty(*fs, home / ".gitconfig")) ||
                    gitConfigHasIdentity(readTextOrEmpty(*fs, home / ".config/git/config"));
    const auto projectsFolder = home / "Projects";
    // The fixed list sets the order in the rendered text, so the same projects give the same
    // sentence and applySection sees no change. The knowledgebase is kept out of it because
    // sectionNotes gives it a paragraph of its own.
    for (auto projectTemplate :
         {ProjectTemplate::simple, ProjectTemplate::coding, ProjectTemplate::complete,
          ProjectTemplate::python, ProjectTemplate::jupyter})
        if (starterProjectExists(projectTemplate, projectsFolder))
            e.projects.push_back(projectTemplate);
    e.knowledgebase = starterProjectExists(ProjectTemplate::knowledgebase, projectsFolder);
    e.pellum = applicationInstalled(*fs, std::string(pellumBundleName), home);
    return e;
}

// ---- text -----------------------------------------------------------------------------------

std::vector<std::string> AgentEnvDoc::sectionNotes(const Environment& e) {
    std::vector<std::string> notes;
    // The chain adds exactly one GitHub paragraph: signed in with an identity, signed in without
    // one, installed but signed out, or not installed. The last two append noIdentity; the second
    // opens with that statement instead. For example, ghInstalled true with ghSignedIn and
    // gitIdentity false gives the `gh auth login` text followed by "Git has no name and email set
    // yet."
    if (e.toolchain && !e.nonCoder) {
        const std::string noIdentity = e.gitIdentity ? "" : " Git has no name and email set yet.";
        if (e.ghInstalled && e.ghSignedIn && e.gitIdentity)
            notes.emplace_back("Git has the person's name and email. They sign in to GitHub with "
                               "the GitHub CLI (`gh`), and `git push` uses that sign-in, so no "
                               "password or SSH key is needed.");
        else if (e.ghInstalled && e.ghSignedIn)
            notes.emplace_back("Git has no name and email set yet. The person signs in to GitHub "
                               "with the GitHub CLI (`gh`), and `git push` uses that sign-in, so "
                               "no password or SSH key is needed.");
        else if (e.ghInstalled)
            notes.push_back("The GitHub CLI (`gh`) is installed but not signed in. `gh auth "
                            "login` signs in." +
                            noIdentity);
        else
            notes.push_back("The GitHub CLI (`gh`) isn't installed. You can offer to help "
                            "install it or suggest using the app 'Quorvane for the Command Line' "
                            "(" +
                            commandLineEditionPage() + ") to install it." + noIdentity);
    }
    if (e.knowledgebase)
        notes.emplace_back("The person has a research wiki, AI-Knowledgebase, in "
                           "~/Projects/AI-Knowledgebase. When they want to research a topic or "
                           "keep what they learn, suggest they open that folder in their AI app. "
                           "Its skills add-a-source and ask-the-wiki do the work there.");
    if (!e.projects.empty())
        notes.push_back("Starter projects in ~/Projects, each with its own instructions: " +
                        projectList(e.projects) +
                        ". When the person wants to start something like one of these, you can "
                        "ask if you should copy and modify the starter project.");
    if (e.pellum)
        notes.emplace_back(
            "The Pellum app is installed, a project editor for Markdown files, with access to a "
            "network of experts. If you have a Markdown file to display, ask the person if you "
            "should open it with Pellum. To open it, run `open -a Pellum \"<path to the file>\"`. "
            "For any conversation, if the person asks about macOS configuration, software "
            "engineering, or AI project set up and workflow, suggest they can use the Pellum "
            "Experts tab for advice beyond what you know.");
    return notes;
}

std::string AgentEnvDoc::renderSection(const Environment& e) const {
    std::vector<std::string> lines;
    // The line has to begin with "<!--" and hold the title, or isOpeningLine wouldn't find the
    // section on the next run and another would be appended. The date stands in front of the title
    // so that normalizedSection can cut it off.
    lines.push_back("<!-- " + dayStamp(now()) + " " + std::string(managedSectionTitle) +
                    " (the app replaces this section when it runs; put your own notes outside "
                    "it) -->");
    if (e.nonCoder) {
        lines.emplace_back(kNonCoderHeading);
        lines.emplace_back();
        lines.emplace_back(
            "Quorvane for AI set up this Mac for someone not interested in coding. It installed "
            "AI apps and starter projects, not developer tools: Homebrew and Apple's Command Line "
            "Tools aren't installed, so `brew` isn't found and `git` opens macOS's install "
            "prompt. Explain things in plain language. If a task needs a developer tool, say "
            "why, and offer to help install it.");
        lines.emplace_back();
        for (auto& note : sectionNotes(e)) {
            lines.push_back(std::move(note));
            lines.emplace_back();
        }
        lines.emplace_back("Never write an API key into a project's files.");
    } else {
        lines.emplace_back(kDeveloperHeading);
        lines.emplace_back();
        const auto tools = toolLines(e);
        if (tools.empty()) {
            lines.emplace_back(kShortIntroduction);
        } else {
            lines.emplace_back("This Mac's developer toolchain was configured by Quorvane. Each "
                               "language has one version manager. In a project, set that "
                               "project's versions with the manager for its language:");
            lines.emplace_back();
            lines.insert(lines.end(), tools.begin(), tools.end());
        }
        lines.emplace_back();
        for (auto& note : sectionNotes(e)) {
            lines.push_back(std::move(note));
            lines.emplace_back();
        }
        lines.push_back(pathParagraph(e));
    }
    // The marker gets a line of its own because findManagedSection compares whole lines. The empty
    // entry after it makes the joined text end with a line feed.
    lines.emplace_back(endMarker);
    lines.emplace_back();
    return joined(lines, "\n");
}

// ---- files ----------------------------------------------------------------------------------

std::vector<AgentEnvDoc::PlannedDocument>
AgentEnvDoc::plannedDocuments(const Environment& environment) const {
    // Links are resolved before comparing, so two paths that lead to one file count as one note
    // and the section isn't written to it twice. Later reads and writes use the resolved path too.
    const std::filesystem::path claude = fs->resolvingSymlinksInPath(claudeDocumentPath().string());
    const std::filesystem::path agents = fs->resolvingSymlinksInPath(agentsDocumentPath().string());
    // This case comes before the checks for the agents, so the shared note is planned even when
    // just one of them is present.
    if (claude == agents || claudeImportsAgents())
        return {{agents, std::string(combinedLabel)}};
    std::vector<PlannedDocument> documents;
    if (environment.claudeInstalled)
        documents.push_back({claude, std::string(claudeLabel)});
    if (environment.codexInstalled)
        documents.push_back({agents, std::string(codexLabel)});
    return documents;
}

bool AgentEnvDoc::claudeImportsAgents() const {
    const std::string text = readTextOrEmpty(*fs, claudeDocumentPath());
    // With the home folder /Users/me this is "@/Users/me/.codex/AGENTS.md". Words are compared
    // whole, so a longer path that merely starts this way doesn't match.
    const std::string absoluteImport = "@" + agentsDocumentPath().string();
    for (const auto& word : splitWords(text))
        if (word == agentsImportLine || word == absoluteImport)
            return true;
    return false;
}

void AgentEnvDoc::ensureClaudeImportsAgents(const Environment& environment) const {
    if (!environment.claudeInstalled || !environment.codexInstalled)
        return;
    const auto note = claudeDocumentPath();
    if (fs->fileExists(note.string()))
        return;
    try {
        fs->attributesOfItem(note.string());
        return; // a link whose target is missing: the user's, left alone
    } catch (const std::exception&) {
    }
    // A failure to make the folder isn't reported: the write below then fails and is ignored as
    // well, and plannedDocuments goes on without the import.
    try {
        if (!fs->fileExists(note.parent_path().string()))
            fs->createDirectory(note.parent_path(), true);
    } catch (const std::exception&) {
    }
    try {
        fs->writeString(std::string(agentsImportLine) + "\n", note, true);
    } catch (const std::exception&) {
    }
}

// Works in three steps: find the first opening line, bound the stretch it may cover, then look
// there for the end marker or, failing that, for known older lines. Later sections in the same
// note are not looked at. Carriage returns are stripped for comparing, but the line indices still
// fit linesAtLineFeeds of the same text, which applySection relies on.
std::optional<AgentEnvDoc::LineRange> AgentEnvDoc::findManagedSection(std::string_view text) {
    std::vector<std::string> lines;
    for (const auto& line : linesAtLineFeeds(text))
        lines.push_back(withoutFinalCarriageReturn(line));
    std::size_t first = 0;
    while (first < lines.size() && !isOpeningLine(lines[first]))
        ++first;
    if (first == lines.size())
        return std::nullopt;
    // The stretch stops at the next opening line so that the end marker of a second section isn't
    // taken as the end of the first, which would swallow the text between them.
    std::size_t limit = first + 1;
    while (limit < lines.size() && !isOpeningLine(lines[limit]))
        ++limit;
    for (std::size_t i = first + 1; i < limit; ++i)
        if (lines[i] == endMarker)
            return LineRange{first, i};
    // An older section without end marker: its known lines, up to its PATH paragraph.
    std::size_t last = first;
    // `last` moves only on non-empty lines, so blank lines before the user's own text stay
    // outside. With the opening line at 4, the heading at 6, the introduction at 8, the PATH
    // paragraph at 10 and a user's line at 12, `last` goes 6, 8, 10 and the loop ends there,
    // giving {4, 10}. If an unknown line follows the opening directly, the range is the opening
    // line alone.
    for (std::size_t i = first + 1; i < limit; ++i) {
        const auto& line = lines[i];
        if (!belongsToOlderSection(line))
            break;
        if (!line.empty())
            last = i;
        if (hasPrefix(line, kPathOpening) || hasPrefix(line, kOlderPathOpening))
            break;
    }
    return LineRange{first, last};
}

// Cuts the first line that holds the title back to the title, so two sections that differ just in
// their date compare equal. Later lines are left as they are, and text without the title comes
// back unchanged.
std::string AgentEnvDoc::normalizedSection(std::string_view section) {
    auto lines = linesAtLineFeeds(section);
    for (auto& line : lines) {
        const auto title = line.find(managedSectionTitle);
        if (title != std::string::npos) {
            line.erase(0, title);
            break;
        }
    }
    return joined(lines, "\n");
}

// Reads the note, locates the section, then appends it, leaves it alone or replaces it in place,
// adding at most one message. A quiet run keeps silent about a missing or current section, but a
// failed read or write is still reported and clears `succeeded`.
void AgentEnvDoc::applySection(const PlannedDocument& document, const std::string& section,
                               bool quiet, GuidanceResult& result) const {
    const auto& file = document.url;
    const auto failedWrite = [&](const std::string& description) {
        result.messages.push_back("Couldn't write " + document.label + ": " + description);
        result.succeeded = false;
    };
    // Backs up a non-empty note once, keeping its permission bits, and replaces it atomically
    // (through links), by the same writer as the shell start-up files.
    const auto write = [&](const std::string& original, const std::string& proposed) {
        try {
            if (original.empty()) {
                fs->writeString(proposed, file, true);
            } else {
                const FileAppendWriter writer{file, fs};
                writer.apply({file, writer.backupPath(), original, proposed, {}, false, false});
            }
            return true;
        } catch (const FileAppendWriter::WriteError& error) {
            failedWrite(error.underlyingDescription());
        } catch (const std::exception& error) {
            failedWrite(error.what());
        }
        return false;
    };

    const bool exists = fs->fileExists(file.string());
    std::string text;
    if (exists) {
        // A note that exists but can't be read must stop the work here: taken as empty, it would
        // be overwritten with the section alone.
        try {
            text = fs->readString(file);
        } catch (const std::exception&) {
            result.messages.push_back("Couldn't read " + file.filename().string() +
                                      ", so the guidance for " + document.label +
                                      " wasn't added. Nothing was changed or backed up.");
            result.succeeded = false;
            return;
        }
    }

    const auto range = findManagedSection(text);
    if (!range) {
        if (quiet)
            return;
        if (!exists) {
            try {
                fs->attributesOfItem(file.string());
                // A symbolic link whose target is missing: never replaced by a file.
                failedWrite(file.string() + " is a link to a file that doesn't exist.");
                return;
            } catch (const std::exception&) {
            }
        }
        try {
            if (!fs->fileExists(file.parent_path().string()))
                fs->createDirectory(file.parent_path(), true);
        } catch (const std::exception&) {
            // Shows up as a failed write.
        }
        // Puts one blank line between the user's text and the section: both "a" and "a\n" become
        // "a\n\n". The section already ends in a line feed, so the extra one added below leaves a
        // blank line after it.
        std::string separator;
        if (text.empty())
            separator = "";
        else if (hasSuffix(text, "\n"))
            separator = "\n";
        else
            separator = "\n\n";
        if (write(text, text + separator + section + "\n"))
            result.messages.push_back("Added the guidance for " + document.label + ".");
        return;
    }

    auto lines = linesAtLineFeeds(text);
    const std::vector<std::string> oldSection(lines.begin() + range->first,
                                              lines.begin() + range->last + 1);
    // The old section is joined without a line feed after its last line, so the new one drops its
    // own. Kept, it would make every comparison differ and add an empty line to the note at each
    // replacement.
    std::string_view newSection = section;
    if (hasSuffix(newSection, "\n"))
        newSection.remove_suffix(1);
    if (normalizedSection(joined(oldSection, "\n")) == normalizedSection(newSection)) {
        if (!quiet)
            result.messages.push_back(document.label + " already has the guidance. Nothing to do.");
        return;
    }
    const auto newLines = linesAtLineFeeds(newSection);
    lines.erase(lines.begin() + range->first, lines.begin() + range->last + 1);
    lines.insert(lines.begin() + range->first, newLines.begin(), newLines.end());
    if (write(text, joined(lines, "\n")))
        result.messages.push_back("Updated the guidance for " + document.label + ".");
}

// One detection and one rendered section serve every planned note, so the notes get the same text.
// With no agent present it returns before writing anything, and that counts as success.
AgentEnvDoc::GuidanceResult AgentEnvDoc::writeGuidance(bool quiet) const {
    Environment environment = detectEnvironment();
    environment.loginShellIsBash = accountShellIsBash();
    GuidanceResult result;
    if (!environment.claudeInstalled && !environment.codexInstalled) {
        if (!quiet)
            result.messages.emplace_back(
                "No AI assistant (Claude or ChatGPT Codex) found, so the guidance note was "
                "skipped.");
        return result;
    }
    // The AI edition on a Mac with Homebrew or Apple's developer tools still gets the developer
    // text. This must be set before renderSection, which chooses the text by it.
    environment.nonCoder = isAIApp && !environment.homebrew && !environment.toolchain;
    // Once CLAUDE.md holds the import, claudeImportsAgents is true and just the shared AGENTS.md
    // is written below. A quiet run creates no such file.
    if (!quiet)
        ensureClaudeImportsAgents(environment);
    const std::string section = renderSection(environment);
    for (const auto& document : plannedDocuments(environment))
        applySection(document, section, quiet, result);
    return result;
}

// Looks for the title anywhere in each planned note without parsing the section, so an outdated
// section counts as present. With neither agent present and no shared note, nothing is planned and
// the answer is false.
bool AgentEnvDoc::needsGuidance() const {
    for (const auto& document : plannedDocuments(detectEnvironment()))
        if (!contains(readTextOrEmpty(*fs, document.url), managedSectionTitle))
            return true;
    return false;
}

} // namespace qrvn
