#pragma once
// The AI agents' instruction notes (~/.claude/CLAUDE.md for Claude, ~/.codex/AGENTS.md for
// ChatGPT Codex) and the section of them that the application manages: which notes it manages
// on this Mac, and whether one of them still lacks the section.

#include "services/AccountRecordReading.h"
#include "services/FileSystemOperating.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

struct AgentEnvDoc {
    // The facts of the Mac that the note describes. Holds the facts read so far: which agents
    // are present.
    struct Environment {
        bool claudeInstalled = false; // Claude is present
        bool codexInstalled = false;  // ChatGPT Codex is present
        bool operator==(const Environment&) const = default;
    };

    // One note to manage: its file, symbolic links resolved, and how messages name it.
    struct PlannedDocument {
        std::filesystem::path url;
        std::string label;
        bool operator==(const PlannedDocument&) const = default;
    };

    // The text in the opening line of the managed section; a note that contains it anywhere
    // holds the section.
    static constexpr std::string_view managedSectionTitle =
        "Quorvane \u2014 development environment";
    // The line by which Claude's note imports ChatGPT Codex's note.
    static constexpr std::string_view agentsImportLine = "@~/.codex/AGENTS.md";

    static constexpr std::string_view claudeLabel = "Claude (~/.claude/CLAUDE.md)";
    static constexpr std::string_view codexLabel = "ChatGPT Codex (~/.codex/AGENTS.md)";
    static constexpr std::string_view combinedLabel =
        "Claude and ChatGPT Codex (~/.codex/AGENTS.md, which ~/.claude/CLAUDE.md reads)";

    std::shared_ptr<FileSystemOperating> fs;
    std::shared_ptr<AccountRecordReading> account; // may be absent
    bool isAIApp = false;                          // the AI edition is in force

    // Reads the facts of the Mac afresh. Never fails.
    Environment detectEnvironment() const;

    // The notes to manage, in writing order: one shared note when CLAUDE.md and AGENTS.md are
    // the same file or CLAUDE.md imports AGENTS.md, else the note of each agent present.
    std::vector<PlannedDocument> plannedDocuments(const Environment& environment) const;

    // Whether a word of ~/.claude/CLAUDE.md is the import of ~/.codex/AGENTS.md (by "~" or by
    // its absolute path). An unreadable file imports nothing.
    bool claudeImportsAgents() const;

    // Whether a planned note lacks the managed section (a missing or unreadable note does).
    bool needsGuidance() const;

    std::filesystem::path claudeDocumentPath() const; // home/.claude/CLAUDE.md, unresolved
    std::filesystem::path agentsDocumentPath() const; // home/.codex/AGENTS.md, unresolved
};

} // namespace qrvn
