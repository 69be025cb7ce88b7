// The Java remedies through the remediation runner with the live services in simulated Macs:
// Adoptium's package on a new Mac, the Temurin cask on a developer's Mac, the system's
// administrator prompt for a standard account; JAVA_HOME lands in the real ~/.zprofile and a
// login zsh reads it.

#include "SimMac.h"
#include "SimulatedInternet.h"

#include "fakes/EditionInForce.h"
#include "fakes/StreamReading.h"
#include "model/ProductConfig.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using Event = SetupRemediationRunner::Event;
using test::outputLines;

const std::string kReason = "Quorvane needs your password to install Java.";
// The Java 25 bundle. The developer's Mac starts with temurin-21.jdk, so finding this folder there
// means the remedy itself installed it.
const fs::path kJDK = "/Library/Java/JavaVirtualMachines/temurin-25.jdk";

class JavaRemediesInMac : public ::testing::Test {
protected:
    const test::EditionInForce edition_{test::appsEditionNamed("Quorvane")};

    static SetupRemediationRunner liveRunner() {
        const auto& live = AppServices::live();
        const auto profile = test::liveSystemProfile();
        SetupRemediationRunner runner;
        runner.process = live.processRunner;
        runner.fs = live.fs;
        runner.http = live.http;
        runner.isAdministrator = profile.isAdministrator;
        runner.architecture = profile.architecture;
        // Without Homebrew in /opt/homebrew the path keeps its default, and the cask remedy then
        // stops with the message to install Homebrew first.
        if (fs::exists("/opt/homebrew/bin/brew"))
            runner.brewPath = "/opt/homebrew/bin/brew";
        return runner;
    }

    static std::vector<Event> run(const SetupRemediation& remedy) {
        // The runner is a temporary, destroyed at the end of this statement, before the events are
        // read; a run has to hold what it needs by itself.
        auto stream = liveRunner().run(remedy, kReason);
        return test::readAll(stream, std::chrono::seconds(90));
    }

    static fs::path zprofile() { return test::homeFolder() / ".zprofile"; }

