#pragma once
// A remediation runner whose Homebrew is a scripted `brew` at /opt/homebrew/bin/brew, over an
// in-memory file system and a manual clock, with the index refresh claim in the test's hands.

#include "runner/SetupRemediationRunner.h"

#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"
#include "homebrew/ScriptedBrew.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace qrvn::test {

struct HomebrewRemedyRig {
    static constexpr const char* brew = "/opt/homebrew/bin/brew";

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedBrew> programs = std::make_shared<ScriptedBrew>(clock);
    std::shared_ptr<InMemoryFileSystem> files = std::make_shared<InMemoryFileSystem>("/Users/alex");
    // How many times the runner asked to claim the index refresh, and what it answers.
    std::shared_ptr<std::atomic<int>> claims = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> refreshClaimable = std::make_shared<std::atomic<bool>>(false);

    SetupRemediationRunner runner() const {
        SetupRemediationRunner runner;
        runner.brewPath = brew;
        runner.process = programs;
        runner.fs = files;
        runner.clock = clock;
        runner.claimBrewIndexRefresh = [claims = claims, claimable = refreshClaimable] {
            ++*claims;
            return claimable->exchange(false); // at most once, as the process-wide claim
        };
        return runner;
    }
    // "/opt/homebrew/bin/brew <arguments>".
    static std::string command(const std::string& arguments) {
        return std::string(brew) + " " + arguments;
    }
    std::vector<std::string> commandLines() const {
        std::vector<std::string> lines;
        for (const auto& call : programs->calls())
            lines.push_back(call.commandLine);
        return lines;
    }
};

} // namespace qrvn::test
