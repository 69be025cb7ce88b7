#pragma once
// What the user chose on the free-apps edition's catalogue stages during this process: the
// slugs of the first-part apps asked for (in the order first chosen, never removed) and the
// last selection made on each catalogue stage. One record serves the whole process and is
// never reset; every read and write goes through its lock, and readers get copies.

#include "editions/apps/Catalogue.h"
#include "support/Guarded.h"
#include "telemetry/CategoryChoiceAction.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qrvn {

class AppsChoiceRecord {
public:
    // The last selection on one catalogue stage: the remediation ids of its ticked rows.
    struct Choice {
        std::string domainID;
        std::vector<std::string> selectedIDs;
        bool operator==(const Choice&) const = default;
    };

    AppsChoiceRecord() = default; // a record of its own, for tests
    AppsChoiceRecord(const AppsChoiceRecord&) = delete;
    AppsChoiceRecord& operator=(const AppsChoiceRecord&) = delete;

    // The process's record, created on first use and kept until the process ends.
    static AppsChoiceRecord& shared();

    // Replaces the stage's selection in place, or appends it for a stage not seen before.
    void recordChoice(const std::string& domainID, std::vector<std::string> selectedIDs);
    // Appends the slug of every id the map knows and the record does not yet hold, in order,
    // under one hold of the lock.
    void addChosenSlugs(const std::vector<std::string>& selectedIDs,
                        const std::map<std::string, std::string>& slugByRemediationID);

    std::vector<std::string> slugs() const;
    std::vector<Choice> choices() const;

private:
    struct Lists {
        std::vector<std::string> slugs;
        std::vector<Choice> choices;
    };
    Guarded<Lists> lists_;
};

// What the category-choice hook knows of the catalogue, built once with the edition.
struct AppsCategoryChoiceContext {
    std::set<std::string> allCategoryIDs;
    std::set<std::string> firstPartIDs;
    std::map<std::string, std::string> slugByRemediationID; // of the first part only

    // From CatalogueCategory::all() and CatalogueCategory::firstPart().
    static AppsCategoryChoiceContext fromCatalogue();
};

// The body of the edition's category-choice hook. Ids of stages outside the catalogue change
// nothing; a skip empties the stage's selection and keeps its slugs; an install records the
// selection and, on a first-part stage only, adds the chosen apps' slugs.
void recordCategoryChoice(AppsChoiceRecord& record, const AppsCategoryChoiceContext& context,
                          const std::string& domainID, TelemetryEvents::CategoryChoiceAction action,
                          const std::vector<std::string>& selectedIDs);

// The hook in the render policy's shape, over `record` (which must outlive it) and a context
// built now.
std::function<void(const std::string&, TelemetryEvents::CategoryChoiceAction,
                   const std::vector<std::string>&)>
makeCategoryChoiceHook(AppsChoiceRecord& record);

} // namespace qrvn
