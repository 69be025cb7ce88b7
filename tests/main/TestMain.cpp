// The unit tests' program: composed as the application is, then runs its tests.

#include "composition/CompositionRoot.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qrvn::composeApplication();
    return RUN_ALL_TESTS();
}
