#pragma once
// Tests that run inside the simulated Mac (simmac/enter), in files named *SimMacTest.cpp.
// Each test suite runs in the Mac of the scenario that it names, new-mac when it names none:
//
//   QRVN_SIMMAC_SCENARIO(ProfilerOnIntelMac, "intel-mac");
//   TEST(ProfilerOnIntelMac, ReadsTheArchitecture) { ... }
//
// The test program's main enters the simulated Mac itself (see SimMacMain.cpp).

#include "probing/SystemProfile.h"

#include <filesystem>
#include <string>

namespace qrvn::test {

inline constexpr const char* kDefaultSimMacScenario = "new-mac";

bool registerSimMacScenario(const char* suite, const char* scenario);
// The scenario of a test suite as Google Test names it ("Prefix/Suite", "Suite/0" included).
std::string simMacScenarioOf(const std::string& suite);
// The scenario of the simulated Mac this process runs in; empty outside one.
std::string currentSimMacScenario();

std::string readTextFile(const std::filesystem::path& path);
void writeTextFile(const std::filesystem::path& path, const std::string& text);
// The user's home folder ($HOME).
std::filesystem::path homeFolder();
// The machine profile, taken by the live services.
SystemProfile liveSystemProfile();

} // namespace qrvn::test

#define QRVN_SIMMAC_SCENARIO(suite, scenario)                                                      \
    [[maybe_unused]] static const bool qrvnSimMacScenario_##suite =                                \
        ::qrvn::test::registerSimMacScenario(#suite, scenario)
