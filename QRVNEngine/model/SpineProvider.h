#pragma once
// An edition's stage plan and the remedies it offers per domain.

#include "model/SetupRemediation.h"
#include "model/SetupSession.h"
#include "model/SetupWorkflow.h"
#include "probing/SetupProbeBundle.h"
#include "probing/SystemProfile.h"

#include <optional>
#include <string>
#include <vector>

namespace qrvn {

class SpineProvider {
public:
    virtual ~SpineProvider() = default;

    // The edition's stages with their placements, or none. The workflow controller always
    // passes `leadingText` absent; every provider but the Homebrew edition's returns no plan
    // when it is present.
    virtual std::optional<SetupWorkflow> workflow(const std::optional<std::string>& leadingText,
                                                  const SystemProfile& profile,
                                                  const SetupProbeBundle& bundle,
                                                  const SetupSession& session) const = 0;

    // The remedies offered for a domain on this Mac for this run, in display order.
    virtual std::vector<SetupRemediation> remediations(const std::string& domainID,
                                                       const SystemProfile& profile,
                                                       const SetupProbeBundle& bundle,
                                                       const SetupSession& session) const = 0;
};

} // namespace qrvn
