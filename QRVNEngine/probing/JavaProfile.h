#pragma once
// The Java editions' diagnosis: no JDK, an unreadable JDK folder, only legacy JDKs, a modern JDK
// without JAVA_HOME pointing at it, or JAVA_HOME naming a modern JDK.

#include "probing/DiagnosisProfile.h"

namespace qrvn {

class JavaProfile final : public DiagnosisProfile {
public:
    Diagnosis diagnose(const ProbeBundle& bundle) const override;
};

} // namespace qrvn
