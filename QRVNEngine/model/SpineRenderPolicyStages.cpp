// The rules a stage passes before it is shown: its configured special kind, the counts of a
// category stage, the options ticked in advance, when a skill counts as installed, and the
// split of a catalogue picker's rows into installed and installable apps.

#include "configuration/MCPConfigWriter.h"
#include "configuration/SkillFolderInstaller.h"
#include "model/SetupRemediation.h"
#include "model/SpineRenderPolicy.h"
#include "probing/LanguageDetector.h"
#include "probing/QRVNLanguage.h"

#include <algorithm>

namespace qrvn {

namespace {

using Kind = SpineRenderPolicy::SpecialStageKind;
using Counts = SpineRenderPolicy::StageCounts;

// Collects the ids into a set because the callers only test membership, so duplicate ids collapse
// and offer order is lost.
std::set<std::string> remediationIDs(const std::vector<SetupRemediation>& remediations) {
    std::set<std::string> ids;
    for (const auto& remediation : remediations)
        ids.insert(remediation.id());
    return ids;
}

std::int64_t count(bool condition) {
    return condition ? 1 : 0;
}

// Starts with all languages counted as installable and subtracts one for each that the detector
// reports as AlreadySetUp. With 5 languages of which 2 are set up, the result is 5 in total and 3
// installable. Without a file system nothing can be detected, so both counts stay at the full
// number.
Counts languageCounts(const std::shared_ptr<FileSystemOperating>& fs) {
    const auto& languages = allLanguages();
    Counts counts{std::int64_t(languages.size()), std::int64_t(languages.size())};
    if (!fs)
        return counts;
    const LanguageDetector detector{fs};
    // Only a language set up the way this application sets it up is left out; one held by
    // another manager, or only an old copy, can still be installed.
    for (const auto language : languages)
        counts.optionsInstallable -=
            count(detector.detect(language).as<RuntimeFinding::AlreadySetUp>() != nullptr);
    return counts;
}

Counts skillCounts(const std::vector<AgentSkill>& skills,
                   const std::set<std::string>& installedThisRun,
                   const std::shared_ptr<FileSystemOperating>& fs) {
    // Built once ahead of the loop and left empty without a file system. skillInstalled then gets
    // a null pointer and judges by this run's installs alone.
    std::optional<SkillFolderInstaller> installer;
    if (fs)
        installer.emplace(SkillFolderInstaller{fs});
    Counts counts{std::int64_t(skills.size()), 0};
    for (const auto& skill : skills)
        counts.optionsInstallable += count(!SpineRenderPolicy::skillInstalled(
            skill.slug, installer ? &*installer : nullptr, installedThisRun));
    return counts;
}

Counts mcpCounts(const std::string& domainID, const std::vector<std::string>& serverSlugs,
                 const std::shared_ptr<FileSystemOperating>& fs) {
    const auto stageSlugs = MCPServer::bundleSlugs(domainID);
    Counts counts;
    for (const auto& slug : serverSlugs) {
        // Only slugs that are both in the caller's server list and in the domain's bundle count,
        // so the total can be smaller than either of them.
        if (!stageSlugs.contains(slug))
            continue;
        ++counts.optionsTotal;
        // The null test comes first so that no writer is built without a file system; each
        // matching server then counts as installable.
        counts.optionsInstallable += count(!fs || !MCPConfigWriter{fs}.isAlreadyConfigured(slug));
    }
    return counts;
}

} // namespace

std::optional<Kind>
SpineRenderPolicy::specialStageKind(const std::string& domainID,
                                    const std::vector<SetupRemediation>& remediations) const {
    // A pending path repair overrides the configured kind: the stage is treated as having none,
    // even when specialStages has an entry for the domain.
    const bool repairsSearchPath =
        std::any_of(remediations.begin(), remediations.end(), [](const SetupRemediation& r) {
            return r.as<SetupRemediation::RepairPath>() != nullptr;
        });
    if (repairsSearchPath)
        return std::nullopt;
    const auto entry = specialStages.find(domainID);
    if (entry == specialStages.end())
        return std::nullopt;
    return entry->second;
}

std::optional<Counts> SpineRenderPolicy::specialStageCounts(
    const std::string& domainID, const std::optional<SpecialStageKind>& kind,
    const std::vector<SetupRemediation>& remediations,
    const std::vector<std::string>& mcpServerSlugs, const std::vector<AgentSkill>& skills,
    const std::set<std::string>& installedSkillSlugsThisRun,
    const std::shared_ptr<FileSystemOperating>& fs) {
    // Two domains without a special kind still report a single installable option. For other
    // domains the absent result means that there are no counts, which differs from a count of
    // zero.
    if (!kind) {
        if (domainID == "agent-docs" || domainID == "homebrew-app")
            return Counts{1, 1};
        return std::nullopt;
    }
    if (const auto* cask = kind->as<Kind::CaskMultiselect>()) {
        const auto offered = remediationIDs(remediations);
        // The total covers all configured rows, while a row is installable only if its remediation
        // is among those offered now. Six rows of which four are offered give 6 and 4.
        const auto installable =
            std::count_if(cask->items.begin(), cask->items.end(), [&](const CaskChoice& row) {
                return offered.contains(row.remediationID);
            });
        return Counts{std::int64_t(cask->items.size()), std::int64_t(installable)};
    }
    if (kind->as<Kind::LanguagesMultiselect>())
        return languageCounts(fs);
    if (kind->as<Kind::ProjectActions>()) {
        // Only CreateProject remediations count, and each is both an option and installable. With
        // none present the result is 0 and 0, not an absent value.
        const auto projects =
            std::count_if(remediations.begin(), remediations.end(), [](const SetupRemediation& r) {
                return r.as<SetupRemediation::CreateProject>() != nullptr;
            });
        return Counts{std::int64_t(projects), std::int64_t(projects)};
    }
    if (kind->as<Kind::SkillsMultiselect>())
        return skillCounts(skills, installedSkillSlugsThisRun, fs);
    if (kind->as<Kind::MCPMultiselect>())
        return mcpCounts(domainID, mcpServerSlugs, fs);
    if (kind->as<Kind::GitActions>())
        return Counts{1, 1};
    return std::nullopt; // grouped install, typed package, chosen-apps summary
}

std::vector<std::string> SpineRenderPolicy::preselectedStageItemIDs(
    const std::optional<SpecialStageKind>& kind, const std::vector<SetupRemediation>& remediations,
    const std::vector<AgentSkill>& skills,
    const std::function<bool(const std::string& slug)>& isSkillInstalled, bool userIsDeveloper) {
    if (!kind)
        return {};
    // The offered ids are passed along with the rows, and CaskChoice makes the selection from
    // them, from the stage's flag and from whether the user is a developer.
    if (const auto* cask = kind->as<Kind::CaskMultiselect>())
        return CaskChoice::preselectedRemediationIDs(cask->items, remediationIDs(remediations),
                                                     cask->preselectsInstallable, userIsDeveloper);
    std::vector<std::string> ticked;
    // Keeps the order of the skills and prefixes each slug with "skill:". An empty
    // isSkillInstalled is tested before the call, since calling an empty std::function throws;
    // without it, each preselected skill is ticked.
    if (kind->as<Kind::SkillsMultiselect>())
        for (const auto& skill : skills)
            if (skill.preselected && !(isSkillInstalled && isSkillInstalled(skill.slug)))
                ticked.push_back("skill:" + skill.slug);
    return ticked;
}

// Answers from two sources: the skill folder under the home directory for each available agent,
// then the slugs recorded in this run. If two agents are available and only one has the folder,
// the disk check fails, but a slug recorded in this run still makes the skill count as installed.
bool SpineRenderPolicy::skillInstalled(const std::string& slug,
                                       const SkillFolderInstaller* installer,
                                       const std::set<std::string>& installedSkillSlugsThisRun) {
    if (installer) {
        const auto agents = installer->availableAgents();
        const auto home = installer->fs->homeDirectory();
        const bool everyAgentHasIt =
            !agents.empty() &&
            std::all_of(agents.begin(), agents.end(), [&](const SkillFolderInstaller::Agent& a) {
                return installer->fs->fileExists((home / a.configDir / "skills" / slug).string());
            });
        if (everyAgentHasIt)
            return true;
    }
    return installedSkillSlugsThisRun.contains(slug);
}

// Splits the rows by whether their remediation is still offered, keeping row order within each
// group. Rows without a catalogue slug land in neither group, so the two sizes may add up to less
// than the number of rows.
CaskChoicePartition partitionCaskChoices(const std::vector<SpineRenderPolicy::CaskChoice>& rows,
                                         const std::set<std::string>& offeredRemediationIDs) {
    CaskChoicePartition partition;
    for (const auto& row : rows) {
        if (!row.catalogueSlug)
            continue;
        // Must stay a reference: a copy would take the push_back and leave the partition empty.
        auto& group = offeredRemediationIDs.contains(row.remediationID) ? partition.stillOffered
                                                                        : partition.noLongerOffered;
        group.push_back(*row.catalogueSlug);
    }
    return partition;
}

} // namespace qrvn
