// The outcome audit run by the live services inside simulated Macs: what a fresh login shell
// of each Mac can run, and what its profile shows.

#include "DeveloperMacAudit.h"
#include "SimMac.h"

#include "flow/SetupFlowModel.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

std::vector<OutcomeAuditSection> liveAudit(ProcessWideState& processWide) {
    const auto& services = AppServices::live();
    return SetupFlowModel::collectOutcomeAudit(test::liveSystemProfile(), services.processRunner,
                                               services.fs, processWide);
}

QRVN_SIMMAC_SCENARIO(OutcomeAuditOnNewMac, "new-mac");
TEST(OutcomeAuditOnNewMac, ListsOnlyTheMissingChosenLanguage) {
    ProcessWideState processWide;
    // macOS's own python3 counts as found; nothing of Node is on this Mac.
    processWide.chosenLanguages.set({QRVNLanguage::python, QRVNLanguage::node});
    EXPECT_EQ(liveAudit(processWide),
              (std::vector<OutcomeAuditSection>{
                  {"Languages", {"JavaScript (Node) isn't installed: that step didn't finish."}}}));
}

QRVN_SIMMAC_SCENARIO(OutcomeAuditOnDeveloperMac, "developer-mac");
TEST(OutcomeAuditOnDeveloperMac, ListsTheToolsAppsAndLanguagesOfTheMac) {
    // Git comes from its Homebrew formula; VS Code and Codex from their casks; the shell
    // settings of this application were never written.
    ProcessWideState processWide;
    EXPECT_EQ(liveAudit(processWide), test::developerMacOutcomeAudit());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
