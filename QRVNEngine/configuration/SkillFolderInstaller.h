#pragma once
// Installs an agent skill (a folder of files) into the skills folder of every AI agent on the
// Mac that can take it, and tells which agents already have it. A skill an agent already has
// is never replaced. Each copy is made in a hidden partial folder beside its destination and
// renamed into place, so a skill folder, once it exists, is whole: a copy that fails removes
// its partial folder and leaves nothing that counts as installed.

#include "services/FileSystemOperating.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qrvn {

struct SkillFolderInstaller {
    // An agent that reads skills from <home>/<configDir>/skills/<slug>.
    struct Agent {
        std::string label;     // shown to the user
        std::string configDir; // the agent's folder in the home folder
        bool operator==(const Agent&) const = default;
    };

    // What install reports: its lines in order, whether it succeeded, and the labels of the
    // agents that received the skill.
    struct Result {
        std::vector<std::string> messages;
        bool succeeded = false;
        std::vector<std::string> installedAgents;
        bool operator==(const Result&) const = default;
    };

    // The agents' labels split by whether their skill folder for a slug exists.
    struct Presence {
        std::vector<std::string> withSkill;
        std::vector<std::string> withoutSkill;
        bool operator==(const Presence&) const = default;
    };

    std::shared_ptr<FileSystemOperating> fs;

    // Claude (".claude"), ChatGPT Codex (".codex"), Zed (".agents"), in that order.
    static const std::vector<Agent>& agents();

    // Whether a slug can name a skill folder: not empty, not ".", holding no "/", ".." or NUL.
    static bool isUsableSlug(const std::string& slug);

    // The agents that can take skills now, in table order: none when neither Claude nor
    // ChatGPT Codex is detected; otherwise Claude and Codex when detected, and any agent whose
    // folder exists in the home folder. Never throws.
    std::vector<Agent> availableAgents() const;

    // Copies the folder `source` into the skill folder `slug` of every available agent that
    // lacks it. `displayName` names the skill in messages (the slug when absent). Never throws.
    Result install(const std::filesystem::path& source, const std::string& slug,
                   const std::optional<std::string>& displayName = std::nullopt) const;

    // Over the available agents, in table order. A slug that cannot name a folder is nowhere.
    // Never throws.
    Presence agentsWithSkill(const std::string& slug) const;

    // Copies the tree inside `source` into the existing folder `destination`, names and bytes
    // unchanged; symbolic links and special files are skipped, never followed (FolderTreeCopy).
    // Throws the first error.
    void copyTree(const std::filesystem::path& source,
                  const std::filesystem::path& destination) const;
};

} // namespace qrvn
