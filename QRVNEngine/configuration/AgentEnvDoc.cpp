#include "configuration/AgentEnvDoc.h"

#include "configuration/AIAgentProbes.h"
#include "support/Text.h"

#include <exception>

namespace qrvn {

namespace {

// The whole file as UTF-8; empty when it is missing or cannot be read as UTF-8.
std::string readTextOrEmpty(const FileSystemOperating& fs, const std::filesystem::path& location) {
    try {
        return fs.readString(location);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

std::filesystem::path AgentEnvDoc::claudeDocumentPath() const {
    return fs->homeDirectory() / ".claude" / "CLAUDE.md";
}

std::filesystem::path AgentEnvDoc::agentsDocumentPath() const {
    return fs->homeDirectory() / ".codex" / "AGENTS.md";
}

AgentEnvDoc::Environment AgentEnvDoc::detectEnvironment() const {
    const AIAssistants assistants = detectAIAssistants(*fs);
    Environment environment;
    environment.claudeInstalled = assistants.claude;
    environment.codexInstalled = assistants.codex;
    return environment;
}

std::vector<AgentEnvDoc::PlannedDocument>
AgentEnvDoc::plannedDocuments(const Environment& environment) const {
    const std::filesystem::path claude = fs->resolvingSymlinksInPath(claudeDocumentPath().string());
    const std::filesystem::path agents = fs->resolvingSymlinksInPath(agentsDocumentPath().string());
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
    const std::string absoluteImport = "@" + agentsDocumentPath().string();
    for (const auto& word : splitWords(text))
        if (word == agentsImportLine || word == absoluteImport)
            return true;
    return false;
}

bool AgentEnvDoc::needsGuidance() const {
    for (const auto& document : plannedDocuments(detectEnvironment()))
        if (!contains(readTextOrEmpty(*fs, document.url), managedSectionTitle))
            return true;
    return false;
}

} // namespace qrvn
