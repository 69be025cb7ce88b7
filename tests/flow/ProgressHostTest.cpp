// What the progress host reads when it builds a panel's runner (Homebrew's path, the
// administrator flag, the editor hand-off record) and where a finished panel's result goes.

#include "flow/ProgressHost.h"
#include "flow/StartRun.h"
#include "model/ProductConfig.h"
#include "telemetry/TelemetryService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::StartRun;

std::string lower(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The order of the two paths decides when both files can be executed, and a file without execute
// permission is passed over as if it were absent. With modes 0644 and 0755 the second path is
// therefore chosen, and with 0644 and 0644 there is none.
TEST(ProgressHost, HomebrewIsTheFirstExecutableOfTheTwoPaths) {
    const struct {
        const char* name;
        unsigned optMode; // 0: absent
        unsigned localMode;
        std::optional<std::string> expected;
    } cases[] = {
        {"both", 0755, 0755, "/opt/homebrew/bin/brew"},
        {"Apple silicon only", 0755, 0, "/opt/homebrew/bin/brew"},
        {"Intel only", 0, 0755, "/usr/local/bin/brew"},
        {"not executable at the first path", 0644, 0755, "/usr/local/bin/brew"},
        {"neither executable", 0644, 0644, std::nullopt},
        {"neither", 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartRun run;
        // Mode 0 means that no file is added at all, which is a different case from a file that
        // exists with mode 0644.
        if (c.optMode)
            run.machine.fs->addFile("/opt/homebrew/bin/brew", "", c.optMode);
        if (c.localMode)
            run.machine.fs->addFile("/usr/local/bin/brew", "", c.localMode);
        const auto runner = ProgressHost::makeRunner(*run.model, run.machine.services());
        // A mismatch ends the test here, because the next check dereferences brewPath whenever a
        // path is expected.
        ASSERT_EQ(runner.brewPath.has_value(), c.expected.has_value());
        if (c.expected)
            EXPECT_EQ(runner.brewPath->string(), *c.expected);
        // The static lookup and the runner built from the same file system must agree, also when
        // both find nothing.
        EXPECT_EQ(ProgressHost::brewPath(*run.machine.fs), runner.brewPath);
    }
}

// A missing profile gives the administrator value true, so only a profile that says otherwise
// makes the runner treat the account as a standard one.
TEST(ProgressHost, RunnerTakesTheServicesWaitsAndAdministratorFlag) {
    const struct {
        const char* name;
        std::optional<bool> admin; // none: no profile
        bool expected;
    } cases[] = {
        {"no profile counts as administrator", std::nullopt, true},
        {"administrator", true, true},
        {"standard account", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartRun run;
        // With no value the model's profile is left unset, which is not the same as a profile
        // whose flag is false.
        if (c.admin) {
            SystemProfile profile;
            profile.isAdministrator = *c.admin;
            run.model->profile.set(profile);
        }
        const auto services = run.machine.services();
        const auto runner = ProgressHost::makeRunner(*run.model, services);
        EXPECT_EQ(ProgressHost::isAdministrator(*run.model), c.expected);
        EXPECT_EQ(runner.isAdministrator, c.expected);
        // The runner holds the very objects that the services carry, so what it runs and writes
        // can be observed through the fakes.
        EXPECT_EQ(runner.process, services.processRunner);
        EXPECT_EQ(runner.fs, services.fs);
        EXPECT_DOUBLE_EQ(runner.licenseCheckTimeout, 10.0);
        EXPECT_DOUBLE_EQ(runner.shellRecordRereadInterval, 1.0);
        EXPECT_TRUE(runner.licenseEvidence);
        EXPECT_TRUE(runner.defaultApps);
        // The download folder is the one member in this group that makeRunner leaves unset.
        EXPECT_FALSE(runner.downloadWorkFolder);
        EXPECT_TRUE(runner.pellumOfferEnabled);
        EXPECT_TRUE(runner.pellumHandoff);
    }
}

// The skipped flag is looked at before the stored bucket: "some" with the flag set is recorded as
// "skipped". Without the flag, a missing answer and an empty one both become "not-asked", so the
// record does not carry an empty string for either question.
TEST(ProgressHost, HandoffRecordDescribesTheSessionAndRun) {
    const struct {
        const char* name;
        std::optional<std::string> experience;
        bool experienceSkipped;
        std::optional<std::string> workplace;
        const char* expectedExperience;
        const char* expectedWorkplace;
    } cases[] = {
        {"answered", "some", false, "office", "some", "office"},
        {"skipped wins over a stored bucket", "some", true, "office", "skipped", "office"},
        {"never asked", std::nullopt, false, std::nullopt, "not-asked", "not-asked"},
        {"empty answers", "", false, "", "not-asked", "not-asked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartRun run;
        run.model->currentSession.experienceBucket = c.experience;
        run.model->currentSession.experienceSkipped = c.experienceSkipped;
        run.model->currentSession.workplaceBucket = c.workplace;
        const auto record = ProgressHost::handoff(*run.model);
        EXPECT_EQ(record.format, 1);
        EXPECT_EQ(record.experience, c.expectedExperience);
        EXPECT_EQ(record.workplace, c.expectedWorkplace);
        EXPECT_EQ(record.installSource, ProductConfig::current().appID);
        EXPECT_EQ(record.setupAppVersion, telemetryAppVersion());
        const auto& telemetry = TelemetryService::shared();
        // The record holds both ids in lower case, whatever case the telemetry service keeps them
        // in, so the expected values are lowered before comparing.
        EXPECT_EQ(record.runID, lower(telemetry.runID()));
        EXPECT_EQ(record.sessionID, lower(telemetry.sessionID()));
        EXPECT_EQ(record.runContext, telemetry.configuration().runContext);
    }
}

// The route depends on the whole list, not on whether the switch occurs in it. One switch alone
// goes to loginShell; a second entry, even the same switch again, sends the result to install, and
// so does an empty list.
TEST(ProgressHost, OnlyTheLoneShellSwitchReportsToTheLoginShellNotice) {
    using Route = ProgressHost::FinishRoute;
    const auto zsh = SetupRemediation::switchLoginShellToZsh();
    const auto gh = SetupRemediation::githubAuth();
    const struct {
        const char* name;
        std::vector<SetupRemediation> remedies;
        Route expected;
    } cases[] = {
        {"the switch alone", {zsh}, Route::loginShell},
        {"the switch with another remedy", {zsh, gh}, Route::install},
        {"the switch twice", {zsh, zsh}, Route::install},
        {"another remedy", {gh}, Route::install},
        {"nothing", {}, Route::install},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetupFlowModel::PendingInstall install;
        install.id = "x";
        install.remediations = c.remedies;
        EXPECT_EQ(ProgressHost::finishRoute(install), c.expected);
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
