#pragma once
// The stages that several editions share, diagnosed and remedied the same way everywhere: the AI
// apps, code editors, knowledgebase, shell settings, languages, agents' guidance note, starter
// project, skills, the two connector stages, Git, the Xcode licence, the Homebrew app and the
// maker's project editor. Holds no state; callers use a temporary (`SharedStageCatalog{}`), and
// an edition's configuration names it as its stage catalogue.
//
// The languages, skills, connector and Git stages offer their items on screens of their own, so
// the catalogue offers no remedies for them.

#include "configuration/AgentSkill.h"
#include "model/SpineRenderPolicy.h"
#include "model/StageCatalogProviding.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

// The detail of a diagnosis that found the product's command in several `locations`.
std::string installedMoreThanOnce(std::string_view product,
                                  const std::vector<std::string>& locations);

class SharedStageCatalog final : public StageCatalogProviding {
public:
    // True exactly for the fifteen shared domain identifiers.
    bool handles(const std::string& domainID) const override;
    // Absent for a domain that is not shared.
    std::optional<SetupDiagnosis> diagnosis(const std::string& domainID,
                                            const SystemProfile& profile,
                                            const SetupProbeBundle& bundle) const override;
    // In offer order; empty for a domain that is not shared.
    std::vector<SetupRemediation> remediations(const std::string& domainID,
                                               const SystemProfile& profile,
                                               const SetupProbeBundle& bundle,
                                               const SetupSession& session) const override;
    // The editors not yet installed: Zed, Cursor, Devin Desktop, VS Code.
    std::vector<SetupRemediation> editorRemediations(const SystemProfile& profile) const override;

    // The diagnoses of single domains.
    static SetupDiagnosis claudeDiagnosis(const SystemProfile& profile);
    static SetupDiagnosis codexDiagnosis(const SystemProfile& profile,
                                         const SetupProbeBundle& bundle);
    static SetupDiagnosis knowledgebaseDiagnosis(const SystemProfile& profile,
                                                 bool knowledgebaseExists);
    static SetupDiagnosis shellConfigDiagnosis(const SetupProbeBundle& bundle);
    static SetupDiagnosis agentDocsDiagnosis(const SetupProbeBundle& bundle);
    static SetupDiagnosis projectDiagnosis(const SetupProbeBundle& bundle);
    // Absent for an identifier other than "mcp-webfetch" and "mcp-workteams".
    static std::optional<SetupDiagnosis> connectorDiagnosis(const std::string& domainID);
    static SetupDiagnosis gitDiagnosis(const SetupProbeBundle& bundle);
    static SetupDiagnosis pellumDiagnosis(const SystemProfile& profile);

    // The picker stages of the Claude apps ("ai-claude"), the code editors ("editor") and the
    // knowledgebase ("notes"), whose rows name the remedies this catalogue offers. Built once.
    static const SpineRenderPolicy::SpecialStageKind& claudeStageKind();
    static const SpineRenderPolicy::SpecialStageKind& editorStageKind();
    static const SpineRenderPolicy::SpecialStageKind& knowledgebaseStageKind();
    static const SpineRenderPolicy::CaskChoice& claudeDesktopChoice();
    static const SpineRenderPolicy::CaskChoice& claudeCodeCLIChoice();
    // The picker and action stages of the developer editions (command line, Claude Code): the
    // Claude apps, ChatGPT, editors, knowledgebase, languages, project, skills, the two
    // connectors and Git. A fresh value each time.
    static std::map<std::string, SpineRenderPolicy::SpecialStageKind> developerSpecialStages();
};

} // namespace qrvn