    static bool hasLine(const std::vector<Event>& events, const std::string& line) {
        const auto lines = outputLines(events);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // JAVA_HOME as a new login zsh sets it.
    static std::string loginShellJavaHome() {
        // -l makes zsh a login shell, which reads ~/.zprofile, and printf adds no newline, so the
        // result compares directly with a path. An unset JAVA_HOME comes back as empty text.
        const auto result = AppServices::live().processRunner->run(
            "/bin/zsh", {"-lc", "printf '%s' \"$JAVA_HOME\""}, std::nullopt);
        return result.standardOutput;
    }

    // Builds the runner's line with the backup path in full: for the home folder /Users/dana it
    // names /Users/dana/.zprofile.bak.
    std::string written() const {
        return "Set JAVA_HOME in ~/.zprofile, so other tools can find Java (backup copy at " +
               zprofile().string() + ".bak).";
    }

    test::SimulatedInternet internet; // Adoptium, its packages and Homebrew's downloads
};

class JavaOnNewMac : public JavaRemediesInMac {};
QRVN_SIMMAC_SCENARIO(JavaOnNewMac, "new-mac");

TEST_F(JavaOnNewMac, ThePackageRemedyInstallsJava25AndWritesJavaHome) {
    const auto events = run(SetupRemediation::installTemurinPackage());

    // The lookup starts at Java 27 and steps down to 25 when Adoptium offers no installer, so the
    // first line names a version that isn't installed.
    EXPECT_EQ(outputLines(events).front(), "Looking up Temurin 27 on Adoptium…");
    EXPECT_TRUE(hasLine(events, "Adoptium has no installer for Java 27 yet, so this app is "
                                "installing Java 25 (the current long-term support version) "
                                "instead."));
    EXPECT_TRUE(hasLine(events, "Installer completed."));
    EXPECT_TRUE(hasLine(events, written()));
    EXPECT_EQ(events.back(), Event::completed(0));
    // Asked for directly, the package remedy reports no java_path; the cask remedy does report
    // one, "cask" or "package_fallback".
    for (const auto& event : events)
        EXPECT_FALSE(event.as<Event::CompletionField>()) << event;

    EXPECT_TRUE(fs::is_regular_file(kJDK / "Contents/Home/bin/java"));
    EXPECT_EQ(loginShellJavaHome(), (kJDK / "Contents/Home").string());
    // The Mac had no ~/.zprofile: the backup copy is empty.
    EXPECT_EQ(test::readTextFile(zprofile().string() + ".bak"), "");
    EXPECT_NE(test::readTextFile("/var/simmac/dialogs.log").find(kReason), std::string::npos);
}

TEST_F(JavaOnNewMac, WithoutHomebrewTheCaskRemedyStartsNothing) {
    EXPECT_EQ(run(SetupRemediation::installTemurin()),
              (std::vector<Event>{Event::output("Homebrew isn't installed yet, so this step can't "
                                                "run. Install Homebrew first."),
                                  Event::completed(-1)}));
    EXPECT_TRUE(internet.requests().empty());
    EXPECT_FALSE(fs::exists(zprofile()));
}

class JavaOnDeveloperMac : public JavaRemediesInMac {};
QRVN_SIMMAC_SCENARIO(JavaOnDeveloperMac, "developer-mac");

TEST_F(JavaOnDeveloperMac, TheCaskRemedyInstallsThroughHomebrewAndWritesJavaHome) {
    const auto events = run(SetupRemediation::installTemurin());

    // front() on an empty vector is undefined, so the test has to stop here if no event came.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), Event::caskInstallRunning("temurin"));
    EXPECT_EQ(std::count(events.begin(), events.end(), Event::caskInstallRunning("temurin")), 1);
    // The order counts: the way of installing is reported, then JAVA_HOME is written, and the
    // status closes the run.
    const std::vector<Event> ending{Event::completionField("java_path", "cask"),
                                    Event::output(written()), Event::completed(0)};
    // Guards the iterator arithmetic below, whose 3 is the size of `ending` and has to change with
    // it.
    ASSERT_GE(events.size(), ending.size());
    EXPECT_TRUE(std::equal(ending.begin(), ending.end(), events.end() - 3));

    EXPECT_TRUE(fs::is_regular_file(kJDK / "Contents/Home/bin/java"));
    // The cask's installer asked through the password session's dialog, with the step's reason.
    EXPECT_EQ(test::readTextFile("/var/simmac/dialogs.log"), "Quorvane\t" + kReason + "\n");
    EXPECT_FALSE(loginShellJavaHome().empty());

    // Run again: JAVA_HOME is already set, and nothing is written.
    const auto text = test::readTextFile(zprofile());
    // The file is compared before and after, since a second export line would still leave
    // JAVA_HOME working and go unnoticed in a shell.
    const auto again = run(SetupRemediation::setJavaHome());
    EXPECT_EQ(again, (std::vector<Event>{Event::output("Other tools can already find Java "
                                                       "(JAVA_HOME is set in ~/.zprofile)."),
                                         Event::output("Done. Other tools can now find Java."),
                                         Event::completed(0)}));
    EXPECT_EQ(test::readTextFile(zprofile()), text);
}

TEST_F(JavaOnDeveloperMac, ACaskWhoseSudoCannotAskFallsBackToAdoptiumsPackage) {
    // Has to be in place before the run starts: it makes the simulated Homebrew's cask fail for
    // want of a password.
    test::writeTextFile("/var/simmac/brew-controls", "no-askpass\n");
    const auto events = run(SetupRemediation::installTemurin());

    EXPECT_TRUE(hasLine(events, "Homebrew couldn't install Java here, so this app is using "
                                "Adoptium's own Java installer instead…"));
    // The fallback asks for Java 25 straight away, unlike the package remedy on the new Mac, which
    // tries 27 first.
    EXPECT_TRUE(hasLine(events, "Looking up Temurin 25 on Adoptium…"));
    // Apart from java_path this is the ending of a cask that worked, status 0 included, so that
    // field is what tells the two apart here.
    const std::vector<Event> ending{Event::completionField("java_path", "package_fallback"),
                                    Event::output(written()), Event::completed(0)};
    ASSERT_GE(events.size(), ending.size());
    EXPECT_TRUE(std::equal(ending.begin(), ending.end(), events.end() - 3));
    EXPECT_TRUE(fs::is_regular_file(kJDK / "Contents/Home/bin/java"));
}

class JavaOnStandardAccount : public JavaRemediesInMac {};
QRVN_SIMMAC_SCENARIO(JavaOnStandardAccount, "standard-account");

TEST_F(JavaOnStandardAccount, ThePackageRemedyAsksThroughTheAdministratorPrompt) {
    const auto events = run(SetupRemediation::installTemurinPackage());

    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_TRUE(hasLine(events, "Installing Java. macOS will ask for your Mac password…"));
    // The first field names who asked: osascript here, Quorvane for the cask. Matching the whole
    // file also proves there was a single dialog.
    EXPECT_EQ(test::readTextFile("/var/simmac/dialogs.log"), "osascript\t" + kReason + "\n");
    EXPECT_TRUE(fs::is_regular_file(kJDK / "Contents/Home/bin/java"));
    EXPECT_TRUE(hasLine(events, written()));
}

TEST_F(JavaOnStandardAccount, ADismissedPromptCancelsAndLeavesJavaHomeAlone) {
    test::writeTextFile("/var/simmac/dialog-answers", "cancel\n");
    const auto events = run(SetupRemediation::installTemurinPackage());
    // Dismissing the prompt gives its own closing event, not a completed one with a failure
    // status.
    EXPECT_EQ(events.back(), Event::canceled());
    EXPECT_FALSE(fs::exists(kJDK));
    // JAVA_HOME is written after a successful install, so a canceled one leaves no ~/.zprofile and
    // no reference to a missing JDK.
    EXPECT_FALSE(fs::exists(zprofile()));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
