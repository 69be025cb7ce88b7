#pragma once
// A Homebrew runner over a scripted `brew`, an in-memory file system and a manual clock, with
// `brew` at /opt/homebrew/bin/brew.

#include "homebrew/BrewRunner.h"

#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"
#include "homebrew/ScriptedBrew.h"

#include <memory>
#include <string>

namespace qrvn::test {

struct BrewRunnerRig {
    static constexpr const char* brew = "/opt/homebrew/bin/brew";

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedBrew> programs = std::make_shared<ScriptedBrew>(clock);
    std::shared_ptr<InMemoryFileSystem> files = std::make_shared<InMemoryFileSystem>();

    BrewRunner runner() const {
        BrewRunner runner;
        runner.brewPath = brew;
        runner.process = programs;
        runner.fs = files;
        runner.clock = clock;
        return runner;
    }
    // "/opt/homebrew/bin/brew <arguments>".
    static std::string command(const std::string& arguments) {
        return std::string(brew) + " " + arguments;
    }
};

} // namespace qrvn::test
