#pragma once
// The AI agents' instruction notes (~/.claude/CLAUDE.md for Claude, ~/.codex/AGENTS.md for
// ChatGPT Codex) and the section of them that the application manages: the facts of the Mac
// that the section states, its text, which notes hold it, and how it is added, replaced or
// quietly refreshed. Everything else in a note stays byte for byte. Nothing here throws.

#include "configuration/ProjectTemplate.h"
#include "services/AccountRecordReading.h"
#include "services/FileSystemOperating.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

struct AgentEnvDoc {
    // The facts of the Mac that the section states. Detection fills every field but
    // `loginShellIsBash` and `nonCoder`, which `writeGuidance` sets.
    struct Environment {
        bool homebrew = false;             // `brew` in a Homebrew bin folder
        bool uv = false;                   // `uv` there, or ~/.local/bin/uv
        bool rust = false;                 // ~/.cargo/bin/cargo, or ~/.zprofile adds .cargo/bin
        bool node = false;                 // Node.js installed through mise
        bool ruby = false;                 // Ruby installed through mise
        bool java = false;                 // ~/.zprofile sets JAVA_HOME
        bool javaHomeUsesJavaHome = false; // ... with /usr/libexec/java_home
        bool temurinCask = false;          // Homebrew's Temurin cask is installed
        bool zshrcActivatesMise = false;   // ~/.zshrc activates mise
        bool zshrcLoadsEnv = false;        // ~/.zshrc sources ~/.env
        bool claudeInstalled = false;      // Claude is present
        bool codexInstalled = false;       // ChatGPT Codex is present
        bool loginShellIsBash = false;     // the account logs in to bash
        bool toolchain = false;            // the Command Line Tools or Xcode
        bool gitIdentity = false;          // a Git configuration file names a person
        bool ghInstalled = false;          // `gh` in a Homebrew bin folder
        bool ghSignedIn = false;           // gh's hosts file names GitHub
        std::vector<ProjectTemplate> projects{}; // starter projects in ~/Projects, fixed order
        bool knowledgebase = false;              // the research wiki is in ~/Projects
        bool pellum = false;                     // the maker's Markdown editor app
        bool nonCoder = false; // the AI edition on a Mac without Homebrew and developer tools
        bool operator==(const Environment&) const = default;
    };

    // One note to manage: its file, symbolic links resolved, and how messages name it.
    struct PlannedDocument {
        std::filesystem::path url;
        std::string label;
        bool operator==(const PlannedDocument&) const = default;
    };

    // What writing the notes said, line by line, and whether every planned note succeeded.
    struct GuidanceResult {
        std::vector<std::string> messages;
        bool succeeded = true;
        bool operator==(const GuidanceResult&) const = default;
    };

    // The first and last line (indices of the text split at line feeds) of a managed section.
    struct LineRange {
        std::size_t first = 0;
        std::size_t last = 0;
        bool operator==(const LineRange&) const = default;
    };

    // The text in the opening line of the managed section.
    static constexpr std::string_view managedSectionTitle =
        "Quorvane \u2014 development environment";
    // The line that closes the managed section.
    static constexpr std::string_view endMarker = "<!-- end of the Quorvane section -->";
    // The line by which Claude's note imports ChatGPT Codex's note.
    static constexpr std::string_view agentsImportLine = "@~/.codex/AGENTS.md";

    static constexpr std::string_view claudeLabel = "Claude (~/.claude/CLAUDE.md)";
    static constexpr std::string_view codexLabel = "ChatGPT Codex (~/.codex/AGENTS.md)";
    static constexpr std::string_view combinedLabel =
        "Claude and ChatGPT Codex (~/.codex/AGENTS.md, which ~/.claude/CLAUDE.md reads)";

    std::shared_ptr<FileSystemOperating> fs;
    std::shared_ptr<AccountRecordReading> account; // may be absent: the shell is then not bash
    bool isAIApp = false;                          // the AI edition is in force
    // Today, for the date on the section's opening line.
    std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
    };

    // Reads the facts of the Mac afresh, through `fs` only. Never fails.
    Environment detectEnvironment() const;

    // Whether the account's login shell (the record's, else SHELL's) is bash; false without
    // an account reader.
    bool accountShellIsBash() const;

    // Whether one Git configuration file gives the user both a name and an email in a
    // "[user]" section (any case; a "[user "sub"]" section does not count).
    static bool gitConfigHasIdentity(std::string_view text);

    // Whether "/opt/homebrew/bin/<name>" or "/usr/local/bin/<name>" exists.
    bool toolInHomebrewBin(const std::string& name) const;
    // Whether a line of home/<file>, trimmed and not a comment, contains the needle; a missing
    // or unreadable file gives false.
    bool homeFileMentions(const std::string& fileName, std::string_view needle) const;
    // Whether the project's folder (or an older name of it) exists in the projects folder.
    bool starterProjectExists(ProjectTemplate projectTemplate,
                              const std::filesystem::path& projectsFolder) const;

    // The managed section for the environment: the opening comment with today's date, the
    // text, the end marker and one final line feed.
    std::string renderSection(const Environment& environment) const;
    // The section's conditional paragraphs, one line each, in order.
    static std::vector<std::string> sectionNotes(const Environment& environment);

    // Puts the section into each planned note: appends it where it is missing (not when
    // quiet), replaces an outdated or older-form one, leaves a current one alone whatever its
    // date. A failure in one note does not stop the others. Never throws.
    GuidanceResult writeGuidance(bool quiet) const;

    // The notes to manage, in writing order: one shared note when CLAUDE.md and AGENTS.md are
    // the same file or CLAUDE.md imports AGENTS.md, else the note of each agent present.
    std::vector<PlannedDocument> plannedDocuments(const Environment& environment) const;

    // Whether a word of ~/.claude/CLAUDE.md is the import of ~/.codex/AGENTS.md (by "~" or by
    // its absolute path). An unreadable file imports nothing.
    bool claudeImportsAgents() const;

    // With both agents present and no ~/.claude/CLAUDE.md (not even a dangling link), creates
    // it holding only the import of AGENTS.md. Failures are ignored.
    void ensureClaudeImportsAgents(const Environment& environment) const;

    // Adds, replaces or keeps the section in one note; appends its messages and clears
    // `succeeded` on failure.
    void applySection(const PlannedDocument& document, const std::string& section, bool quiet,
                      GuidanceResult& result) const;

    // The lines of the managed section in the text (an older form without end marker too).
    static std::optional<LineRange> findManagedSection(std::string_view text);

    // The section as compared: the opening line without what precedes the title (its date).
    static std::string normalizedSection(std::string_view section);

    // Whether a planned note lacks the managed section (a missing or unreadable note does).
    bool needsGuidance() const;

    std::filesystem::path claudeDocumentPath() const; // home/.claude/CLAUDE.md, unresolved
    std::filesystem::path agentsDocumentPath() const; // home/.codex/AGENTS.md, unresolved
};

} // namespace qrvn
