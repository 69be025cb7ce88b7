#pragma once
// The free-apps catalogue: recommended Mac apps sorted into categories. Each category becomes one
// stage of the free-apps edition, shown as tickable rows; a row carries the remedy that installs
// its app (Homebrew when it works and the app has a package, else a direct download from the
// maker), or an example project's remedy. The content is fixed and built once on first use; the
// row builder keeps no state, so any thread may read the catalogue and build rows.

#include "configuration/ProjectTemplate.h"
#include "model/BrewPackage.h"
#include "model/HomebrewState.h"
#include "model/SetupRemediation.h"
#include "probing/DownloadableApp.h"
#include "support/RawValue.h"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qrvn {

// What an app costs, shown as a chip on its row.
enum class PriceLabel { free, freePlan, freeTrial };

template <> struct RawValues<PriceLabel> {
    static constexpr std::array<std::pair<PriceLabel, std::string_view>, 3> table{{
        {PriceLabel::free, "Free"},
        {PriceLabel::freePlan, "Free plan"},
        {PriceLabel::freeTrial, "Free trial, then paid"},
    }};
};

// The user's answer to the price question, as the catalogue reads it: `completelyFree` offers
// only free apps, the others offer every app.
enum class PricePreference { completelyFree, freeTierOrTrial, skipped };

template <> struct RawValues<PricePreference> {
    static constexpr std::array<std::pair<PricePreference, std::string_view>, 3> table{{
        {PricePreference::completelyFree, "completely-free"},
        {PricePreference::freeTierOrTrial, "free-tier-or-trial"},
        {PricePreference::skipped, "skipped"},
    }};
};

// The stored answer (SetupSession::priceBucket) read exactly; none or any other text counts as
// `freeTierOrTrial`.
PricePreference pricePreference(const std::optional<std::string>& priceBucket);

// Whether Homebrew can install apps right now. The row builder only asks for `working`.
enum class HomebrewAvailability { missing, broken, working };

// ready, twoCopies and shellenvMissing are `working`; notOnPath and intelPrefix `broken`;
// absent `missing`.
HomebrewAvailability homebrewAvailability(HomebrewState state);

// The slugs of the catalogue's AI desktop apps: an example project is offered only on a Mac
// that has one of them.
const std::set<std::string>& aiAssistantSlugs();

// The texts of an example project's row, by template.
struct ExampleProjectRowText {
    std::string label{};
    std::string line{}; // empty for the Jupyter project, never absent
    std::string remediationID{};
};
const ExampleProjectRowText& exampleProjectRowText(ProjectTemplate projectTemplate);

struct MacOSVersion {
    int major = 0;
    int minor = 0;
    auto operator<=>(const MacOSVersion&) const = default;
};

// One app of the catalogue.
struct CatalogueApp {
    std::string slug{}; // key of the installed set, the chosen apps and the outcome lines
    std::string name{};
    std::optional<std::string> line{}; // one sentence under the name
    PriceLabel price = PriceLabel::free;
    std::optional<std::string> group{}; // sub-heading shared by neighbouring apps
    std::optional<BrewPackage> brew{};
    std::optional<DownloadableApp> download{};
    std::vector<std::string> bundleNames{}; // in an Applications folder: installed; empty for tools
    std::optional<std::string> command{};   // in Homebrew's bin folder: a tool is installed
    std::optional<std::string> terminalHint{};
    MacOSVersion minimumMacOS{15, 0};
    std::optional<std::string> page{}; // the maker's download page

    bool operator==(const CatalogueApp&) const = default;
};

// One entry of a category: an app, or an example project copied into ~/Projects.
struct CatalogueEntry {
    std::variant<CatalogueApp, ProjectTemplate> value{};

    static CatalogueEntry app(CatalogueApp app) { return {std::move(app)}; }
    static CatalogueEntry project(ProjectTemplate projectTemplate) { return {projectTemplate}; }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const CatalogueEntry&) const = default;
};

// One tickable row of a category stage. A row without a remedy stands for something the Mac
// already has: listed, with no price and nothing to run.
struct CatalogueRow {
    std::optional<std::string> slug{}; // none for a project row
    std::string label{};
    std::optional<std::string> line{};
    std::optional<std::string> priceLabel{}; // none when installed
    std::optional<std::string> group{};
    std::string remediationID{}; // set even when installed
    std::optional<SetupRemediation> remediation{};

    bool operator==(const CatalogueRow&) const = default;
};

// One category, shown as one stage; its id is the stage's domain id.
struct CatalogueCategory {
    std::string id{};
    std::string title{};
    std::string description{};
    std::vector<CatalogueEntry> entries{};
    bool isFirstPart = false;

    bool operator==(const CatalogueCategory&) const = default;

    // The rows offered to one user on one Mac, in entry order. Filters come first (price, then
    // macOS, then the install route); an installed app keeps its row and identifier, without
    // price or remedy.
    std::vector<CatalogueRow> rows(PricePreference price, int macOSMajor, int macOSMinor,
                                   HomebrewAvailability homebrew,
                                   const std::set<std::string>& installed,
                                   bool knowledgebaseExists) const;
    // Whether the price answer leaves anything to show (projects always count).
    bool hasVisibleEntry(PricePreference price) const;

    // The nine first-part categories in display order, built once.
    static const std::vector<CatalogueCategory>& firstPart();
    static const CatalogueCategory& browsers();
    static const CatalogueCategory& office();
    static const CatalogueCategory& messaging();
    static const CatalogueCategory& media();
    static const CatalogueCategory& removeApps();
    static const CatalogueCategory& aiAssistants();
    static const CatalogueCategory& editors();
    static const CatalogueCategory& notes();
    static const CatalogueCategory& gmail();
    // The terminal category and the seven extra categories, built once. Homebrew alone installs
    // their apps.
    static const CatalogueCategory& terminals();
    static const std::vector<CatalogueCategory>& extras();
    // First part, terminals, extras: a fresh list on every call.
    static std::vector<CatalogueCategory> all();
    // The first category of all() whose id equals `id` exactly.
    static std::optional<CatalogueCategory> byID(std::string_view id);
};

// Remedy identifier ("brew:<token>", "download:<slug>") to app slug, for every app of the
// categories; a later app with the same key wins. Projects give no key.
std::map<std::string, std::string>
catalogueSlugsByRemediationID(const std::vector<CatalogueCategory>& categories);

} // namespace qrvn
