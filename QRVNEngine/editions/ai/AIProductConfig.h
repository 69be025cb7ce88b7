#pragma once
// The AI edition's configuration (ProductConfig::ai) and the test whether it is in force.

#include "model/ProductConfig.h"

namespace qrvn {

// Whether the configuration in force is the AI edition's (by `appID`).
bool isAIEditionInForce();

} // namespace qrvn
