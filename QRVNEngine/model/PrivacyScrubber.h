#pragma once
// The privacy scrubber lives in services/ (telemetry masks home folders with it); this header
// keeps the model's include of it working.

#include "services/PrivacyScrubber.h"
