#pragma once
// The Java editions' final check: Java runs in a fresh login shell and, unless the Varnock
// version manager looks after Java, JAVA_HOME is set there.

#include "editions/java/Verifier.h"
#include "model/SetupVerifier.h"

namespace qrvn {

class JavaSetupVerifier final : public SetupVerifier {
public:
    // Passed ("likely_resolved"): the version line and JAVA_HOME as verified items, JAVA_HOME
    // under "java_home" in the details. Failed ("blocked"): "java" when `java -version` did not
    // exit 0 naming a version, "java_home" when JAVA_HOME is unset. The file system is not used.
    SetupVerificationResult verify(const std::optional<SystemProfile>& profile,
                                   const ShellRunner& shell,
                                   const std::shared_ptr<FileSystemOperating>& fs) const override;
};

// Whether Java works: exit code 0, output that names a version (any letter case), and, when
// JAVA_HOME is required, JAVA_HOME set.
bool javaVersionPasses(bool javaHomeRequired, const Verifier::JavaVersionOutput& version,
                       const std::optional<std::string>& javaHome);

} // namespace qrvn
