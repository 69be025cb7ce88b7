#pragma once
// The decisions of the pickers drawn in a stage's content: the typed Homebrew package, the
// agent skills, the MCP connectors and Git with GitHub. Each turns the user's selections and
// what is on the Mac into row texts, enabled buttons and the pending install to start; the
// widgets in views/ only render them.

#include "configuration/AgentSkill.h"
#include "configuration/MCPServer.h"
#include "configuration/SkillFolderInstaller.h"
#include "flow/SetupFlowModel.h"
#include "model/SetupSession.h"
#include "model/UserPackageInput.h"
#include "probing/SetupProbeBundle.h"
#include "services/FileSystemOperating.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qrvn::StagePickers {

using PendingInstall = SetupFlowModel::PendingInstall;

// ---- the typed Homebrew package --------------------------------------------------------------

// Whether the field shows the rejection: the text is rejected and not blank.
bool showsUserPackageRejection(const UserPackageInput::Result& result, const std::string& text);
// The install of an accepted name: one `installUserFormula` in its typed form; nothing for a
// rejected text.
std::optional<PendingInstall> userPackageInstall(const UserPackageInput::Result& result);

// ---- skills ------------------------------------------------------------------------------------

enum class RowState { unchecked, checked, unavailable };

struct SkillsState {
    bool isDeveloper = false;
    std::vector<AgentSkill> skills;
    std::vector<SkillFolderInstaller::Agent> agents;
    std::set<std::string> installedEverywhere;                      // empty without agents
    std::map<std::string, SkillFolderInstaller::Presence> presence; // by slug
};

// The session's developer guess, else the Mac's developer tooling; or'd with the builds-software
// answer when there is one.
bool isDeveloper(const SetupSession& session, bool hasDeveloperTooling);
SkillsState skillsState(const SetupSession& session, bool hasDeveloperTooling,
                        const std::shared_ptr<FileSystemOperating>& fs);

struct SkillRow {
    RowState state = RowState::unchecked;
    std::string detail;
};
SkillRow skillRow(const SkillsState& state, const AgentSkill& skill,
                  const std::set<std::string>& selected,
                  const std::set<std::string>& installedThisRun);
// The ticked skills still to add, in catalogue order.
std::vector<AgentSkill> skillsToInstall(const SkillsState& state,
                                        const std::set<std::string>& selected,
                                        const std::set<std::string>& installedThisRun);
// The advance ticks: the preselected skills, but none that every agent already has.
std::set<std::string> seededSkills(const SkillsState& state);
PendingInstall skillsInstall(const std::vector<AgentSkill>& toInstall);

// ---- MCP connectors ----------------------------------------------------------------------------

// The servers of a stage in catalogue order; none for a stage that lists no servers.
std::vector<MCPServer> mcpStageServers(const std::string& stageID);
std::set<std::string> mcpConfiguredSlugs(const std::vector<MCPServer>& servers,
                                         const std::shared_ptr<FileSystemOperating>& fs);

enum class KeyField { none, required, optional };
// The key field a server shows once ticked (never for a configured one).
KeyField mcpKeyField(const MCPServer& server);
// Where to get a key: an https address only; nothing for an OAuth server or any other address.
std::optional<std::string> mcpKeySignupURL(const MCPServer& server);

struct MCPSelection {
    std::vector<SetupRemediation> install; // in server order
    std::vector<MCPServer> keyless;        // ticked key-required servers without a key
};
MCPSelection mcpSelection(const std::vector<MCPServer>& servers,
                          const std::set<std::string>& selected,
                          const std::set<std::string>& configured,
                          const std::map<std::string, std::string>& keys);
// One sentence for each key-less server.
std::vector<std::string> mcpNotices(const std::vector<MCPServer>& keyless);
PendingInstall mcpInstall(const std::string& stageID, const MCPSelection& selection);

// ---- Git with GitHub ---------------------------------------------------------------------------

// Spaces and tabs off both ends (line ends stay).
std::string gitTrimmed(const std::string& text);
// Why a typed name or e-mail cannot go to Git: a control character or a leading "-"; nothing
// when both are fine.
std::optional<std::string> gitFieldsProblem(const std::string& trimmedName,
                                            const std::string& trimmedEmail);
bool gitSetupEnabled(const SetupProbeBundle& probes, const std::string& trimmedName,
                     const std::string& trimmedEmail);
// [installGh?, configureGit?, githubAuth?], in that order; possibly empty.
std::vector<SetupRemediation> gitSetupQueue(const SetupProbeBundle& probes,
                                            const std::string& trimmedName,
                                            const std::string& trimmedEmail);
PendingInstall gitInstall(std::vector<SetupRemediation> queue);

inline constexpr const char* kGitSignupURL = "https://github.com/signup";

} // namespace qrvn::StagePickers
