#pragma once
// The Python edition's final check: PythonVerifier's four steps, reported as a verification
// result. The probe folder goes under the caches folder of the configuration in force.

#include "model/SetupVerifier.h"
#include "probing/PythonVerifier.h"

#include <string>

namespace qrvn {

class PythonSetupVerifier final : public SetupVerifier {
public:
    SetupVerificationResult verify(const std::optional<SystemProfile>& profile,
                                   const ShellRunner& shell,
                                   const std::shared_ptr<FileSystemOperating>& fs) const override;

    // The result of one check; `userName` is the one scrubbed from the error excerpt.
    static SetupVerificationResult result(const PythonVerifier::Run& run,
                                          const std::string& userName);
};

} // namespace qrvn
