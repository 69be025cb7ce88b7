#pragma once
// An edition's final check of the Mac after the run's stages.

#include "model/SetupVerificationResult.h"
#include "probing/SystemProfile.h"
#include "services/FileSystemOperating.h"
#include "services/ShellRunner.h"

#include <memory>
#include <optional>

namespace qrvn {

class SetupVerifier {
public:
    virtual ~SetupVerifier() = default;

    // Re-checks the Mac, given the latest machine profile if there is one. Blocking; call it
    // off the user-interface thread. Reports failures in its result, never by throwing.
    virtual SetupVerificationResult
    verify(const std::optional<SystemProfile>& profile, const ShellRunner& shell,
           const std::shared_ptr<FileSystemOperating>& fs) const = 0;
};

} // namespace qrvn
