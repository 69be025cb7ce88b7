/*
 * Checks how command output, the remedy that was run and the account's administrator flag together
 * decide which refusal is reported. A table of cases feeds classifyAdministratorRefusal, with an
 * empty optional standing for output that shows no refusal it should name.
 */
#include "model/AdministratorRefusal.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using R = AdministratorRefusal;

const std::string sudoers = "alice is NOT in the sudoers file. This incident will be reported.";
const std::string blocked = "Execution blocked: alice does not have admin rights";
const std::string installerRefused =
    "Insufficient permissions to install Homebrew to /opt/homebrew";
// Two lines, as the cause and the advised command arrive together in one output.
const std::string ownership = "Error: Can't create /opt/homebrew/Cellar\n"
                              "Fix permissions by running:\n  sudo chown -R bob /opt/homebrew";

SetupRemediation brewPackage() {
    return SetupRemediation::installBrewPackage(
        BrewPackage{"gh", BrewPackage::Kind::formula, "GitHub CLI", {}, "gh"});
}

// The sudo and privilege manager texts count even for an administrator, while the Homebrew causes
// need a standard account. The ownership text counts for the installer and for a package, the
// installer's own text only for the installer. "Execution blocked" alone is not enough, as the
// policy row shows.
TEST(AdministratorRefusal, ClassifiesTheRefusalTheOutputShows) {
    const auto installer = SetupRemediation::installHomebrew();
    const auto shell = SetupRemediation::switchLoginShellToZsh();
    struct Case {
        std::string output;
        SetupRemediation remedy;
        bool isAdministrator;
        std::optional<R> expected;
    } cases[] = {
        {sudoers, shell, true, R::sudoRefused},
        {sudoers, installer, false, R::sudoRefused},
        {blocked, brewPackage(), true, R::privilegeManagerBlocked},
        {"Execution blocked: by policy", shell, false, std::nullopt},
        // An administrator running Homebrew's installer is never refused for lack of rights.
        {installerRefused, installer, true, std::nullopt},
        {ownership, installer, true, std::nullopt},
        {installerRefused, installer, false, R::homebrewInstallRefused},
        {ownership, installer, false, R::homebrewOtherAccount},
        {ownership, brewPackage(), false, R::homebrewOtherAccount},
        {ownership, brewPackage(), true, std::nullopt},
        // Homebrew's causes count only for Homebrew's remedies.
        {ownership, shell, false, std::nullopt},
        {installerRefused, brewPackage(), false, std::nullopt},
        {"Error: something else", brewPackage(), false, std::nullopt},
    };
    // The output and remedy id are printed because several rows share the same text and differ
    // only in remedy or flag.
    for (const auto& c : cases)
        EXPECT_EQ(classifyAdministratorRefusal(c.output, c.remedy, c.isAdministrator), c.expected)
            << c.output << " / " << c.remedy.id();
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
