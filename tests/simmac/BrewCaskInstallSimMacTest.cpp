// The Homebrew runner's cask install against the brew stand-in of a simulated Mac: its
// recoveries, the password session's sudo (the dialog, or none that can ask) and the Java
// package fallback. The runner's pauses run on a manual clock, advanced by the test.

#include "BrewRunnerInMacRig.h"
#include "SimMac.h"
#include "SimulatedInternet.h"

#include "downloads/AdoptiumAPI.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"
#include "homebrew/BrewRunner.h"
#include "model/ProductConfig.h"
#include "services/AppServices.h"
#include "services/LiveFileSystem.h"
#include "services/LiveProcessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Event = BrewRunner::Event;
using Policy = BrewRunner::CaskRecoveryPolicy;

constexpr const char* kPrompt = "Quorvane needs your password to install this app.";

using test::outputLines;

// The password sessions' work folders still in the temporary folder.
std::vector<std::string> sessionFolders() {
    // With an error code passed, a temporary folder that cannot be opened gives an empty list
    // instead of an exception.
    std::vector<std::string> folders;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), error))
        if (entry.path().filename().string().starts_with("bkw-priv"))
            folders.push_back(entry.path().string());
    return folders;
}

// Whether every password session was cleaned up; the install does so right after its stream
// ends, so this waits a little (at most 5 s).
bool noSessionFolderLeft() {
    // This is real time, not the runner's manual clock: the cleanup happens on its own after the
    // stream ends, and nobody advances a clock for it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!sessionFolders().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // Looks once more instead of trusting how the loop ended, so a folder removed during the last
    // 20 ms sleep still counts as cleaned up.
    return sessionFolders().empty();
}

class BrewRunnerInMac : public test::BrewRunnerInMacRig {
protected:
    // The clock stands still for the whole read, so this suits only installs that finish without
    // sleeping. A recovery that paused would never be woken, and the stream would not reach its
    // normal end.
    std::vector<Event> readWithoutPauses(BrewRunner::Stream stream) {
        return readWhile(std::move(stream), [] {});
    }
};

QRVN_SIMMAC_SCENARIO(BrewRunnerInMac, "homebrew-mac");

TEST_F(BrewRunnerInMac, ALeftoverAppIsForcedAsideOnce) {
    // The leftover holds no Info.plist, so finding one at the end shows that the forced install
    // put a real app there.
    fs::create_directories("/Applications/Zed.app/Contents");
    // An empty policy is enough here: the forced retry belongs to the runner and is not something
    // a caller asks for.
    const auto events = readWithoutPauses(runner().installCask("zed", kPrompt, Policy::none()));

    EXPECT_EQ(brewCommands(),
              (std::vector<std::string>{"install --cask zed", "install --cask --force zed"}));
    EXPECT_TRUE(hasNote(events, "A leftover file is blocking the install. Trying again with brew "
                                "install --cask --force zed…"));
    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_TRUE(fs::exists("/Applications/Zed.app/Contents/Info.plist"));
    EXPECT_TRUE(noSessionFolderLeft());
}

TEST_F(BrewRunnerInMac, AStaleCaskroomIsReinstalledWhenThePolicyAsks) {
    fs::create_directories("/opt/homebrew/Caskroom/zed/0.167.1"); // the app itself is gone
    Policy policy;
    // The function decides whether the install is stale, and the text becomes the middle of the
    // note: "already installed, but Zed.app is missing. Reinstalling…". Once the reinstall has
    // placed the app, the function would return false.
    policy.staleCaskroom = Policy::StaleCaskroomRecovery{
        [] { return !fs::exists("/Applications/Zed.app"); }, "Zed.app is missing"};
    const auto events = readWithoutPauses(runner().installCask("zed", kPrompt, policy));

    EXPECT_TRUE(hasNote(events, "Homebrew says zed is already installed, but Zed.app is missing. "
                                "Reinstalling it with brew reinstall --cask zed…"));
    EXPECT_EQ(brewCommands(),
              (std::vector<std::string>{"install --cask zed", "reinstall --cask zed"}));
    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_TRUE(fs::exists("/Applications/Zed.app"));
}

