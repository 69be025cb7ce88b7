/*
 * Turns catalogue entries into the rows a user sees, given the price answer, the macOS version,
 * the state of Homebrew and what is already installed. Each entry is either an example project or
 * an app, and each kind has its own helper that returns no row when the entry doesn't apply. A row
 * without a remediation stands for something already present; callers rely on this to tell
 * installed from installable. The rest looks up categories by position or id and maps remedy ids
 * back to app slugs.
 */
#include "editions/apps/Catalogue.h"

namespace qrvn {

// Text that matches no enumerator is treated like a missing answer, so an unrecognised value
// widens the choice instead of hiding paid apps.
PricePreference pricePreference(const std::optional<std::string>& priceBucket) {
    if (!priceBucket)
        return PricePreference::freeTierOrTrial;
    return fromRawValue<PricePreference>(*priceBucket).value_or(PricePreference::freeTierOrTrial);
}

// Two copies or a missing shellenv still count as working, so apps keep their Homebrew remedy in
// those states. For appRow `broken` and `missing` are alike, as both lead to the direct download;
// the difference matters to the keep-going form.
HomebrewAvailability homebrewAvailability(HomebrewState state) {
    switch (state) {
    case HomebrewState::ready:
    case HomebrewState::twoCopies:
    case HomebrewState::shellenvMissing:
        return HomebrewAvailability::working;
    case HomebrewState::notOnPath:
    case HomebrewState::intelPrefix:
        return HomebrewAvailability::broken;
    case HomebrewState::absent:
        break;
    }
    return HomebrewAvailability::missing;
}

const std::set<std::string>& aiAssistantSlugs() {
    static const std::set<std::string> slugs{"claude", "chatgpt"};
    return slugs;
}

// The result refers into a static table and stays valid for the life of the process. The array
// size is written out, so a new template needs both an entry and a higher count.
const ExampleProjectRowText& exampleProjectRowText(ProjectTemplate projectTemplate) {
    static const std::array<std::pair<ProjectTemplate, ExampleProjectRowText>, 6> table{{
        {ProjectTemplate::simple,
         {"AI-Simple-Project",
          "We'll copy a ready-to-use sample project into ~/Projects/AI-Simple-Project \u2014 a "
          "folder to open with Claude, with notes to try and CLAUDE.md / AGENTS.md guidance.",
          "example:simple"}},
        {ProjectTemplate::coding,
         {"AI-Coding-Lite",
          "We'll copy a spec-driven coding project into ~/Projects/AI-Coding-Lite \u2014 a worked "
          "scaffold that teaches sustainable AI-assisted development.",
          "example:coding"}},
        {ProjectTemplate::complete,
         {"AI-Coding-Complete",
          "We'll copy a full-size spec-driven coding project into ~/Projects/AI-Coding-Complete "
          "\u2014 a backlog, handoff notes, and a small website built from a spec.",
          "example:complete"}},
        {ProjectTemplate::knowledgebase,
         {"AI-Knowledgebase", "Use our example project directly with AI.",
          "example:knowledgebase"}},
        {ProjectTemplate::python,
         {"Python-Example-Project",
          "We'll copy a small Python project into ~/Projects/Python-Example-Project \u2014 it runs "
          "with `uv run` and shows how to add a package.",
          "example:python"}},
        {ProjectTemplate::jupyter, {"Jupyter-Notebooks", "", "example:jupyter"}},
    }};
    // Must bind by reference: with a copy, the returned text would dangle once the loop ends.
    for (const auto& [key, text] : table)
        if (key == projectTemplate)
            return text;
    return table.front().second; // unreachable: the table covers every template
}

namespace {

bool hasAIAssistant(const std::set<std::string>& installed) {
    for (const auto& slug : aiAssistantSlugs())
        if (installed.contains(slug))
            return true;
    return false;
}

// Without an AI assistant in `installed` there is no row at all, even when the knowledgebase
// exists. With it present, the row keeps its label and id but has no price or remedy.
std::optional<CatalogueRow> projectRow(ProjectTemplate projectTemplate,
                                       const std::set<std::string>& installed,
                                       bool knowledgebaseExists) {
    if (!hasAIAssistant(installed))
        return std::nullopt;
    const auto& text = exampleProjectRowText(projectTemplate);
    CatalogueRow row{.label = text.label, .line = text.line, .remediationID = text.remediationID};
    if (!knowledgebaseExists) {
        row.priceLabel = std::string(rawValue(PriceLabel::free));
        row.remediation = SetupRemediation::createProject(projectTemplate);
    }
    return row;
}

// Price and macOS version are checked before the installed state, so an app that fails either gets
// no row even if it is on the Mac.
std::optional<CatalogueRow> appRow(const CatalogueApp& app, PricePreference price, MacOSVersion mac,
                                   HomebrewAvailability homebrew,
                                   const std::set<std::string>& installed) {
    if (price == PricePreference::completelyFree && app.price != PriceLabel::free)
        return std::nullopt;
    if (mac < app.minimumMacOS)
        return std::nullopt;
    std::optional<SetupRemediation> remedy;
    // Homebrew wins when it works and the app has a package; otherwise the download is used, also
    // on a Mac with working Homebrew. An app with only a package therefore has no row while
    // Homebrew is missing or broken.
    if (homebrew == HomebrewAvailability::working && app.brew)
        remedy = SetupRemediation::installBrewPackage(*app.brew);
    else if (app.download)
        remedy = SetupRemediation::downloadApp(*app.download);
    else
        return std::nullopt;
    // The id is read before the remedy is moved below, and is set for installed apps too, so their
    // rows can still be matched by id.
    CatalogueRow row{.slug = app.slug,
                     .label = app.name,
                     .line = app.line,
                     .group = app.group,
                     .remediationID = remedy->id()};
    if (!installed.contains(app.slug)) {
        row.priceLabel = std::string(rawValue(app.price));
        row.remediation = std::move(remedy);
    }
    return row;
}

} // namespace

// Rows keep the order of the entries, and entries that don't apply leave no gap. The result can be
// empty.
std::vector<CatalogueRow> CatalogueCategory::rows(PricePreference price, int macOSMajor,
                                                  int macOSMinor, HomebrewAvailability homebrew,
                                                  const std::set<std::string>& installed,
                                                  bool knowledgebaseExists) const {
    std::vector<CatalogueRow> result;
    for (const auto& entry : entries) {
        std::optional<CatalogueRow> row;
        if (const auto* projectTemplate = entry.as<ProjectTemplate>())
            row = projectRow(*projectTemplate, installed, knowledgebaseExists);
        else if (const auto* app = entry.as<CatalogueApp>())
            row = appRow(*app, price, MacOSVersion{macOSMajor, macOSMinor}, homebrew, installed);
        if (row)
            result.push_back(std::move(*row));
    }
    return result;
}

// Looks at price only, so true doesn't promise a row: a category with just an example project
// passes here, yet rows() is empty for it until an assistant is installed.
bool CatalogueCategory::hasVisibleEntry(PricePreference price) const {
    for (const auto& entry : entries) {
        if (entry.as<ProjectTemplate>())
            return true;
        if (const auto* app = entry.as<CatalogueApp>();
            app && (price != PricePreference::completelyFree || app->price == PriceLabel::free))
            return true;
    }
    return false;
}

// This accessor and the eight below pick a category by its position in firstPart(), so reordering
// or inserting there silently changes what they return. A list that is too short makes at() throw
// std::out_of_range.
const CatalogueCategory& CatalogueCategory::browsers() {
    return firstPart().at(0);
}
const CatalogueCategory& CatalogueCategory::office() {
    return firstPart().at(1);
}
const CatalogueCategory& CatalogueCategory::messaging() {
    return firstPart().at(2);
}
const CatalogueCategory& CatalogueCategory::media() {
    return firstPart().at(3);
}
const CatalogueCategory& CatalogueCategory::removeApps() {
    return firstPart().at(4);
}
const CatalogueCategory& CatalogueCategory::aiAssistants() {
    return firstPart().at(5);
}
const CatalogueCategory& CatalogueCategory::editors() {
    return firstPart().at(6);
}
const CatalogueCategory& CatalogueCategory::notes() {
    return firstPart().at(7);
}
const CatalogueCategory& CatalogueCategory::gmail() {
    return firstPart().at(8);
}

// Returns a fresh copy in plan order: first part, terminals, extras. The two extras() calls have
// to refer to the same container for the iterator range to be valid.
std::vector<CatalogueCategory> CatalogueCategory::all() {
    std::vector<CatalogueCategory> list = firstPart();
    list.push_back(terminals());
    list.insert(list.end(), extras().begin(), extras().end());
    return list;
}

// Every call builds the full list, so the match can be moved out without touching the catalogue.
// If two categories shared an id, the first in all() order would win.
std::optional<CatalogueCategory> CatalogueCategory::byID(std::string_view id) {
    for (auto& category : all())
        if (category.id == id)
            return std::move(category);
    return std::nullopt;
}

// An app with both a package and a download gets two keys for one slug: token "foo" and download
// slug "foo-mac" give "brew:foo" and "download:foo-mac", both leading to app->slug. Example
// projects are left out. If a key occurs twice, the later app replaces the earlier one.
std::map<std::string, std::string>
catalogueSlugsByRemediationID(const std::vector<CatalogueCategory>& categories) {
    std::map<std::string, std::string> map;
    for (const auto& category : categories) {
        for (const auto& entry : category.entries) {
            const auto* app = entry.as<CatalogueApp>();
            if (!app)
                continue;
            // The key prefixes are spelled out here instead of being taken from a remedy's id(),
            // so they have to be kept in step with that format by hand.
            if (app->brew)
                map["brew:" + app->brew->token] = app->slug;
            if (app->download)
                map["download:" + app->download->slug] = app->slug;
        }
    }
    return map;
}

} // namespace qrvn
