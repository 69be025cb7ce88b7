// Homebrew installed on a new simulated Mac: the live services, the password dialog of the
// sudo stand-in, and the simulated internet serving Homebrew's install script (which asks
// through sudo and installs the `brew` stand-in), or a 404, a redirect to http, a cut-off body.

#include "SimMac.h"
#include "SimulatedInternet.h"
#include "fakes/StreamReading.h"

#include "homebrew/HomebrewInstaller.h"
#include "model/ProductConfig.h"
#include "services/AppServices.h"
#include "services/LiveProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using Event = HomebrewInstaller::Event;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Kept without a scheme because three uses need it that way: the key under which the simulated
// internet's rule is set, the https address expected in the request log, and the http address that
// the installer must refuse.
constexpr const char* kScriptHostAndPath =
    "raw.githubusercontent.com/Homebrew/install/HEAD/install.sh";
const std::string kScriptAddress = std::string("https://") + kScriptHostAndPath;
const std::string kNotDownloaded = "Homebrew's installer couldn't be downloaded, so it wasn't run.";

// A fixed day for the installer's clock. The marker comment in .zprofile carries the day, so the
// tests can compare the whole file only when both sides use the same one.
std::chrono::system_clock::time_point someDay() {
    return std::chrono::system_clock::from_time_t(1'780'000'000);
}

class HomebrewInstallInMac : public ::testing::Test {
protected:
    // Only the date is replaced; processes and files are the live ones. The script address keeps
    // its default, so the request log checks that default, and the http test overrides it on its
    // own copy.
    HomebrewInstaller installer() const {
        const auto& live = AppServices::live();
        return HomebrewInstaller{
            .process = live.processRunner,
            .fs = live.fs,
            .executor = PrivilegedExecutor{.fs = live.fs},
            .today = [] { return someDay(); },
        };
    }
    // Reads the whole run, so the last element is the event the run ended with. The tests rely on
    // this when they look at back().
    std::vector<Event> install(const HomebrewInstaller& install) {
        auto stream = install.run();
        return test::readAll(stream, std::chrono::seconds(120));
    }
    std::vector<Event> install() { return install(installer()); }

    // What the run may leave in the temporary folder: nothing of its own.
    static std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        // TMPDIR must be set, since no path can be built from the null pointer getenv gives
        // otherwise.
        for (const auto& entry : fs::directory_iterator(std::getenv("TMPDIR"))) {
            const auto name = entry.path().filename().string();
            // Only names that start with one of these two prefixes count, so other things in the
            // temporary folder do not fail a test.
            if (name.starts_with(HomebrewInstaller::scriptFolderPrefix) ||
                name.starts_with("bkw-priv-"))
                names.push_back(name);
        }
        return names;
    }
    // as() gives null for another kind of event, so the ending, completed or canceled, drops out
    // and the printed lines stay in order.
    static std::vector<std::string> outputs(const std::vector<Event>& events) {
        std::vector<std::string> lines;
        for (const auto& event : events)
            if (const auto* output = event.as<Event::Output>())
                lines.push_back(output->text);
        return lines;
    }

    // With the server's `rule` for the script, curl fails with `curlStatus`, the script says
    // so, and nothing else happens.
    void expectNeverRun(const std::string& rule, std::int32_t curlStatus) {
        // The rule has to be in place before the install, because the script is fetched during
        // that run.
        internet.control(kScriptHostAndPath, rule);
        const auto events = install();
        ASSERT_FALSE(events.empty());
        // The run ends with curl's own status, not a general failure code: a 404 is expected as
        // 22, a cut-off body as 18.
        EXPECT_EQ(events.back(), Event::completed(curlStatus));
        EXPECT_THAT(outputs(events), Contains(kNotDownloaded));
        // The whole folder is checked, not just the brew command, so a script that had only begun
        // its work would be noticed too.
        EXPECT_FALSE(fs::exists("/opt/homebrew"));
        // An empty dialog log shows that the failure came before the user was asked for a
        // password.
        EXPECT_EQ(test::readTextFile("/var/simmac/dialogs.log"), "");
        EXPECT_THAT(leftovers(), IsEmpty());
    }

    test::SimulatedInternet internet;
    fs::path home = test::homeFolder();
};

// The suite's tests run in the new Mac. A fixture derived from this one is a suite of its own and
// names its own Mac.
QRVN_SIMMAC_SCENARIO(HomebrewInstallInMac, "new-mac");

