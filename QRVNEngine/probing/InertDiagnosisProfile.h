#pragma once
// The profile of editions that do not diagnose Java: always `noErrorsFound`.

#include "probing/DiagnosisProfile.h"

namespace qrvn {

class InertDiagnosisProfile final : public DiagnosisProfile {
public:
    Diagnosis diagnose(const ProbeBundle&) const override { return Diagnosis::noErrorsFound(); }
};

} // namespace qrvn
