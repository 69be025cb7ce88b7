#include "progress/ProgressFloor.h"

#include <gtest/gtest.h>

#include <string>

namespace qrvn {
namespace {

// The floor links into the test program through qrvn_engine.
TEST(ProgressFloorTest, LinksIntoTheEngine) { EXPECT_EQ(std::string(progress::floorName()), "progress"); }

} // namespace
} // namespace qrvn