TEST_F(BrewRunnerInMac, AnUnclassifiedFailureIsRetriedOnceAfterItsPause) {
    const struct {
        const char* failure;
        double pause;
    } cases[] = {{"unclassified", 2.0}, {"portable-ruby", 15.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        // The fixture lives through both cases, so each one needs its own recorder and an
        // uninstalled Warp. Otherwise the second case would also count the first one's two
        // commands and find the app in place. The swap must precede runner(), which copies the
        // pointer.
        process = std::make_shared<test::RecordingProcessRunner>();
        fs::remove_all("/opt/homebrew/Caskroom/warp");
        fs::remove_all("/Applications/Warp.app");
        // For the first case this writes "fail warp unclassified". It isn't cleared before the
        // retry, which is still expected to succeed, so one such line spoils a single run.
        test::writeTextFile("/var/simmac/brew-controls",
                            std::string("fail warp ") + c.failure + "\n");

        const auto events = readWhile(runner().installCask("warp", kPrompt, Policy::none()), [&] {
            // The sleeper has to exist before the clock moves, because time advanced too early
            // would not count towards its pause. Asking for the exact length also checks the pause
            // itself: 2 s or 15 s. A failed assertion leaves only this lambda, and readWhile still
            // joins its reader.
            ASSERT_TRUE(clock->waitForSleeperDueIn(c.pause));
            clock->advance(c.pause);
        });
        EXPECT_TRUE(hasNote(events, "That didn’t work. Trying once more…"));
        EXPECT_EQ(brewCommands(),
                  (std::vector<std::string>{"install --cask warp", "install --cask warp"}));
        EXPECT_EQ(events.back(), Event::completed(0));
        EXPECT_TRUE(fs::exists("/Applications/Warp.app"));
    }
}

TEST_F(BrewRunnerInMac, TheXcodeLicenceIsNotRetried) {
    test::writeTextFile("/var/simmac/brew-controls", "fail zed xcode-licence\n");
    const auto events = readWithoutPauses(runner().installCask("zed", kPrompt, Policy::none()));
    EXPECT_EQ(brewCommands(), (std::vector<std::string>{"install --cask zed"}));
    // Together with the single command, this shows that no retry was waiting on the clock when the
    // stream ended.
    EXPECT_EQ(clock->sleepers(), 0);
    EXPECT_EQ(events.back(), Event::completed(1));
}

TEST_F(BrewRunnerInMac, TwoFailingAlternatesEndWithTheSecondsCode) {
    // A checksum failure is never retried; the alternates are tried instead, each once.
    test::writeTextFile("/var/simmac/brew-controls",
                        "fail zed checksum\nfail warp checksum\nfail cursor xcode-licence\n");
    Policy policy;
    // The alternates are tried in list order. The function words the note for each one, and its
    // first argument stays the cask first asked for.
    policy.versionFallback = Policy::VersionFallback{
        {"warp", "cursor"}, [](const std::string& wanted, const std::string& alternate) {
            return wanted + " didn't install, so trying " + alternate + ".";
        }};
    const auto events = readWithoutPauses(runner().installCask("zed", kPrompt, policy));

    EXPECT_EQ(brewCommands(), (std::vector<std::string>{"install --cask zed", "install --cask warp",
                                                        "install --cask cursor"}));
    EXPECT_TRUE(hasNote(events, "zed didn't install, so trying warp."));
    // The second note still names zed, not warp, although warp was the one that had just failed.
    EXPECT_TRUE(hasNote(events, "zed didn't install, so trying cursor."));
    EXPECT_EQ(events.back(), Event::completed(1));
    EXPECT_FALSE(fs::exists("/Applications/Cursor.app"));
}

TEST_F(BrewRunnerInMac, AMissingPasswordWithoutThePackageFallbackIsCanceled) {
    test::SimulatedInternet internet; // the package's download
    const struct {
        const char* name;
        const char* controls;
        const char* dialogAnswers;
    } cases[] = {
        {"sudo cannot ask", "no-askpass\n", ""},
        {"the dialog is dismissed", "", "cancel\ncancel\ncancel\n"},
    };
    // Both control files are written in each case, even when empty, so the second case doesn't
    // inherit "no-askpass" from the first. Three cancels are queued so that a repeated question
    // would be dismissed too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeTextFile("/var/simmac/brew-controls", c.controls);
        test::writeTextFile("/var/simmac/dialog-answers", c.dialogAnswers);
        const auto events =
            readWithoutPauses(runner().installCask("temurin", kPrompt, Policy::none()));
        // A password that never came is reported as a cancellation, not as a completed run with a
        // failing code.
        EXPECT_EQ(events.back(), Event::canceled());
        EXPECT_FALSE(fs::exists("/Library/Java/JavaVirtualMachines/temurin-25.jdk"));
        EXPECT_TRUE(noSessionFolderLeft());
    }
}

