// The unit tests' program: composed as the application is, then runs its tests.

#include "composition/CompositionRoot.h"
#include "fakes/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qrvn::test::givePrivateHomeToThisRun();
    // The shared telemetry service of the tests records nothing, and would post only to a
    // closed loopback port; tests catch events with test::TelemetryRecorder.
    setenv("QRVN_TELEMETRY_DISABLED", "1", 1);
    setenv("QRVN_TELEMETRY_HOST", "http://127.0.0.1:9", 1);
    // A death test's statement runs in a fresh copy of this program that reads the configuration
    // as it is before anything is installed.
    if (GTEST_FLAG_GET(internal_run_death_test).empty())
        qrvn::composeApplication();
    return RUN_ALL_TESTS();
}
