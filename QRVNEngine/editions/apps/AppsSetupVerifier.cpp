/*
 * Checks the apps the user asked for against the disk and words the result for the closing
 * screens. verify splits the chosen slugs into installed and failed and writes them as
 * comma-separated text into the result's details, which buildChosenAppResults later reads back
 * without touching the disk. buildOutcomeLines takes another path: it covers whole categories,
 * using the recorded selections and a fresh look at the disk. The detail keys and the remediation
 * id prefixes are therefore contracts between functions here and code elsewhere.
 */
#include "editions/apps/AppsSetupVerifier.h"

#include "editions/apps/AppsSetupProber.h"

#include <algorithm>
#include <utility>

namespace qrvn {
namespace {

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string text;
    for (const auto& item : items) {
        // Comparing addresses keeps the separator after an empty first item, so {"", "a"} gives
        // ",a" and not "a".
        if (!text.empty() || &item != &items.front())
            text += separator;
        text += item;
    }
    return text;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Every app of the categories by slug; the first one wins.
std::map<std::string, const CatalogueApp*>
appsBySlug(const std::vector<CatalogueCategory>& categories) {
    // The pointers lead into the caller's categories, which must outlive this map and stay
    // unmodified while it is used.
    std::map<std::string, const CatalogueApp*> apps;
    for (const auto& category : categories)
        for (const auto& entry : category.entries)
            if (const auto* app = entry.as<CatalogueApp>())
                apps.emplace(app->slug, app);
    return apps;
}

std::set<std::string> installedApps(const std::vector<CatalogueCategory>& categories,
                                    const std::shared_ptr<FileSystemOperating>& fs) {
    // Without a file system nothing counts as installed, so every chosen app ends up as failed.
    return fs ? detectInstalledApps(categories, *fs) : std::set<std::string>{};
}

std::optional<std::string> bundleOf(const CatalogueApp& app,
                                    const std::shared_ptr<FileSystemOperating>& fs) {
    return fs ? installedBundleName(app, *fs) : std::nullopt;
}

// "<home>/Projects/<folder>", or none when the home folder cannot be told.
std::optional<std::string> projectFolder(ProjectTemplate projectTemplate,
                                         const FileSystemOperating& fs) {
    try {
        const auto home = fs.homeDirectory();
        if (home.empty())
            return std::nullopt;
        return (home / "Projects" / std::string(folderName(projectTemplate))).string();
    } catch (...) {
        return std::nullopt;
    }
}

bool existsAt(const FileSystemOperating& fs, const std::string& path) {
    try {
        return fs.fileExists(path);
    } catch (...) {
        return false;
    }
}

} // namespace

AppsSetupVerifier::AppsSetupVerifier()
    : AppsSetupVerifier(AppsChoiceRecord::shared(), CatalogueCategory::all()) {}

AppsSetupVerifier::AppsSetupVerifier(AppsChoiceRecord& record,
                                     std::vector<CatalogueCategory> categories)
    : record_(&record), categories_(std::move(categories)) {}

SetupVerificationResult
AppsSetupVerifier::verify(const std::optional<SystemProfile>&, const ShellRunner&,
                          const std::shared_ptr<FileSystemOperating>& fs) const {
    // One snapshot serves the whole check, so a choice made meanwhile cannot make the lists below
    // disagree with each other.
    const std::vector<std::string> chosen = record_->slugs(); // a copy, taken under the lock
    const std::set<std::string> present = installedApps(categories_, fs);

    std::vector<std::string> installed;
    std::vector<std::string> failed;
    // Both lists keep the order of choosing. An app that was on the Mac before the run counts as
    // installed too, since only its presence is tested.
    for (const auto& slug : chosen)
        (present.count(slug) ? installed : failed).push_back(slug);

    // With a, b and c chosen and b absent, this holds "a,b,c", "a,c" and "b". A slug containing a
    // comma would be split when detailList reads it back.
    std::map<std::string, std::string> details{
        {"chosen", joined(chosen, ",")},
        {"installed", joined(installed, ",")},
        {"failed", joined(failed, ",")},
    };
    const auto apps = appsBySlug(categories_);
    std::vector<std::string> lines;
    for (const auto& slug : installed) {
        const auto app = apps.find(slug);
        if (app == apps.end())
            continue;
        // An app found only through its command gets no bundle entry; buildChosenAppResults allows
        // for that.
        if (const auto bundle = bundleOf(*app->second, fs))
            details["bundle." + slug] = *bundle;
        lines.push_back(app->second->name + " installed");
    }

    // Nothing chosen is "informed", none present is "blocked", and one present app is enough for
    // "likely_resolved". With b missing from a, b, c the outcome is "likely_resolved" although
    // passed is false.
    std::string outcome = "informed";
    if (!chosen.empty())
        outcome = installed.empty() ? "blocked" : "likely_resolved";
    // Taken before failed is moved into the result below. An empty choice has no failures, so it
    // passes.
    const bool passed = failed.empty();
    return SetupVerificationResult(joined(lines, "\n"), passed, std::nullopt, outcome,
                                   passed ? lines : std::vector<std::string>{}, std::move(details),
                                   std::move(failed), std::nullopt, {});
}

std::vector<std::string> detailList(const std::string& key,
                                    const std::map<std::string, std::string>& details) {
    std::vector<std::string> pieces;
    const auto found = details.find(key);
    if (found == details.end())
        return pieces;
    const std::string& text = found->second;
    std::size_t start = 0;
    // Each round takes the text up to the next comma, or to the end, and skips empty pieces:
    // "a,,b" gives a and b. When no comma is left, start becomes size + 1 and the loop ends; empty
    // text takes one round and yields nothing.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start)
            pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return pieces;
}

std::vector<SpineRenderPolicy::ChosenAppResult>
buildChosenAppResults(const std::optional<SetupVerificationResult>& result,
                      const std::vector<CatalogueCategory>& categories) {
    std::vector<SpineRenderPolicy::ChosenAppResult> results;
    if (!result)
        return results;
    const auto installedList = detailList("installed", result->details);
    const std::set<std::string> installed(installedList.begin(), installedList.end());
    const auto apps = appsBySlug(categories);
    // As in appsBySlug, the first entry for a slug wins, so an app listed in two categories gets
    // its details and its title from the same one.
    std::map<std::string, std::string> categoryTitles;
    for (const auto& category : categories)
        for (const auto& entry : category.entries)
            if (const auto* app = entry.as<CatalogueApp>())
                categoryTitles.emplace(app->slug, category.title);

    // Follows the order of choosing, not the catalogue's. Slugs that these categories do not know
    // are dropped.
    for (const auto& slug : detailList("chosen", result->details)) {
        const auto found = apps.find(slug);
        if (found == apps.end())
            continue;
        const CatalogueApp& app = *found->second;
        SpineRenderPolicy::ChosenAppResult entry;
        entry.slug = slug;
        entry.name = app.name;
        // The name to open is set only for installed apps: the bundle verify found, else the app's
        // first listed bundle name. An app that has neither, such as a tool with only a command,
        // leaves it unset.
        if (installed.count(slug)) {
            if (const auto bundle = result->details.find("bundle." + slug);
                bundle != result->details.end())
                entry.openAppName = bundle->second;
            else if (!app.bundleNames.empty())
                entry.openAppName = app.bundleNames.front();
        }
        entry.downloadPage = app.page;
        entry.category = categoryTitles[slug];
        results.push_back(std::move(entry));
    }
    return results;
}

std::vector<SpineRenderPolicy::OutcomeLine>
buildOutcomeLines(const AppsChoiceRecord& record, const std::vector<CatalogueCategory>& categories,
                  const std::shared_ptr<FileSystemOperating>& fs) {
    // recordChoice keeps one entry per stage, so no selection overwrites another here.
    std::map<std::string, std::vector<std::string>> selections;
    for (auto& choice : record.choices()) // a copy, taken under the lock
        selections[choice.domainID] = std::move(choice.selectedIDs);
    const std::set<std::string> present = installedApps(categories, fs);
    std::vector<SpineRenderPolicy::OutcomeLine> lines;
    // Lines come out in catalogue order, and categories the user never reached are included when
    // something of theirs is on the Mac.
    for (const auto& category : categories)
        if (auto line = categoryOutcomeLine(category, selections, present, fs))
            lines.push_back(std::move(*line));
    return lines;
}

std::optional<SpineRenderPolicy::OutcomeLine>
categoryOutcomeLine(const CatalogueCategory& category,
                    const std::map<std::string, std::vector<std::string>>& selections,
                    const std::set<std::string>& present,
                    const std::shared_ptr<FileSystemOperating>& fs) {
    // Static so that the reference below can bind to a lasting empty list when the stage has no
    // recorded selection, without copying the other case.
    static const std::vector<std::string> none;
    const auto found = selections.find(category.id);
    const std::vector<std::string>& selected = found == selections.end() ? none : found->second;

    std::vector<SpineRenderPolicy::OutcomeLine::Item> items;
    std::vector<std::string> missingNames;
    for (const auto& entry : category.entries) {
        // A project folder that exists is listed whether or not it was selected; a missing one is
        // named only if its "example:" id was ticked. These prefixes must match the remediation
        // ids the rows carry, or missing items would go unreported.
        if (const auto* projectTemplate = entry.as<ProjectTemplate>()) {
            const std::string name(folderName(*projectTemplate));
            const auto folder = fs ? projectFolder(*projectTemplate, *fs) : std::nullopt;
            if (folder && existsAt(*fs, *folder))
                items.push_back({.name = name, .folderPath = *folder});
            else if (contains(selected, "example:" + std::string(rawValue(*projectTemplate))))
                missingNames.push_back(name);
            continue;
        }
        const auto* app = entry.as<CatalogueApp>();
        if (!app)
            continue;
        // Presence alone decides, so apps installed earlier appear as well. Because this test
        // comes first, an app never shows up as both installed and missing.
        if (present.count(app->slug)) {
            SpineRenderPolicy::OutcomeLine::Item item{.name = app->name};
            item.bundleName = bundleOf(*app, fs);
            // With no bundle to open, the line offers the app's command and hint instead.
            if (!item.bundleName) { // installed through its command
                item.terminalCommand = app->command;
                item.terminalHint = app->terminalHint;
            }
            items.push_back(std::move(item));
        } else if ((app->brew && contains(selected, "brew:" + app->brew->token)) ||
                   (app->download && contains(selected, "download:" + app->download->slug))) {
            // Reached only when the absent app was ticked under its Homebrew or its download id.
            // Absent apps that nobody asked for are left out silently.
            missingNames.push_back(app->name);
        }
    }
    // A category with nothing installed and nothing missing gets no line at all.
    if (items.empty() && missingNames.empty())
        return std::nullopt;
    SpineRenderPolicy::OutcomeLine line{.category = category.title, .installed = std::move(items)};
    // One missing app gives "A was not installed", two give "A and B were not installed". When
    // nothing is missing the text stays unset.
    if (!missingNames.empty())
        line.notInstalledText =
            joinedAppNames(missingNames) +
            (missingNames.size() == 1 ? " was not installed" : " were not installed");
    return line;
}

std::string joinedAppNames(const std::vector<std::string>& names) {
    if (names.size() < 2)
        return names.empty() ? std::string() : names.front();
    // At least two names remain here, so end() - 1 is valid. A, B and C become "A, B and C".
    const std::vector<std::string> leading(names.begin(), names.end() - 1);
    return joined(leading, ", ") + " and " + names.back();
}

} // namespace qrvn
