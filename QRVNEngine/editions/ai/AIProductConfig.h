#pragma once
// The AI edition's configuration (ProductConfig::ai, built once on first use). Whether it is in
// force is decided by its `appID` alone (isAIEditionInForce, model/ProductConfig.h).

#include "model/ProductConfig.h"
