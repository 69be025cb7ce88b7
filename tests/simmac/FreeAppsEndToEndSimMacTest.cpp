// Whole free-apps runs with the live services inside simulated Macs: the edition installed as
// the configuration in force, the questions answered, the catalogue stages shown, the ticked
// apps installed through the progress panel's driver (a direct download on a Mac without
// Homebrew, a cask where Homebrew works), the chosen apps verified on the disk, the outcome
// built, and the usage events received in order by a loopback collector.

#include "LiveEditionRun.h"
#include "SimMac.h"
#include "SimulatedInternet.h"

#include "fakes/TelemetryCollector.h"
#include "flow/SetupFlowModel.h"
#include "services/AppServices.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Step = SetupFlowModel::Step;
using Kind = test::ProgressViewDriver::Ending::Kind;
namespace fs = std::filesystem;

// The loopback collector, made before the run that points telemetry at it.
struct CollectorFirst {
    test::TelemetryCollector collector;
};

// A free-apps run in this Mac; telemetry goes to the loopback collector.
class FreeAppsRun : public CollectorFirst, public test::LiveEditionRun {
public:
    FreeAppsRun()
        : test::LiveEditionRun(ProductConfig::apps(),
                               [this](auto& configuration) { collector.pointAt(configuration); }) {}

    // The user answers the price question with `price`, skips the others and passes the screens
    // before the stages; the run waits on its first stage, shown.
    bool startToFirstStage(const std::string& price) {
        return LiveEditionRun::startToFirstStage([&](const std::string& key) {
            return key == "price" ? std::optional(price) : std::nullopt;
        });
    }

    // The user ticks `ticked` on the stage shown and installs them; the panel runs and the run
    // moves past the stage.
    std::optional<test::ProgressViewDriver::Finished>
    installTicked(const std::vector<std::string>& ticked) {
        const auto stage = stageShown();
        if (!stage || !panel->installSelectedRows(*stage, ticked)) {
            ADD_FAILURE() << "nothing to install on " << model->screenID(step());
            return std::nullopt;
        }
        auto finished = panel->finishPendingInstall();
        if (!runUntil([&] { return stageShown() != stage; }))
            ADD_FAILURE() << "the run stayed on " << *stage;
        showStage();
        return finished;
    }

    // The user skips stages until `domainID` is shown.
    bool skipTo(const std::string& domainID) {
        while (stageShown() && stageShown() != domainID)
            if (!skipShownStage())
                return false;
        return stageShown() == domainID;
    }

    // The user skips every primary stage left, then the run verifies and offers the chosen-apps
    // summary, whose Continue leads to the keep-going gate, where the user finishes: the outcome
    // screen builds its lines.
    bool skipToOutcome() {
        while (step() != Step::verifying()) {
            if (!skipShownStage())
                return false;
        }
        model->startVerification(services);
        if (!runUntil([&] { return step() == Step::stage("apps-installed"); })) {
            ADD_FAILURE() << "no chosen-apps summary; on " << model->screenID(step());
            return false;
        }
        showStage();
        model->advanceAfterStage("apps-installed");
        if (step() != Step::keepGoingGate()) {
            ADD_FAILURE() << "no keep-going gate; on " << model->screenID(step());
            return false;
        }
        model->keepGoingShown();
        model->finishHere();
        if (step() != Step::outcome())
            return false;
        model->refreshOutcomeAudit(services);
        return true;
    }

    // The user's answer on the outcome screen, and the satisfaction card closed.
    void answerOutcome(const std::string& selfReport) {
        model->reportOutcome(selfReport);
        model->dismissSatisfaction();
    }

    // Every event the run sent, once the service has posted all of them.
    std::vector<test::TelemetryCollector::Event> collectedEvents() {
        EXPECT_TRUE(telemetry().service().waitUntilIdle());
        return collector.events();
    }

private:
    // The stage's Skip: the empty selection reported, the stage skipped, the next one shown.
    bool skipShownStage() {
        const auto stage = stageShown();
        if (!stage) {
            ADD_FAILURE() << "expected a stage, not " << model->screenID(step());
            return false;
        }
        model->applyCategoryChoice(*stage, TelemetryEvents::CategoryChoiceAction::skip, {},
                                   services.fs);
        model->skipStage(*stage);
        if (!runUntil([&] { return stageShown() != stage; })) {
            ADD_FAILURE() << "the run stayed on " << *stage;
            return false;
        }
        showStage();
        return true;
    }
};

