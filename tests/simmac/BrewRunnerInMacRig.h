#pragma once
// A fixture base for running the Homebrew runner against the brew stand-in of a simulated Mac:
// the live services, a recording process runner and a manual clock the test advances.

#include "RecordingProcessRunner.h"

#include "fakes/EditionInForce.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"
#include "homebrew/BrewRunner.h"
#include "model/ProductConfig.h"
#include "services/AppServices.h"
#include "services/LiveFileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qrvn::test {

class BrewRunnerInMacRig : public ::testing::Test {
protected:
    using Event = BrewRunner::Event;
    static constexpr const char* kBrew = "/opt/homebrew/bin/brew";

    const test::EditionInForce edition_{test::appsEditionNamed("Quorvane")};

    BrewRunner runner() const {
        const auto& live = AppServices::live();
        BrewRunner r;
        r.brewPath = kBrew;
        r.process = process;
        r.http = live.http;
        r.fs = live.fs;
        r.executor = PrivilegedExecutor{std::make_shared<LiveFileSystem>()};
        r.clock = clock;
        r.isAdministrator = true;
        return r;
    }

    // Reads the stream to its end on a thread of its own while `drive` moves the clock here;
    // `ended` turns true once the reading is over.
    std::vector<Event> readWhile(BrewRunner::Stream stream,
                                 const std::function<void(const std::atomic<bool>& ended)>& drive) {
        std::vector<Event> events;
        std::atomic<bool> ended{false};
        std::thread reader([&] {
            events = readAll(stream, std::chrono::seconds(60));
            ended = true;
        });
        drive(ended);
        reader.join();
        return events;
    }
    std::vector<Event> readWhile(BrewRunner::Stream stream, const std::function<void()>& drive) {
        return readWhile(std::move(stream), [&](const std::atomic<bool>&) { drive(); });
    }

    // The arguments of each brew run, in order.
    std::vector<std::string> brewCommands() const {
        auto lines = process->commandLinesOf(kBrew);
        for (auto& line : lines)
            line.erase(0, std::string(kBrew).size() + 1);
        return lines;
    }

    // Whether `note` is among the output lines, just after a blank line.
    static bool hasNote(const std::vector<Event>& events, const std::string& note) {
        const auto lines = outputLines(events);
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (lines[i] == note && lines[i - 1].empty())
                return true;
        return false;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingProcessRunner> process = std::make_shared<RecordingProcessRunner>();
};

} // namespace qrvn::test
