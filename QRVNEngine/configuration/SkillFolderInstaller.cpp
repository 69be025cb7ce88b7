/*
 * Copies a skill folder to each available agent in turn and reports who got it. install checks the
 * source, the agents and the slug before it touches the disk, then for each agent clears old
 * partial folders, fills a new one and moves it to the final name. availableAgents decides the
 * candidates for both install and agentsWithSkill, so the two agree on whom they cover. The
 * partial folder's name is built and recognised from the same prefix and suffix length, which must
 * stay in step.
 */
#include "configuration/SkillFolderInstaller.h"

#include "configuration/AIAgentProbes.h"
#include "configuration/FolderTreeCopy.h"
#include "support/TemporaryFiles.h"
#include "support/Text.h"

#include <exception>

namespace qrvn {

namespace fsys = std::filesystem;

namespace {

constexpr std::string_view kPartialMarker = ".partial-";
// The first eight characters of a UUID, all hex digits before its first hyphen.
constexpr std::size_t kPartialSuffixLength = 8;

std::string partialPrefix(const std::string& slug) {
    return "." + slug + std::string(kPartialMarker);
}

// Removes the partial folders of this skill that a copy interrupted by the end of the program
// left in `skillsFolder`. Never fails.
void removeLeftoverPartials(FileSystemOperating& fs, const fsys::path& skillsFolder,
                            const std::string& slug) {
    const auto prefix = partialPrefix(slug);
    try {
        for (const auto& name : fs.contentsOfDirectory(skillsFolder.string())) {
            // The exact length spares names that merely start alike. For the slug "pdf" the prefix
            // ".pdf.partial-" has 13 characters, so only names of 21 match and
            // ".pdf.partial-notes", with 18, stays.
            if (name.size() != prefix.size() + kPartialSuffixLength || !hasPrefix(name, prefix))
                continue;
            // Caught per entry, so one folder that cannot be removed does not keep the rest from
            // being tried.
            try {
                fs.removeItem(skillsFolder / name);
            } catch (const std::exception&) {
                // Hidden, and never counted as the skill.
            }
        }
    } catch (const std::exception&) {
    }
}

std::string joined(const std::vector<std::string>& labels) {
    std::string text;
    for (const auto& label : labels) {
        if (!text.empty())
            text += ", ";
        text += label;
    }
    return text;
}

} // namespace

const std::vector<SkillFolderInstaller::Agent>& SkillFolderInstaller::agents() {
    // The order here is the order of installing and of the labels in messages. availableAgents
    // compares the ".claude" and ".codex" strings literally, so a change here needs the same
    // change there.
    static const std::vector<Agent> table{
        {"Claude", ".claude"},
        {"ChatGPT Codex", ".codex"},
        {"Zed", ".agents"},
    };
    return table;
}

bool SkillFolderInstaller::isUsableSlug(const std::string& slug) {
    // The slug becomes one path component: a "/" would reach into another folder, and an empty
    // slug would mean the skills folder itself. ".." is refused anywhere, so "a..b" fails too.
    return !slug.empty() && slug != "." && slug.find('/') == std::string::npos &&
           slug.find("..") == std::string::npos && slug.find('\0') == std::string::npos;
}

std::vector<SkillFolderInstaller::Agent> SkillFolderInstaller::availableAgents() const {
    std::vector<Agent> available;
    try {
        const auto found = detectAIAssistants(*fs);
        // A ".agents" folder alone is not enough: without Claude or Codex the list stays empty.
        if (!found.claude && !found.codex)
            return available;
        const auto home = fs->homeDirectory();
        for (const auto& agent : agents()) {
            // Zed has no detection flag and gets in by its folder alone. The folder test also
            // covers the others: with Codex detected and Claude not, an existing ".claude" folder
            // still lists Claude.
            if ((agent.configDir == ".claude" && found.claude) ||
                (agent.configDir == ".codex" && found.codex) ||
                fs->fileExists((home / agent.configDir).string()))
                available.push_back(agent);
        }
    } catch (const std::exception&) {
        // A file service that cannot answer shows no agent.
    }
    return available;
}

SkillFolderInstaller::Presence
SkillFolderInstaller::agentsWithSkill(const std::string& slug) const {
    Presence presence;
    const auto home = fs->homeDirectory();
    for (const auto& agent : availableAgents()) {
        // The slug is tested first, so an unusable one never becomes part of a path and every
        // agent lands in withoutSkill.
        const bool present = isUsableSlug(slug) &&
                             fs->fileExists((home / agent.configDir / "skills" / slug).string());
        (present ? presence.withSkill : presence.withoutSkill).push_back(agent.label);
    }
    return presence;
}

void SkillFolderInstaller::copyTree(const fsys::path& source, const fsys::path& destination) const {
    // A default FolderTreeCopy, without the renaming and file modes that TemplateTreeCopier sets
    // on its own.
    FolderTreeCopy{}.copy(*fs, source, destination);
}

SkillFolderInstaller::Result
SkillFolderInstaller::install(const fsys::path& source, const std::string& slug,
                              const std::optional<std::string>& displayName) const {
    const std::string name = displayName.value_or(slug);
    bool sourceFound = false;
    try {
        // The second value tells whether it is a folder. A plain file, or a check that throws, is
        // reported as missing files.
        sourceFound = fs->fileExistsIsDirectory(source.string()).second;
    } catch (const std::exception&) {
    }
    if (!sourceFound)
        return {{"Couldn't find the files for the " + name + " skill."}, false, {}};

    const auto available = availableAgents();
    if (available.empty())
        return {
            {"No AI assistant is installed yet, so there's nowhere to add the " + name + " skill."},
            false,
            {}};
    if (!isUsableSlug(slug))
        return {
            {"Couldn't install the " + name + " skill: its folder name isn't allowed."}, false, {}};

    std::vector<std::string> installed;
    std::vector<std::string> alreadyHad;
    const auto home = fs->homeDirectory();
    for (const auto& agent : available) {
        const auto skills = home / agent.configDir / "skills";
        const auto destination = skills / slug;
        std::optional<fsys::path> partial;
        try {
            if (fs->fileExists(destination.string())) {
                alreadyHad.push_back(agent.label);
                continue;
            }
            fs->createDirectory(skills, true);
            removeLeftoverPartials(*fs, skills, slug);
            // Made in the same folder as the destination, so the final move is a rename and not a
            // second copy.
            const auto folder =
                skills / (partialPrefix(slug) +
                          lowercased(makeUUIDString().substr(0, kPartialSuffixLength)));
            fs->createDirectory(folder, false);
            // Set only once the folder was created, so the cleanup below never removes something
            // this call did not make.
            partial = folder;
            copyTree(source, folder);
            // The move never replaces: a skill folder that appeared meanwhile fails it.
            fs->moveItem(folder, destination);
            installed.push_back(agent.label);
        } catch (const std::exception& error) {
            if (partial) {
                try {
                    fs->removeItem(*partial);
                } catch (const std::exception&) {
                    // Hidden, and never counted as the skill; the next install removes it.
                }
            }
            // The first failure ends the run: if Claude succeeds and Codex fails, Zed is not
            // tried, and the result is a failure that still lists Claude, whose copy stays.
            return {{"Couldn't install " + slug + ": " + error.what()}, false, installed};
        }
    }

    // Also a success when nothing was copied: if each agent already had the skill, installedAgents
    // is empty and only the second message appears.
    Result result{{}, true, installed};
    if (!installed.empty())
        result.messages.push_back("Installed " + slug + " for " + joined(installed) + ".");
    if (!alreadyHad.empty())
        result.messages.push_back(joined(alreadyHad) + " already had the " + name +
                                  " skill, so it was left as it is.");
    return result;
}

} // namespace qrvn