std::vector<std::string> remediationIDs(const test::ProgressViewDriver::Finished& finished) {
    std::vector<std::string> ids;
    for (const auto& remedy : finished.install.remediations)
        ids.push_back(remedy.id());
    return ids;
}

std::vector<Kind> endingKinds(const test::ProgressViewDriver::Finished& finished) {
    std::vector<Kind> kinds;
    for (const auto& ending : finished.endings)
        kinds.push_back(ending.kind);
    return kinds;
}

std::string describe(const test::ProgressViewDriver::Finished& finished) {
    std::string text;
    for (const auto& ending : finished.endings)
        text += ending.remediationID + ": " + joined(ending.lines, " | ") + "\n";
    return text;
}

std::vector<std::string> installedNames(const SpineRenderPolicy::OutcomeLine& line) {
    std::vector<std::string> names;
    for (const auto& item : line.installed)
        names.push_back(item.name);
    return names;
}

// The run's install and outcome events as the collector received them, in order: the category
// installs ("category_choice <category>"), each remedy's start and ending ("<event> <remedy>"),
// the verification and the user's answer.
std::vector<std::string> runEvents(const std::vector<test::TelemetryCollector::Event>& events) {
    const auto textOf = [](const JSONProperties& data, const std::string& key) {
        const auto found = data.find(key);
        const auto* text = found == data.end() ? nullptr : found->second.as<JSONValue::String>();
        return text ? text->value : std::string("?");
    };
    std::vector<std::string> kept;
    for (const auto& event : events) {
        if (event.name == "category_choice" && textOf(event.data, "action") == "install")
            kept.push_back(event.name + " " + textOf(event.data, "category"));
        else if (event.name == "remediation_applied" || event.name == "remediation_completed" ||
                 event.name == "remediation_failed")
            kept.push_back(event.name + " " + textOf(event.data, "remediation_id"));
        else if (event.name == "verify_passed" || event.name == "verify_failed" ||
                 event.name == "outcome_reported")
            kept.push_back(event.name);
    }
    return kept;
}

QRVN_SIMMAC_SCENARIO(FreeAppsOnNewMac, "new-mac");

TEST(FreeAppsOnNewMac, TickedBrowsersDownloadFromTheirMakersAndVerify) {
    test::SimulatedInternet internet;
    FreeAppsRun run;
    ASSERT_TRUE(run.startToFirstStage("free-tier-or-trial"));
    ASSERT_EQ(run.step(), Step::stage("browsers"));

    const auto finished = run.installTicked({"download:firefox", "download:brave"});
    ASSERT_TRUE(finished);
    EXPECT_EQ(remediationIDs(*finished),
              (std::vector<std::string>{"download:brave", "download:firefox"}))
        << "the list's row order";
    EXPECT_EQ(endingKinds(*finished), (std::vector<Kind>{Kind::succeeded, Kind::succeeded}))
        << describe(*finished);
    EXPECT_TRUE(fs::is_directory("/Applications/Firefox.app"));
    EXPECT_TRUE(fs::is_directory("/Applications/Brave Browser.app"));

    ASSERT_TRUE(run.skipToOutcome());
    const auto result = run.model->verifyResult.get();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->passed);
    EXPECT_EQ(result->engineOutcome, "likely_resolved");
    EXPECT_EQ(result->rawOutput, "Brave installed\nFirefox installed");
    EXPECT_EQ(run.panel->outcomeHeadline(), "Your free apps are ready");
    const auto& lines = run.model->outcomeLines.get();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(installedNames(lines.front()), (std::vector<std::string>{"Brave", "Firefox"}));
    EXPECT_EQ(lines.front().notInstalledText, std::nullopt);

    run.answerOutcome("resolved");
    EXPECT_EQ(runEvents(run.collectedEvents()),
              (std::vector<std::string>{
                  "category_choice browsers", "remediation_applied download:brave",
                  "remediation_completed download:brave", "remediation_applied download:firefox",
                  "remediation_completed download:firefox", "verify_passed", "outcome_reported"}));
    const auto reported = run.collector.first("outcome_reported");
    EXPECT_EQ(reported.at("engine_outcome"), JSONValue::string("likely_resolved"));
    EXPECT_EQ(reported.at("self_report"), JSONValue::string("resolved"));
}

