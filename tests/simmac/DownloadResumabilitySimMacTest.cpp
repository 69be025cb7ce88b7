// Whether a cask's download can be resumed, asked of the brew stand-in and of curl against the
// simulated internet, whose cask downloads announce "Accept-Ranges: bytes" unless its rules say
// otherwise ("ranges off": "none").

#include "RecordingProcessRunner.h"
#include "SimMac.h"
#include "SimulatedInternet.h"

#include "downloads/DownloadResumability.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Runs DownloadResumability on the simulated Mac and compares its three possible answers: true,
// false, or nullopt when nothing can be told. Brew is asked about the cask first and curl about
// its download after that, so the recording runner and the internet's request list show how far a
// question got.
constexpr const char* kZedDownload = "dl.cask-maker.test/zed/Zed-aarch64.dmg";

QRVN_SIMMAC_SCENARIO(DownloadResumabilityInMac, "homebrew-mac");

class DownloadResumabilityInMac : public ::testing::Test {
protected:
    test::SimulatedInternet internet;
    // Shared with the object under test, so a test can read the recorded command lines afterwards.
    std::shared_ptr<test::RecordingProcessRunner> process =
        std::make_shared<test::RecordingProcessRunner>();
    // Must stay below process: members are initialised in declaration order, and this one takes
    // that pointer.
    DownloadResumability resumability{process};
};

TEST_F(DownloadResumabilityInMac, TheFinalResponseOfARedirectChainDecides) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> rules; // (host and path, rule)
        std::optional<bool> expected;
    } cases[] = {
        {"bytes", {}, true},
        {"none", {{kZedDownload, "ranges off"}}, false},
        {"bytes in capitals", {{kZedDownload, "header Accept-Ranges: BYTES"}}, true},
        {"bytes on the redirect, none at its end",
         {{kZedDownload, "redirect https://dl.cask-maker.test/mirror/Zed.dmg"},
          {kZedDownload, "header Accept-Ranges: bytes"},
          {"dl.cask-maker.test/mirror/Zed.dmg", "ranges off"}},
         false},
        {"through an http redirect to bytes",
         {{kZedDownload, "redirect http://dl.cask-maker.test/mirror/Zed.dmg"}},
         true},
        {"a redirect to nowhere",
         {{kZedDownload, "redirect https://nowhere.invalid/Zed.dmg"}},
         std::nullopt},
    };
    // Served once for the whole table, because two cases redirect to this mirror path.
    internet.serve("dl.cask-maker.test", "/mirror/Zed.dmg", "the zed download\n");
    for (const auto& c : cases) {
        for (const auto& [target, rule] : c.rules)
            internet.control(target, rule);
        EXPECT_EQ(resumability.isResumable("zed"), c.expected) << c.name;
        // Rules would otherwise carry over, and "ranges off" from the second case would spoil the
        // third.
        internet.clearControls();
    }
}

TEST_F(DownloadResumabilityInMac, ACaskWithoutInformationNeverReachesCurl) {
    test::writeTextFile("/var/simmac/brew-controls", "no-cask-info zed\n");
    EXPECT_EQ(resumability.isResumable("zed"), std::nullopt);
    // The exact command line also proves that brew is asked just once.
    EXPECT_EQ(process->commandLinesOf("/opt/homebrew/bin/brew"),
              (std::vector<std::string>{"/opt/homebrew/bin/brew info --cask --json=v2 zed"}));
    EXPECT_TRUE(process->commandLinesOf("/usr/bin/curl").empty());
    EXPECT_TRUE(internet.requests().empty());
}

// Here brew has no such cask, whereas the test above withholds information on a known one.
TEST_F(DownloadResumabilityInMac, AnUnknownCaskGivesNoAnswer) {
    EXPECT_EQ(resumability.isResumable("no-such-cask"), std::nullopt);
    EXPECT_TRUE(process->commandLinesOf("/usr/bin/curl").empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
