// The composition root: the free-apps edition in force from the start, and the marks of
// services/ and the edition telemetry reports read from whatever edition is in force.

#include "composition/CompositionRoot.h"

#include "editions/claude/ClaudeRenderPolicy.h"
#include "model/ProductConfig.h"
#include "services/DefaultAddresses.h"
#include "services/ProductMarks.h"
#include "telemetry/TelemetryEdition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Exits 0 when the configuration in force is the free-apps edition, strategies and all.
[[noreturn]] void readFirstAndExit() {
    const ProductConfig current = ProductConfig::current();
    const ProductConfig apps = ProductConfig::apps();
    const bool same =
        current.appID == "qrvn-apps" && current.displayName == apps.displayName &&
        current.userDefaultsPrefix == apps.userDefaultsPrefix && current.urls == apps.urls &&
        current.copy == apps.copy && current.spineProvider == apps.spineProvider &&
        current.verifier == apps.verifier && current.prober == apps.prober &&
        current.spineCopy == apps.spineCopy && current.stageCatalog == apps.stageCatalog &&
        current.spinePolicy.privilegedActionReason == apps.spinePolicy.privilegedActionReason &&
        current.preDiagnosisQuestions == apps.preDiagnosisQuestions;
    std::exit(same ? 0 : 1);
}

// The statement runs in a freshly started copy of the test program, which its `main` leaves
// uncomposed: composing there is the program's start, as at the application's launch.
TEST(CompositionRootDeathTest, TheProgramStartsWithTheFreeAppsEditionInForce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            composeApplication();
            readFirstAndExit();
        },
        ::testing::ExitedWithCode(0), "");
}

class Composed : public ::testing::Test {
protected:
    // Composing again installs the edition afresh: the tests end composed as they began.
    void TearDown() override { composeApplication(); }
};

TEST_F(Composed, MarksAndTelemetryNameTheFreeAppsEdition) {
    setenv("TZ", "UTC", 1);
    tzset();
    composeApplication();
    const auto day =
        std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + std::chrono::hours(9);
    const ProductMarks marks = ProductMarks::installed();
    ASSERT_TRUE(marks.dialogTitle && marks.markerComment);
    EXPECT_EQ(marks.dialogTitle(), "Quorvane with Free Apps");
    EXPECT_EQ(marks.markerComment("Homebrew shellenv", day),
              "# 2026-12-16 Quorvane \u2014 Homebrew shellenv");

    const TelemetryEdition edition = TelemetryEdition::current();
    EXPECT_EQ(edition.appID, "qrvn-apps");
    EXPECT_EQ(edition.appSupportDirName, "Quorvane with Free Apps");
    EXPECT_EQ(edition.userDefaultsPrefix,
              DefaultAddresses::shared().makerReverseDomain + ".qrvn.apps");

    // The Claude Code edition's outcome buttons get their editor rows from the root.
    const ClaudeOutcomeEditorRows rows = ClaudeOutcomeEditorRows::current();
    EXPECT_TRUE(rows.codeEditors && rows.notesEditors);
}

TEST_F(Composed, MarksFollowTheEditionInForceAtEachUse) {
    composeApplication();
    const ProductMarks marks = ProductMarks::installed();
    ProductConfig::install(ProductConfig::claude());
    EXPECT_EQ(marks.dialogTitle(), "Quorvane for Claude Code");
    EXPECT_EQ(TelemetryEdition::current().appID, "qrvn-claude");
    ProductConfig::install(ProductConfig::bkwJava());
    EXPECT_EQ(marks.dialogTitle(), "Brisklow for Java");
    EXPECT_EQ(TelemetryEdition::current().appSupportDirName, "Brisklow");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