TEST_F(HomebrewInstallInMac, AnAnsweredDialogInstallsHomebrewAndSetsUpTheLoginShell) {
    const auto events = install();
    // The next check steps back three places from the end, which is valid only with at least three
    // events, so the test stops here otherwise.
    ASSERT_GE(events.size(), 3u);
    // The order is part of the check: the shell line is announced, then the backup is reported,
    // then the run ends. The script's own lines come earlier and are only searched for.
    EXPECT_THAT(std::vector<Event>(events.end() - 3, events.end()),
                ElementsAre(Event::output("Adding Homebrew's setup line to ~/.zprofile, so every "
                                          "new terminal window can use it."),
                            Event::output("Done. Backup copy at " +
                                          (home / ".zprofile.bak").string() + "."),
                            Event::completed(0)));
    const auto lines = outputs(events);
    EXPECT_THAT(lines, Contains("==> Installation successful!"));
    EXPECT_THAT(lines, Contains("==> Next steps:"));

    // The full path makes this independent of PATH; the login shell at the end of the test covers
    // finding brew by name.
    EXPECT_EQ(LiveProcessRunner().run("/opt/homebrew/bin/brew", {"--version"}).standardOutput,
              "Homebrew 4.4.15\n");
    // The comparison is with the whole file, so a repeated line or any other text in .zprofile
    // would fail it.
    EXPECT_EQ(test::readTextFile(home / ".zprofile"),
              ProductConfig::shellMarkerComment("Homebrew shellenv", someDay()) +
                  "\neval \"$(/opt/homebrew/bin/brew shellenv)\"\n");
    EXPECT_TRUE(fs::is_regular_file(home / ".zprofile.bak"));
    // Nothing was in .zprofile before the run, and a backup is still made, with 0 bytes.
    EXPECT_EQ(fs::file_size(home / ".zprofile.bak"), 0u);
    EXPECT_THAT(test::readTextFile("/var/simmac/dialogs.log"),
                HasSubstr("\tEnter your Mac password to install Homebrew.\n"));
    // Exactly one request in the whole run: the script, over https, answered with 200.
    EXPECT_THAT(internet.requests(), ElementsAre("GET " + kScriptAddress + " 200"));
    EXPECT_THAT(leftovers(), IsEmpty());

    // A new login shell finds brew through the added line.
    EXPECT_EQ(LiveProcessRunner().run("/bin/zsh", {"-lc", "command -v brew"}).standardOutput,
              "/opt/homebrew/bin/brew\n");
}

TEST_F(HomebrewInstallInMac, ADismissedDialogIsCanceledAndInstallsNothing) {
    // The answer must be written before the install starts, because the dialog opens in the middle
    // of it.
    test::writeTextFile("/var/simmac/dialog-answers", "cancel\n");
    const auto events = install();
    ASSERT_FALSE(events.empty());
    // Dismissing the dialog has an ending of its own, so a caller can tell it from a script that
    // failed with some exit code.
    EXPECT_EQ(events.back(), Event::canceled());
    EXPECT_FALSE(fs::exists("/opt/homebrew/bin/brew"));
    EXPECT_FALSE(fs::exists(home / ".zprofile"));
    EXPECT_THAT(leftovers(), IsEmpty());
}

// Each server rule in a Mac of its own: the rules of one address add up.
TEST_F(HomebrewInstallInMac, AnInstallerThatIsNotFoundIsNeverRun) {
    // 22 is curl's status for an HTTP error when it is told to fail on one. Without that option
    // curl would end with 0 and hand over the error page as if it were the script.
    expectNeverRun("status 404", 22);
}

TEST_F(HomebrewInstallInMac, ARedirectToHttpIsNotFollowed) {
    // The http address serves a working script that leaves a file in the home. If the redirect
    // were followed, that file would appear, so the test does not pass merely because nothing was
    // there to fetch.
    internet.serve("raw.githubusercontent.com", "/elsewhere/install.sh",
                   "#!/bin/bash\ntouch \"$HOME/ran-from-http\"\n");
    // 1 is curl's status for a protocol it does not support or may not use, here the http target
    // of the redirect.
    expectNeverRun("redirect http://raw.githubusercontent.com/elsewhere/install.sh", 1);
    EXPECT_FALSE(fs::exists(home / "ran-from-http"));
    for (const auto& request : internet.requests())
        EXPECT_THAT(request, HasSubstr("GET https://")) << "nothing is fetched over http";
}

TEST_F(HomebrewInstallInMac, ACutOffInstallerIsNeverRun) {
    // 18 is curl's status for a transfer that ended before all the announced bytes came. A shell
    // could run the first part of such a script, so a partial body must count as no script at all.
    expectNeverRun("truncated 40", 18);
}

TEST_F(HomebrewInstallInMac, AnHttpAddressSettingIsRefusedBeforeAnythingRuns) {
    auto plain = installer();
    plain.scriptAddress = "http://" + std::string(kScriptHostAndPath);
    // These two events are the entire run. The -1 is no process's exit status, which fits a run
    // that started none.
    EXPECT_THAT(install(plain),
                ElementsAre(Event::output("Homebrew's installer address isn't a secure (https) "
                                          "web address, so nothing was downloaded or run."),
                            Event::completed(-1)));
    EXPECT_THAT(internet.requests(), IsEmpty());
    EXPECT_EQ(test::readTextFile("/var/simmac/dialogs.log"), "");
    EXPECT_THAT(leftovers(), IsEmpty());
}

class HomebrewInstallInIntelMac : public HomebrewInstallInMac {};
QRVN_SIMMAC_SCENARIO(HomebrewInstallInIntelMac, "intel-mac");

TEST_F(HomebrewInstallInIntelMac, HomebrewGoesToUsrLocalAndItsLineNamesIt) {
    EXPECT_EQ(install().back(), Event::completed(0));
    // is_symlink looks at the link itself, so a plain file at this path would fail. On an Intel
    // Mac Homebrew's own files live elsewhere under /usr/local and bin holds a link to the
    // command.
    EXPECT_TRUE(fs::is_symlink("/usr/local/bin/brew"));
    // The marker is the same as on the new Mac; only the path follows the place of the install,
    // /usr/local/bin/brew instead of /opt/homebrew/bin/brew.
    EXPECT_EQ(test::readTextFile(home / ".zprofile"),
              ProductConfig::shellMarkerComment("Homebrew shellenv", someDay()) +
                  "\neval \"$(/usr/local/bin/brew shellenv)\"\n");
    EXPECT_THAT(leftovers(), IsEmpty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
