/*
 * Turns what the user picks or types on the install stages into a PendingInstall: a title, the
 * remediations to run and any notices. The functions keep no state of their own; callers pass in
 * the session, probes, selection and file system. For skills, skillsState reads the disk once, and
 * the row, the preselection and the install list are worked out from that snapshot. For
 * connectors, mcpSelection separates servers that can be added from those lacking a key, and
 * mcpInstall explains the latter in notices. Git's name and email must be trimmed before the
 * checks and the queue see them.
 */
#include "flow/StagePickers.h"

#include "configuration/AgentSkillCatalog.h"
#include "configuration/MCPConfigWriter.h"
#include "support/Text.h"

#include <algorithm>

namespace qrvn::StagePickers {

namespace {

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

bool contains(const std::set<std::string>& set, const std::string& value) {
    return set.count(value) > 0;
}

} // namespace

// ---- the typed Homebrew package --------------------------------------------------------------

bool showsUserPackageRejection(const UserPackageInput::Result& result, const std::string& text) {
    // A blank field counts as nothing typed yet, so its rejection isn't shown.
    return result.as<UserPackageInput::Result::Rejected>() && !trimmed(text).empty();
}

// The name and form are taken from the accepted result and not from the typed text, so a rejected
// entry can't lead to an install here.
std::optional<PendingInstall> userPackageInstall(const UserPackageInput::Result& result) {
    const auto* accepted = result.as<UserPackageInput::Result::Accepted>();
    if (!accepted)
        return std::nullopt;
    return PendingInstall{"user-package",
                          "Install " + accepted->name,
                          {SetupRemediation::installUserFormula(accepted->name, accepted->form)},
                          false,
                          {}};
}

// ---- skills ------------------------------------------------------------------------------------

bool isDeveloper(const SetupSession& session, bool hasDeveloperTooling) {
    // The guess kept from launch wins over the current tooling, which this run's own installs may
    // have changed. The user's answer can only add to it: with a guess of true, answering no still
    // gives true.
    bool developer = session.developerGuessAtLaunch.value_or(hasDeveloperTooling);
    if (session.buildsSoftware)
        developer = developer || *session.buildsSoftware;
    return developer;
}

// Without a file system the skills are still listed, but the agents stay empty, which makes
// skillRow ask for an assistant first.
SkillsState skillsState(const SetupSession& session, bool hasDeveloperTooling,
                        const std::shared_ptr<FileSystemOperating>& fs) {
    SkillsState state;
    state.isDeveloper = isDeveloper(session, hasDeveloperTooling);
    state.skills = availableAgentSkills(state.isDeveloper);
    if (!fs)
        return state;
    const SkillFolderInstaller installer{fs};
    state.agents = installer.availableAgents();
    for (const auto& skill : state.skills) {
        auto presence = installer.agentsWithSkill(skill.slug);
        // Needs at least one agent that has the skill and none that lacks it; two empty lists
        // don't count as installed. The lists must be read before presence is moved into the map
        // below.
        if (!state.agents.empty() && presence.withoutSkill.empty() && !presence.withSkill.empty())
            state.installedEverywhere.insert(skill.slug);
        state.presence.emplace(skill.slug, std::move(presence));
    }
    return state;
}

SkillRow skillRow(const SkillsState& state, const AgentSkill& skill,
                  const std::set<std::string>& selected,
                  const std::set<std::string>& installedThisRun) {
    // The snapshot may be older than the installs of this run, so those are checked separately.
    // Without agents the row isn't marked as installed, whatever the sets hold.
    if (!state.agents.empty() &&
        (contains(state.installedEverywhere, skill.slug) || contains(installedThisRun, skill.slug)))
        return {RowState::unavailable, "Already installed"};
    SkillRow row;
    row.state = contains(selected, skill.slug) ? RowState::checked : RowState::unchecked;
    if (state.agents.empty()) {
        row.detail = "Needs Claude, ChatGPT, or Codex. Install one of them first.";
        return row;
    }
    // A skill held by only some agents stays selectable. With A in withSkill and B in withoutSkill
    // the detail reads "A already has this. Adds it for B."
    const auto found = state.presence.find(skill.slug);
    if (found != state.presence.end() && !found->second.withSkill.empty() &&
        !found->second.withoutSkill.empty())
        row.detail = joined(found->second.withSkill, ", ") + " already has this. Adds it for " +
                     joined(found->second.withoutSkill, ", ") + ".";
    else
        row.detail = skill.badge;
    return row;
}

// The order follows the skill list, not the selection, and a selected slug that is not in the list
// is ignored. The two installed sets are tested again because a selection can still hold a skill
// that was installed after it was ticked.
std::vector<AgentSkill> skillsToInstall(const SkillsState& state,
                                        const std::set<std::string>& selected,
                                        const std::set<std::string>& installedThisRun) {
    std::vector<AgentSkill> toInstall;
    for (const auto& skill : state.skills)
        if (contains(selected, skill.slug) && !contains(state.installedEverywhere, skill.slug) &&
            !contains(installedThisRun, skill.slug))
            toInstall.push_back(skill);
    return toInstall;
}

// A preselected skill that only some agents have is still ticked, since the others can still get
// it.
std::set<std::string> seededSkills(const SkillsState& state) {
    std::set<std::string> seeded;
    for (const auto& skill : state.skills)
        if (skill.preselected && !contains(state.installedEverywhere, skill.slug))
            seeded.insert(skill.slug);
    return seeded;
}

PendingInstall skillsInstall(const std::vector<AgentSkill>& toInstall) {
    PendingInstall install{"skills", "Add skills to your AI assistant", {}, true, {}};
    for (const auto& skill : toInstall)
        install.remediations.push_back(SetupRemediation::installSkill(skill));
    return install;
}

// ---- MCP connectors ----------------------------------------------------------------------------

std::vector<MCPServer> mcpStageServers(const std::string& stageID) {
    // Walking the catalogue and not the slugs keeps the catalogue's order and drops a slug that
    // has no entry there.
    const auto slugs = MCPServer::bundleSlugs(stageID);
    std::vector<MCPServer> servers;
    for (const auto& server : MCPServer::catalogue())
        if (contains(slugs, server.slug))
            servers.push_back(server);
    return servers;
}

// Without a file system nothing counts as configured, so mcpSelection won't leave out a server on
// that ground.
std::set<std::string> mcpConfiguredSlugs(const std::vector<MCPServer>& servers,
                                         const std::shared_ptr<FileSystemOperating>& fs) {
    std::set<std::string> configured;
    if (!fs)
        return configured;
    const MCPConfigWriter writer{fs};
    for (const auto& server : servers)
        if (writer.isAlreadyConfigured(server.slug))
            configured.insert(server.slug);
    return configured;
}

KeyField mcpKeyField(const MCPServer& server) {
    if (server.connection.as<MCPServer::Connection::KeyRequired>())
        return KeyField::required;
    // A server that works without a key shows the field only if it also accepts one.
    if (const auto* optional = server.connection.as<MCPServer::Connection::KeylessOptionalKey>())
        return optional->acceptsKey ? KeyField::optional : KeyField::none;
    return KeyField::none;
}

std::optional<std::string> mcpKeySignupURL(const MCPServer& server) {
    std::optional<std::string> address;
    if (const auto* required = server.connection.as<MCPServer::Connection::KeyRequired>())
        address = required->keySignupURL;
    else if (const auto* optional =
                 server.connection.as<MCPServer::Connection::KeylessOptionalKey>())
        address = optional->keySignupURL;
    // Only a secure web address with a host: nothing else is ever opened from here.
    constexpr std::string_view scheme = "https://";
    // The prefix must match exactly, in lower case. The size test refuses a bare scheme and so
    // makes the index after it valid; a slash at that place would mean an empty host.
    if (!address || address->rfind(scheme, 0) != 0 || address->size() == scheme.size() ||
        (*address)[scheme.size()] == '/')
        return std::nullopt;
    // Refuses spaces, control characters and DEL. The bytes are read as unsigned because, as
    // negative values, those from 0x80 up would also fall under 0x20.
    for (unsigned char c : *address)
        if (c <= 0x20 || c == 0x7F)
            return std::nullopt;
    return address;
}

// A server that is selected and not yet configured ends up in exactly one of the two lists. A key
// of blanks counts as no key, and a missing key holds back only a server that requires one.
MCPSelection mcpSelection(const std::vector<MCPServer>& servers,
                          const std::set<std::string>& selected,
                          const std::set<std::string>& configured,
                          const std::map<std::string, std::string>& keys) {
    MCPSelection selection;
    for (const auto& server : servers) {
        if (!contains(selected, server.slug) || contains(configured, server.slug))
            continue;
        std::optional<std::string> key;
        if (const auto typed = keys.find(server.slug); typed != keys.end()) {
            auto text = trimmed(typed->second);
            if (!text.empty())
                key = std::move(text);
        }
        if (key || !server.connection.as<MCPServer::Connection::KeyRequired>())
            selection.install.push_back(SetupRemediation::addMCPServer(server, std::move(key)));
        else
            selection.keyless.push_back(server);
    }
    return selection;
}

std::vector<std::string> mcpNotices(const std::vector<MCPServer>& keyless) {
    std::vector<std::string> notices;
    for (const auto& server : keyless) {
        std::string notice = server.displayName + " wasn't added because it needs an API key.";
        if (auto address = mcpKeySignupURL(server)) {
            std::string shown;
            constexpr std::string_view scheme = "https://";
            // Drops the scheme wherever it occurs, not only at the front. The slashes at both ends
            // go afterwards, so a remaining "host/keys/" is shown as "host/keys".
            for (std::size_t at = 0; at < address->size();) {
                if (address->compare(at, scheme.size(), scheme) == 0) {
                    at += scheme.size();
                    continue;
                }
                shown += (*address)[at++];
            }
            const auto first = shown.find_first_not_of('/');
            const auto last = shown.find_last_not_of('/');
            // If nothing but slashes is left, first is npos, and substr would throw on it.
            shown = first == std::string::npos ? "" : shown.substr(first, last - first + 1);
            notice += " Get a free key at " + shown + ", then open this app again to add it.";
        }
        notices.push_back(std::move(notice));
    }
    return notices;
}

// Servers without their key are not queued; they appear only as notices, so the user learns why
// they are missing.
PendingInstall mcpInstall(const std::string& stageID, const MCPSelection& selection) {
    return PendingInstall{stageID, "Add connectors", selection.install, true,
                          mcpNotices(selection.keyless)};
}

// ---- Git with GitHub ---------------------------------------------------------------------------

std::string gitTrimmed(const std::string& text) {
    return trimmedSpacesAndTabs(text);
}

// Returns the message to show, or nothing if both texts are acceptable. Empty texts pass, so
// gitSetupEnabled and gitSetupQueue test for them on their own.
std::optional<std::string> gitFieldsProblem(const std::string& trimmedName,
                                            const std::string& trimmedEmail) {
    const auto hasControl = [](const std::string& text) {
        return std::any_of(text.begin(), text.end(), [](char c) {
            // Where char is signed, the bytes of an accented letter in UTF-8 are negative and
            // would count as control characters; as unsigned they are 0x80 or more and pass.
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F;
        });
    };
    if (hasControl(trimmedName) || hasControl(trimmedEmail))
        return "Your name and email can't hold line breaks or other control characters.";
    // A value with a dash in front can be taken for an option on a command line. A dash further
    // in, as in a hyphenated name, is accepted.
    if (trimmedName.rfind('-', 0) == 0 || trimmedEmail.rfind('-', 0) == 0)
        return "Your name and email can't start with a dash.";
    return std::nullopt;
}

bool gitSetupEnabled(const SetupProbeBundle& probes, const std::string& trimmedName,
                     const std::string& trimmedEmail) {
    // With the identity set the fields are hidden; a refused text only leaves Git's identity out.
    if (probes.gitIdentitySet)
        return true;
    return !trimmedName.empty() && !trimmedEmail.empty() &&
           !gitFieldsProblem(trimmedName, trimmedEmail);
}

// Each step is queued only if it is still needed, with gh first because the GitHub sign-in later
// in the queue relies on it. With gh present but not signed in and both fields blank, the queue
// holds just the sign-in. It is empty when gh is present and signed in and the fields are blank or
// refused.
std::vector<SetupRemediation> gitSetupQueue(const SetupProbeBundle& probes,
                                            const std::string& trimmedName,
                                            const std::string& trimmedEmail) {
    std::vector<SetupRemediation> queue;
    if (!probes.ghPresent)
        queue.push_back(SetupRemediation::installGh());
    if (!trimmedName.empty() && !trimmedEmail.empty() &&
        !gitFieldsProblem(trimmedName, trimmedEmail))
        queue.push_back(SetupRemediation::configureGit(trimmedName, trimmedEmail));
    if (!probes.ghAuthed)
        queue.push_back(SetupRemediation::githubAuth());
    return queue;
}

PendingInstall gitInstall(std::vector<SetupRemediation> queue) {
    return PendingInstall{"git", "Set up Git with GitHub", std::move(queue), false, {}};
}

} // namespace qrvn::StagePickers
