#pragma once
// The AI edition's configuration (ProductConfig::ai, built once on first use) and the test
// whether it is in force. Every build holds the configuration, so that the probes, the workflow
// and the remedies can recognise the AI edition by its `appID`.

#include "model/ProductConfig.h"

namespace qrvn {

// Whether the configuration in force is the AI edition's (by `appID`).
bool isAIEditionInForce();

} // namespace qrvn