TEST_F(BrewRunnerInMac, APackageCaskAsksThroughTheSessionsDialog) {
    test::SimulatedInternet internet; // the package's download
    const auto events = readWithoutPauses(runner().installCask("temurin", kPrompt, Policy::none()));
    EXPECT_EQ(events.back(), Event::completed(0));
    // The log is compared whole, so this checks the title and the prompt and also that the dialog
    // appeared exactly once.
    EXPECT_EQ(test::readTextFile("/var/simmac/dialogs.log"),
              std::string("Quorvane\t") + kPrompt + "\n");
    EXPECT_TRUE(runner().hasTemurinJDK("temurin"));
    // The Java 25 just installed must not count for the cask of another version.
    EXPECT_FALSE(runner().hasTemurinJDK("temurin@21"));
    EXPECT_TRUE(noSessionFolderLeft());
}

TEST_F(BrewRunnerInMac, TemurinWhoseSudoCannotAskFallsBackToAdoptiumsPackage) {
    test::SimulatedInternet internet; // Homebrew's download, Adoptium's answer and package
    // The same control ends in a cancellation when the policy is empty; here the package fallback
    // makes the difference.
    test::writeTextFile("/var/simmac/brew-controls", "no-askpass\n");
    auto adoptium = std::make_shared<AdoptiumAPI>(AdoptiumAPI{AppServices::live().http});
    Policy policy;
    // The pieces work in a chain: the cask name gives a version, here the fixed "25" since
    // "temurin" carries no number, and the version and processor type give a download address with
    // its checksum. std::stoi needs that version to be plain digits.
    policy.pkgFallback = Policy::PKGFallback{
        .cacheFilePrefix = "temurin",
        .lookupMessage =
            [](const std::string& version, const std::string& arch) {
                return "Looking up Java " + version + " for " + arch + "…";
            },
        .timeoutMessage = "Adoptium took too long to answer.",
        .versionFromCaskName = [](const std::string&) { return std::string("25"); },
        .resolveAsset =
            [adoptium](const std::string& version, const std::string& arch, std::stop_token stop) {
                const auto asset = adoptium->latestInstaller(std::stoi(version), arch, stop);
                return Policy::PKGFallback::Asset{asset.downloadURL, asset.checksum};
            },
    };
    // The rig's runner comes without an Adoptium service, so a named copy is given one before the
    // install starts. The lambda above shares the same object and keeps it alive with the policy.
    auto brew = runner();
    brew.adoptium = adoptium;
    const auto events = readWithoutPauses(brew.installCask("temurin", kPrompt, policy));

    EXPECT_TRUE(hasNote(events, "Homebrew couldn't install Java here, so this app is using "
                                "Adoptium's own Java installer instead…"));
    EXPECT_EQ(events.back(), Event::completed(0));
    const auto lines = outputLines(events);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Installer completed."), lines.end());
    EXPECT_TRUE(runner().hasTemurinJDK("temurin"));
    // Homebrew is tried once only: the fallback replaces a second brew run instead of following
    // it.
    EXPECT_EQ(brewCommands(), (std::vector<std::string>{"install --cask temurin"}));
    // The installer ran once, as root, on the fallback's own package.
    const auto installs = test::readTextFile("/var/simmac/installer.log");
    // The log has one line per installer run, so counting line ends counts runs.
    EXPECT_EQ(std::count(installs.begin(), installs.end(), '\n'), 1) << installs;
    EXPECT_TRUE(installs.starts_with("0\t-pkg\t")) << installs;
    EXPECT_TRUE(noSessionFolderLeft());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
