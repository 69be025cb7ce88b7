#pragma once
// The download progress throttle lives with the Homebrew runner, whose Java package fallback
// uses it below this floor.

#include "homebrew/ProgressThrottle.h"
