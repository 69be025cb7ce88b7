#pragma once
// Catches the usage events that the code under test sends, without a network: while it lives,
// the event builders (`TelemetryEvents`) send to a service of its own, whose fake poster
// accepts every event, whose pending file lies in a fresh temporary folder and whose retry
// waits run on a manual clock; the once-only flags and the attempt table start fresh. It
// records each event as the service queues it (after the home folder was masked), so events
// queued after `finishBeforeExit` (as "app_quit" is) count too.
//
//   test::TelemetryRecorder telemetry;
//   TelemetryEvents::appQuit("outcome", 12);
//   EXPECT_EQ(telemetry.events().at(0).name, "app_quit");

#include "fakes/FakeTelemetryPoster.h"
#include "fakes/ManualClock.h"
#include "fakes/RecordingKeyValueStore.h"
#include "telemetry/TelemetryEvents.h"
#include "telemetry/TelemetryService.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qrvn::test {

class TelemetryRecorder {
public:
    struct Recorded {
        std::string name;
        JSONProperties data;
    };

    // `configure` may change the service's configuration before it starts.
    explicit TelemetryRecorder(
        const std::function<void(TelemetryService::Configuration&)>& configure = {});
    ~TelemetryRecorder();

    // The events queued so far, in order, once everything tracked was handled.
    std::vector<Recorded> events();
    // The data of the only posted event of that name; fails the test when there is not exactly
    // one.
    JSONProperties only(const std::string& name);
    // The lines the service logged.
    std::vector<std::string> logLines() const;

    TelemetryService& service() { return *service_; }
    FakeTelemetryPoster& poster() { return *poster_; }
    const std::filesystem::path& pendingFile() const { return pendingFile_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path pendingFile_;
    std::shared_ptr<FakeTelemetryPoster> poster_ = std::make_shared<FakeTelemetryPoster>();
    std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::mutex> logMutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Recorded>> queued_ = std::make_shared<std::vector<Recorded>>();
    std::unique_ptr<TelemetryService> service_;
    std::unique_ptr<TelemetryEvents::ScopedTarget> scope_;
};

// The events of the request bodies posted (each an array of one payload): name and data.
std::vector<TelemetryRecorder::Recorded>
recordedEvents(const std::vector<FakeTelemetryPoster::Post>& posts);

} // namespace qrvn::test
