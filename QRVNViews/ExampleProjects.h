#pragma once
// The example-projects panel's folder chooser: a folder chooser that starts in ~/Projects when
// it exists (else in the home folder; nothing is created before the user confirms), then a test
// of the chosen folder by its canonical path. A refused folder is explained in a question that
// lets the user choose again or cancel.

#include "services/FileSystemOperating.h"
#include "views/Dialogs.h"

#include <memory>
#include <optional>
#include <string>

namespace qrvn {

// The canonical path of the confirmed folder that passed the test, or nothing when the user
// cancelled.
std::optional<std::string> chooseProjectFolder(Dialogs& dialogs,
                                               const std::shared_ptr<FileSystemOperating>& fs,
                                               const std::string& prompt);

} // namespace qrvn
