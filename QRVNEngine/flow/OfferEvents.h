#pragma once
// The usage events of an offer stage, built from the edition's offer record.

#include "model/SpineRenderPolicy.h"
#include "telemetry/TelemetryEvents.h"

#include <cstdint>
#include <string>

namespace qrvn::OfferEvents {

// "offer_shown": the offer's id, surface and eligibility reason, null next step and goal, and
// the display count (at least 1).
TelemetryEvents::Built offerShown(const SpineRenderPolicy::SpineOffer& offer,
                                  std::int64_t displayCount);
// "offer_action": the offer's id and surface, the action ("selected", "dismissed"), and null
// result and next step.
TelemetryEvents::Built offerAction(const SpineRenderPolicy::SpineOffer& offer,
                                   const std::string& action);

} // namespace qrvn::OfferEvents