TEST(FreeAppsOnNewMac, TamperedAppIsNotPlacedAndTheOutcomeSaysSo) {
    test::SimulatedInternet internet;
    FreeAppsRun run;
    ASSERT_TRUE(run.startToFirstStage("free-tier-or-trial"));
    ASSERT_TRUE(run.skipTo("media"));

    const auto finished = run.installTicked({"download:vlc"});
    ASSERT_TRUE(finished);
    EXPECT_EQ(endingKinds(*finished), (std::vector<Kind>{Kind::failed})) << describe(*finished);
    EXPECT_EQ(finished->outcome, SetupActionProgressView::Outcome::failure);
    EXPECT_EQ(finished->endings.front().reason, "team_mismatch") << describe(*finished);
    EXPECT_FALSE(fs::exists("/Applications/VLC.app"));
    EXPECT_FALSE(fs::exists(test::homeFolder() / "Applications/VLC.app"));

    ASSERT_TRUE(run.skipToOutcome());
    const auto result = run.model->verifyResult.get();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->passed);
    EXPECT_EQ(result->engineOutcome, "blocked");
    EXPECT_EQ(run.panel->outcomeHeadline(), "Not every app was installed");
    const auto& lines = run.model->outcomeLines.get();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().notInstalledText, "VLC was not installed");

    run.answerOutcome("not_resolved");
    EXPECT_EQ(runEvents(run.collectedEvents()),
              (std::vector<std::string>{"category_choice media", "remediation_applied download:vlc",
                                        "remediation_failed download:vlc", "verify_failed",
                                        "outcome_reported"}));
    const auto failed = run.collector.first("remediation_failed");
    EXPECT_EQ(failed.at("remediation_id"), JSONValue::string("download:vlc"));
    EXPECT_EQ(failed.at("reason"), JSONValue::string("team_mismatch"));
    EXPECT_EQ(run.collector.first("verify_failed").at("engine_outcome"),
              JSONValue::string("blocked"));
    EXPECT_EQ(run.collector.first("outcome_reported").at("engine_outcome"),
              JSONValue::string("blocked"));
}

QRVN_SIMMAC_SCENARIO(FreeAppsOnDeveloperMac, "developer-mac");

TEST(FreeAppsOnDeveloperMac, TickedBrowserInstallsThroughHomebrew) {
    test::SimulatedInternet internet;
    FreeAppsRun run;
    ASSERT_TRUE(run.startToFirstStage("free-tier-or-trial"));
    ASSERT_EQ(run.step(), Step::stage("browsers"));

    const auto finished = run.installTicked({"brew:firefox"});
    ASSERT_TRUE(finished);
    EXPECT_EQ(remediationIDs(*finished), (std::vector<std::string>{"brew:firefox"}));
    EXPECT_EQ(endingKinds(*finished), (std::vector<Kind>{Kind::succeeded})) << describe(*finished);
    EXPECT_TRUE(fs::is_directory("/Applications/Firefox.app"));
    const auto& lines = finished->endings.front().lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "==> Installing Cask firefox"), lines.end())
        << describe(*finished);
    EXPECT_TRUE(fs::is_directory("/opt/homebrew/Caskroom/firefox")) << "Homebrew keeps the cask";

    ASSERT_TRUE(run.skipToOutcome());
    const auto result = run.model->verifyResult.get();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->passed);
    EXPECT_EQ(result->engineOutcome, "likely_resolved");
    EXPECT_EQ(result->rawOutput, "Firefox installed");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
