#pragma once
// The free-apps edition's final check and the outcome screen's two lists. The check compares
// the first-part apps the user chose with what is on the disk now; the outcome lists are read
// back from that result and from the choices made on every catalogue stage. The choice record
// is read through its lock, copied, and the disk is looked at after the lock is released. Disk
// checks that fail count as not installed; nothing here throws or reports an error.

#include "editions/apps/AppsChoiceRecord.h"
#include "editions/apps/Catalogue.h"
#include "model/SetupVerifier.h"
#include "model/SpineRenderPolicy.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qrvn {

class AppsSetupVerifier final : public SetupVerifier {
public:
    // The process's record and the whole catalogue.
    AppsSetupVerifier();
    // `record` must outlive the verifier.
    AppsSetupVerifier(AppsChoiceRecord& record, std::vector<CatalogueCategory> categories);

    // Only the file system is used: no file system means nothing is found. Outcome "informed"
    // when nothing was chosen, "likely_resolved" when a chosen app is installed, else "blocked";
    // passed when no chosen app is missing.
    SetupVerificationResult verify(const std::optional<SystemProfile>& profile,
                                   const ShellRunner& shell,
                                   const std::shared_ptr<FileSystemOperating>& fs) const override;

    AppsChoiceRecord& record() const { return *record_; }
    const std::vector<CatalogueCategory>& categories() const { return categories_; }

private:
    AppsChoiceRecord* record_;
    std::vector<CatalogueCategory> categories_;
};

// The key's value split at every ",", empty pieces dropped; empty when the key is absent.
std::vector<std::string> detailList(const std::string& key,
                                    const std::map<std::string, std::string>& details);

// One entry per chosen app the categories know, in the order chosen: the bundle to open when it
// is installed, and the maker's download page. Empty without a result.
std::vector<SpineRenderPolicy::ChosenAppResult>
buildChosenAppResults(const std::optional<SetupVerificationResult>& result,
                      const std::vector<CatalogueCategory>& categories);

// One line per category that has something installed or something chosen and missing, in
// category order. No file system means nothing is found.
std::vector<SpineRenderPolicy::OutcomeLine>
buildOutcomeLines(const AppsChoiceRecord& record, const std::vector<CatalogueCategory>& categories,
                  const std::shared_ptr<FileSystemOperating>& fs);

// The category's line, or none when nothing of it is installed or chosen and missing.
// `selections`: the ticked remedy ids by stage id; `present`: the slugs found on the Mac.
std::optional<SpineRenderPolicy::OutcomeLine>
categoryOutcomeLine(const CatalogueCategory& category,
                    const std::map<std::string, std::vector<std::string>>& selections,
                    const std::set<std::string>& present,
                    const std::shared_ptr<FileSystemOperating>& fs);

// "", "A", "A and B", "A, B and C".
std::string joinedAppNames(const std::vector<std::string>& names);

} // namespace qrvn
