/*
 * Builds the two offer events as name and property lists, without sending them. Fields with
 * nothing to report are written as explicit nulls, so each event keeps the same keys whatever the
 * offer.
 */
#include "flow/OfferEvents.h"

#include <algorithm>

namespace qrvn::OfferEvents {

TelemetryEvents::Built offerShown(const SpineRenderPolicy::SpineOffer& offer,
                                  std::int64_t displayCount) {
    // The display count is raised to 1 when it is lower: 0 is reported as 1, while 3 stays 3.
    return {"offer_shown",
            {
                {"offer_id", JSONValue::string(offer.offerID)},
                {"offer_surface", JSONValue::string(offer.offerSurface)},
                {"eligibility_reason", JSONValue::string(offer.eligibilityReason)},
                {"next_step", JSONValue::null()},
                {"goal", JSONValue::null()},
                {"display_in_run", JSONValue::integer(std::max<std::int64_t>(displayCount, 1))},
            }};
}

TelemetryEvents::Built offerAction(const SpineRenderPolicy::SpineOffer& offer,
                                   const std::string& action) {
    // The action text goes out as given, without a check against known words.
    return {"offer_action",
            {
                {"offer_id", JSONValue::string(offer.offerID)},
                {"offer_surface", JSONValue::string(offer.offerSurface)},
                {"action", JSONValue::string(action)},
                {"result", JSONValue::null()},
                {"next_step", JSONValue::null()},
            }};
}

} // namespace qrvn::OfferEvents
