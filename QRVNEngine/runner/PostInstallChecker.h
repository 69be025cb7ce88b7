#pragma once
// Confirms, after a remedy reported success, that what it installed is really there: an app
// bundle, a command the login shell finds, an executable file or a JDK folder. The answer is
// nothing when it is there, or one sentence saying what is missing ("the install reported success
// but …", lower-case at the start, to sit inside the caller's own text).

#include "model/PostInstallCheck.h"
#include "services/FileSystemOperating.h"
#include "services/ShellRunner.h"

#include <memory>
#include <optional>
#include <string>

namespace qrvn {

struct PostInstallChecker {
    ShellRunner shell;
    std::shared_ptr<FileSystemOperating> fs;

    // Never throws: a folder that cannot be listed is empty, a command that cannot be looked up
    // has no location. The command cases run a login shell (bounded by kLoginShellTimeLimit).
    std::optional<std::string> check(const PostInstallCheck& check) const;
};

} // namespace qrvn
