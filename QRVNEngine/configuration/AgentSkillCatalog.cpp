/*
 * Keeps a fixed, ordered list of agent skills that ship in the application's resources and hands
 * out copies of it, leaving out the developer-only entries for other users; the list is built
 * once, on the first request, and stays constant afterwards.
 */
#include "configuration/AgentSkillCatalog.h"

namespace qrvn {

namespace {

AgentSkill bundled(std::string slug, std::string displayName, std::string badge,
                   bool developerOnly) {
    AgentSkill skill;
    // The resource folder has the same name as the slug. This copies the string, so it has to come
    // before the slug is moved from below, or the source could name an emptied folder.
    skill.source = AgentSkill::Source::bundle(slug);
    skill.slug = std::move(slug);
    skill.displayName = std::move(displayName);
    skill.badge = std::move(badge);
    skill.preselected = false;
    skill.developerOnly = developerOnly;
    return skill;
}

const std::vector<AgentSkill>& skillCatalog() {
    static const std::vector<AgentSkill> skills{
        bundled("humanizer", "Humanizer", "Rewrites text so it doesn't contain obvious AI wording.",
                false),
        bundled("grilling", "Grill me",
                "Type \"grill me\" for any plan or idea, and AI asks you questions, until nothing "
                "is unclear.",
                false),
        bundled("wait-what", "Wait what",
                "When an answer doesn't make sense, type /wait-what and AI explains it more "
                "simply.",
                false),
        bundled("antivibe", "Antivibe", "Explains code the AI wrote, as short lessons.", true),
        bundled("learning-opportunities", "Learning opportunities",
                "After AI builds something, offers a short learning exercise to explain it.", true),
    };
    return skills;
}

} // namespace

std::vector<AgentSkill> availableAgentSkills(bool isDeveloper) {
    std::vector<AgentSkill> skills;
    // Catalogue order is kept: a developer gets all five skills, anyone else the first three.
    for (const AgentSkill& skill : skillCatalog())
        if (isDeveloper || !skill.developerOnly)
            skills.push_back(skill);
    return skills;
}

} // namespace qrvn
