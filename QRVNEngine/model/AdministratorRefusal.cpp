/*
 * Searches the lower-cased output of a failed step for known phrases and returns the first refusal
 * that fits. The order matters: the first two tests count for any account, and the Homebrew
 * refusals are tried only after administrators have been ruled out.
 */
#include "model/AdministratorRefusal.h"

#include "model/HomebrewFailure.h"
#include "support/Text.h"

namespace qrvn {

std::optional<AdministratorRefusal> classifyAdministratorRefusal(std::string_view output,
                                                                 const SetupRemediation& remedy,
                                                                 bool isAdministrator) {
    const auto lowered = lowercased(output);
    if (contains(lowered, "not in the sudoers file"))
        return AdministratorRefusal::sudoRefused;
    if (contains(lowered, "execution blocked:") && contains(lowered, "does not have admin rights"))
        return AdministratorRefusal::privilegeManagerBlocked;
    if (isAdministrator)
        return std::nullopt;
    // The phrase counts only for the step that installs Homebrew; elsewhere it falls through to
    // the next test.
    if (remedy.as<SetupRemediation::InstallHomebrew>() &&
        contains(lowered, "insufficient permissions to install homebrew"))
        return AdministratorRefusal::homebrewInstallRefused;
    // Other kinds of Homebrew failure are not refusals and end as none.
    if (classifyLoweredHomebrewFailure(lowered, remedy, false) ==
        HomebrewFailure::homebrewPermissions)
        return AdministratorRefusal::homebrewOtherAccount;
    return std::nullopt;
}

} // namespace qrvn
