#pragma once
// The account was not allowed to do something that needs administrator rights: which refusal
// the output of a failed step shows. Pure; never fails.

#include "model/SetupRemediation.h"

#include <optional>
#include <string_view>

namespace qrvn {

enum class AdministratorRefusal {
    sudoRefused,             // the account may not use sudo
    homebrewInstallRefused,  // Homebrew's installer refused to run from a standard account
    homebrewOtherAccount,    // Homebrew's files belong to another account
    privilegeManagerBlocked, // a privilege-management tool of the Mac blocked the command
};

// AdministratorRefusal.classify: the refusal that the output (the step's lines joined with line
// feeds) of `remedy` shows. An administrator account is refused only by sudo or by a
// privilege-management tool.
std::optional<AdministratorRefusal> classifyAdministratorRefusal(std::string_view output,
                                                                 const SetupRemediation& remedy,
                                                                 bool isAdministrator);

} // namespace qrvn
