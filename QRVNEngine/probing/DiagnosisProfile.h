#pragma once
// How an edition turns the Java picture into its verdict.

#include "probing/Diagnosis.h"
#include "probing/ProbeBundle.h"

namespace qrvn {

class DiagnosisProfile {
public:
    virtual ~DiagnosisProfile() = default;
    virtual Diagnosis diagnose(const ProbeBundle& bundle) const = 0;
};

} // namespace qrvn
