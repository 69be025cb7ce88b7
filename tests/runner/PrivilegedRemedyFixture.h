#pragma once
// What the tests of the remedies run as root share: a runner over a scripted process runner and
// the live file system in a temporary home (the password session's folder is real, so its
// clean-up shows), and the session folder a sudo call was given.

#include "fakes/FakeProcessRunner.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"
#include "fakes/TemporaryHome.h"
#include "runner/SetupRemediationRunner.h"
#include "services/LiveFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qrvn::test {

class PrivilegedRemedyFixture : public ::testing::Test {
protected:
    using Runner = SetupRemediationRunner;
    using Event = Runner::Event;
    using Line = ProcessStreamEvent;

    PrivilegedRemedyFixture() {
        runner.process = process;
        runner.fs = std::make_shared<LiveFileSystem>();
        runner.clock = clock;
        runner.licenseEvidence = std::make_shared<XcodeLicense::EvidenceRecord>();
    }

    // The calls of the fake whose command line starts with `prefix`.
    std::vector<FakeProcessRunner::Call> callsOf(const std::string& prefix) const {
        std::vector<FakeProcessRunner::Call> found;
        for (auto& call : process->calls())
            if (call.commandLine().rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }
    // The password session's folder that sudo was given; empty when sudo never ran.
    std::filesystem::path sessionFolder() const {
        const auto sudo = callsOf("/usr/bin/sudo");
        if (sudo.empty() || !sudo.back().environment ||
            !sudo.back().environment->count("SUDO_ASKPASS"))
            return {};
        return std::filesystem::path(sudo.back().environment->at("SUDO_ASKPASS")).parent_path();
    }
    // Sudo ran with a password session, and the session is gone.
    void expectSessionCleanedUp() const {
        const auto folder = sessionFolder();
        EXPECT_EQ(folder.filename().string().rfind("bkw-priv-", 0), 0u) << folder;
        EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    }

    TemporaryHome home;
    std::shared_ptr<FakeProcessRunner> process = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Runner runner;
};

} // namespace qrvn::test
