/*
 * Keeps the user's catalogue choices for the steps that later compare them with what is on the
 * Mac. The hook hands each stage decision to recordCategoryChoice, which stores the selection and,
 * for a first-part stage, turns remediation ids into slugs. The two lists serve different readers:
 * the verifier checks the slugs, while the outcome lines use the per-stage selections. A choice
 * counts only if the hook has run before those readers take their copies.
 */
#include "editions/apps/AppsChoiceRecord.h"

#include <algorithm>

namespace qrvn {

AppsChoiceRecord& AppsChoiceRecord::shared() {
    // Never destroyed: a hook or verifier still running at exit finds it whole.
    static auto* const record = new AppsChoiceRecord;
    return *record;
}

void AppsChoiceRecord::recordChoice(const std::string& domainID,
                                    std::vector<std::string> selectedIDs) {
    // The return inside the loop leaves only this lambda, so a stage has at most one entry and
    // keeps the position of its first choice.
    lists_.withLock([&](Lists& lists) {
        for (auto& choice : lists.choices) {
            if (choice.domainID == domainID) {
                choice.selectedIDs = std::move(selectedIDs);
                return;
            }
        }
        lists.choices.push_back(Choice{domainID, std::move(selectedIDs)});
    });
}

void AppsChoiceRecord::addChosenSlugs(
    const std::vector<std::string>& selectedIDs,
    const std::map<std::string, std::string>& slugByRemediationID) {
    lists_.withLock([&](Lists& lists) {
        for (const auto& id : selectedIDs) {
            const auto found = slugByRemediationID.find(id);
            if (found == slugByRemediationID.end())
                continue;
            // Ticking the same app again, or two ids that map to one slug, adds nothing. With
            // slugs {a} and ids mapping to b, a, b, the list becomes {a, b}.
            if (std::find(lists.slugs.begin(), lists.slugs.end(), found->second) ==
                lists.slugs.end())
                lists.slugs.push_back(found->second);
        }
    });
}

std::vector<std::string> AppsChoiceRecord::slugs() const {
    return lists_.withLock([](const Lists& lists) { return lists.slugs; });
}

std::vector<AppsChoiceRecord::Choice> AppsChoiceRecord::choices() const {
    return lists_.withLock([](const Lists& lists) { return lists.choices; });
}

AppsCategoryChoiceContext AppsCategoryChoiceContext::fromCatalogue() {
    AppsCategoryChoiceContext context;
    for (const auto& category : CatalogueCategory::all())
        context.allCategoryIDs.insert(category.id);
    for (const auto& category : CatalogueCategory::firstPart())
        context.firstPartIDs.insert(category.id);
    // Only the first part's ids are mapped, so an id from another stage would find no slug even if
    // it were passed on.
    context.slugByRemediationID = catalogueSlugsByRemediationID(CatalogueCategory::firstPart());
    return context;
}

void recordCategoryChoice(AppsChoiceRecord& record, const AppsCategoryChoiceContext& context,
                          const std::string& domainID, TelemetryEvents::CategoryChoiceAction action,
                          const std::vector<std::string>& selectedIDs) {
    if (!context.allCategoryIDs.contains(domainID))
        return;
    // The selection is stored as empty rather than removed, so the stage still counts as seen.
    // Slugs added by an earlier install stay and are still verified.
    if (action == TelemetryEvents::CategoryChoiceAction::skip) {
        record.recordChoice(domainID, {});
        return;
    }
    record.recordChoice(domainID, selectedIDs);
    if (context.firstPartIDs.contains(domainID))
        record.addChosenSlugs(selectedIDs, context.slugByRemediationID);
}

std::function<void(const std::string&, TelemetryEvents::CategoryChoiceAction,
                   const std::vector<std::string>&)>
makeCategoryChoiceHook(AppsChoiceRecord& record) {
    // The context is copied into the closure, but the record is held by reference.
    return [&record, context = AppsCategoryChoiceContext::fromCatalogue()](
               const std::string& domainID, TelemetryEvents::CategoryChoiceAction action,
               const std::vector<std::string>& selectedIDs) {
        recordCategoryChoice(record, context, domainID, action, selectedIDs);
    };
}

} // namespace qrvn
