// A JDK installed from a Temurin installer package end to end in a simulated Mac: the live
// services, the Adoptium API and the packages on the simulated internet (made at build time,
// with tampered ones), and the stand-ins of pkgutil, installer, sudo and osascript.

#include "SimMac.h"
#include "SimMacProcesses.h"
#include "SimulatedInternet.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"

#include "downloads/PKGInstaller.h"
#include "model/ProductConfig.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <openssl/evp.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Event = PKGInstaller::Event;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kReason = "Quorvane needs your password to install Java.";
// The plus sign of the release name is percent-encoded here, as in the API's answer. The request
// log shows it decoded, as jdk-25.0.1+8, so the test of the requests spells that address out
// instead of using this constant.
const std::string kPackages =
    "https://github.com/adoptium/temurin25-binaries/releases/download/jdk-25.0.1%2B8/";
const std::string kAPI = "https://api.adoptium.net/v3/assets/latest/";

// Requests are compared as whole strings, so the order of the parameters counts too.
std::string query(const std::string& arch) {
    return "?architecture=" + arch + "&image_type=jdk&os=mac";
}

// A final line break adds no empty line, and empty text gives an empty list.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Polls in real time, not on the fixture's manual clock, because it waits for processes and files.
// The condition is tried before the deadline is looked at, so one that already holds succeeds at
// once, whatever the limit.
template <class Condition> bool eventually(Condition condition, std::chrono::seconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// One JDK package install with the live services, on a clock that only the test moves.
class JDKPackageInMac : public ::testing::Test {
protected:
    // Builds a new installer from the fixture's state at the moment of the call. Administrator
    // rights and architecture come from the simulated Mac's profile, which is how the same tests'
    // helpers serve all three fixtures.
    PKGInstaller installer() const {
        const auto& live = AppServices::live();
        const auto profile = test::liveSystemProfile();
        PKGInstaller i;
        i.process = live.processRunner;
        i.http = live.http;
        i.fs = live.fs;
        i.adoptium = AdoptiumAPI{.http = live.http};
        i.isAdministrator = profile.isAdministrator;
        i.architecture = profile.architecture;
        i.cacheDirName = cacheDirName;
        i.clock = clock;
        return i;
    }

    // The events as text, the download's progress reports folded into one "downloading".
    static std::vector<std::string> named(const std::vector<Event>& events) {
        std::vector<std::string> names;
        for (const auto& event : events) {
            std::ostringstream name;
            if (event.as<Event::Downloading>())
                name << "downloading";
            else
                name << event;
            // Only neighbouring "downloading" entries are folded. Any other event is kept even
            // when repeated: downloading, downloading, verifying, verifying becomes downloading,
            // verifying, verifying, so a step announced twice fails a comparison. The check for an
            // empty list comes first because back() needs an element.
            if (names.empty() || names.back() != name.str() || name.str() != "downloading")
                names.push_back(name.str());
        }
        return names;
    }

    // Reads the stream to its end without moving the manual clock, so a test about slow answers
    // has to start the install itself.
    std::vector<std::string> install(std::vector<int> versions) {
        // The installer is a temporary that is gone after this statement, while the stream is read
        // in the next one.
        auto stream = installer().install(std::move(versions), kReason);
        return named(test::readAll(stream, 60s));
    }

    // Follows the fixture's current cacheDirName, with the product's own folder name when it is
    // empty. A test that changes the name must do so before asking for a path.
    fs::path packagePath(const std::string& file) const {
        const auto name =
            cacheDirName.empty() ? ProductConfig::current().cacheDirName : cacheDirName;
        return AppServices::live().fs->urlForDirectory(SearchPathDirectory::caches,
                                                       SearchPathDomain::user, std::nullopt, true) /
               name / file;
    }

    static std::vector<std::string> installerRuns() {
        return linesOf(test::readTextFile("/var/simmac/installer.log"));
    }
    // The leading 0 is root's user id. Tabs part the fields, so a package path with spaces is
    // still one field.
    static std::string installerRunAsRoot(const fs::path& package) {
        return "0\t-pkg\t" + package.string() + "\t-target\t/";
    }

    // Serves version 25's answer that points at the faulty package `fault`.
    void offerFaulty(const std::string& fault) {
        // Takes the place of the answer served before, so a loop can offer one fault after
        // another: "truncated" reads 25-aarch64-truncated.json. These answers are for Apple
        // silicon only.
        internet.serve("api.adoptium.net", "/v3/assets/latest/25/hotspot",
                       test::readTextFile(QRVN_TEMURIN_ANSWERS "/25-aarch64-" + fault + ".json"));
    }

    test::SimulatedInternet internet;
    // Shared with the installer, so that advancing it here reaches an install that is already
    // running.
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::string cacheDirName;
    const fs::path jdk = "/Library/Java/JavaVirtualMachines/temurin-25.jdk";
};

// The events when 27, 26 and 25 are wanted and only 25 has a package. The fall-back is told once,
// from the first version wanted to the one found, with no event for 26.
const std::vector<std::string> kInstalled{"fetching",  "fellBack(27, 25)", "downloading",
                                          "verifying", "installing",       "completed"};

QRVN_SIMMAC_SCENARIO(JDKPackageInMac, "new-mac");

TEST_F(JDKPackageInMac, FallsBackToTheNewestVersionWithAPackageAndInstallsItAsRoot) {
    EXPECT_EQ(install({27, 26, 25}), kInstalled);

    // The file name carries the major version and the architecture, not the full release number.
    const auto package = packagePath("temurin-25-aarch64.pkg");
    EXPECT_EQ(installerRuns(), std::vector<std::string>{installerRunAsRoot(package)});
    // After a success the package is deleted, but its folder stays.
    EXPECT_FALSE(fs::exists(package));
    EXPECT_TRUE(fs::is_directory(package.parent_path()));
    EXPECT_NE(test::readTextFile(jdk / "Contents/Home/release").find("OS_ARCH=\"aarch64\""),
              std::string::npos);
    const auto javaHome = AppServices::live().processRunner->run("/usr/libexec/java_home", {}, {});
    EXPECT_EQ(javaHome.standardOutput, (jdk / "Contents/Home").string() + "\n");
    // The askpass dialog asked for the password once, with the step's reason.
    EXPECT_NE(test::readTextFile("/var/simmac/dialogs.log").find(kReason), std::string::npos);
    // Versions 27 and 26 are answered with status 200 as well: a missing package is an answer
    // without one, not an HTTP error. That is what lets the search go on.
    EXPECT_EQ(internet.requests(),
              (std::vector<std::string>{
                  "GET " + kAPI + "27/hotspot" + query("aarch64") + " 200",
                  "GET " + kAPI + "26/hotspot" + query("aarch64") + " 200",
                  "GET " + kAPI + "25/hotspot" + query("aarch64") + " 200",
                  "GET https://github.com/adoptium/temurin25-binaries/releases/download/"
                  "jdk-25.0.1+8/OpenJDK25U-jdk_aarch64_mac_hotspot_25.0.1_8.pkg 200"}));
}

TEST_F(JDKPackageInMac, ALookUpSlowerThanTheLimitIsAnnouncedOnceBeforeTheFallBack) {
    internet.control("api.adoptium.net/v3/assets/latest/27/hotspot", "delayed 1000");
    auto stream = installer().install({27, 26, 25}, kReason);
    // The installer must already be sleeping on the clock before the clock moves. Advanced too
    // early, the 8 seconds would pass before the sleep began and nothing would end it.
    ASSERT_TRUE(clock->waitForSleeperDueIn(8));
    clock->advance(8.0);
    EXPECT_EQ(named(test::readAll(stream, 60s)),
              (std::vector<std::string>{"fetching", "slowResponse", "fellBack(27, 25)",
                                        "downloading", "verifying", "installing", "completed"}));
}

TEST_F(JDKPackageInMac, WhenNoWantedVersionHasAPackageItSaysSoOnce) {
    // With an empty list for 25 too, no wanted version is left. No fall-back is announced, since
    // there is none to fall back to, and the error names the first and last versions tried.
    internet.serve("api.adoptium.net", "/v3/assets/latest/25/hotspot", "[]");
    EXPECT_EQ(install({27, 26, 25}),
              (std::vector<std::string>{
                  "fetching",
                  "error(\"Adoptium, where this app gets Java, doesn't have a Java installer for "
                  "this Mac yet (checked Java 27 down to Java 25). A new Java release usually "
                  "gets one within a day or two. Try again later.\")"}));
    EXPECT_TRUE(installerRuns().empty());
}

TEST_F(JDKPackageInMac, AServerErrorEndsTheSearchAtOnce) {
    // Unlike an empty answer, a failed request says nothing about whether a package exists, so
    // older versions are not tried: the log below holds the request for 27 alone.
    internet.control("api.adoptium.net/v3/assets/latest/27/hotspot", "status 500");
    const auto events = install({27, 26, 25});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "fetching");
    EXPECT_TRUE(events[1].starts_with("error(\"")) << events[1];
    // No package path is known this early, hence "n/a". The last characters close the quotation
    // mark and bracket of the event's printed form; the wording between start and end is left
    // open.
    EXPECT_TRUE(events[1].ends_with(" (pkg: n/a)\")")) << events[1];
    EXPECT_EQ(internet.requests(),
              std::vector<std::string>{"GET " + kAPI + "27/hotspot" + query("aarch64") + " 500"});
}

TEST_F(JDKPackageInMac, ATamperedPackageIsCheckedNeverInstalledAndRemoved) {
    const auto package = packagePath("temurin-25-aarch64.pkg");
    const std::string checksum = "(checksum mismatch)", signature = "(signature check)";
    // The fault picks the answer to serve, and the check is the reason the error must give. A
    // package turned away by the wrong check therefore fails the test.
    const struct {
        std::string fault;
        std::string check;
    } cases[] = {
        {"wrong-digest", checksum}, // the published checksum is another file's
        {"truncated", checksum},    // the package cut off halfway, its checksum the whole one's
        {"unsigned", signature},    {"other-team", signature},
        {"changed", signature}, // its contents changed after signing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        offerFaulty(c.fault);
        const auto events = install({25});
        // Four events leave no room for "installing": the checks end the run before administrator
        // rights are asked for. The count is asserted first because the lines below index into the
        // list.
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[0], "fetching");
        EXPECT_EQ(events[1], "downloading");
        EXPECT_EQ(events[2], "verifying");
        EXPECT_TRUE(events[3].ends_with(c.check + " (pkg: " + package.string() + ")\")"))
            << events[3];
        // Each case uses the same package path, so this also shows that the next one starts
        // without a leftover file.
        EXPECT_FALSE(fs::exists(package));
    }
    EXPECT_TRUE(installerRuns().empty());
    EXPECT_FALSE(fs::exists(jdk));
}

TEST_F(JDKPackageInMac, StoppingTheReaderDuringTheInstallerLeavesNoProcess) {
    test::writeTextFile("/var/simmac/installer-pause", "30\n");
    auto stream = installer().install({25}, kReason);
    // Waiting for the sleep itself makes sure the cancel comes while the installer runs as root,
    // not during the download or the checks.
    ASSERT_TRUE(eventually([] { return test::processRuns("sleep 30"); }));
    EXPECT_TRUE(test::processRuns("/usr/sbin/installer"));
    stream.cancel();
    // The processes end some time after the cancel, so this polls. Its limit of 10 seconds is well
    // under the 30 of the pause, so a sleep that simply ran out could not pass for one that was
    // stopped.
    EXPECT_TRUE(eventually([] {
        return !test::processRuns("/usr/sbin/installer") && !test::processRuns("sleep 30") &&
               !test::processRuns("/usr/bin/sudo");
    }));
    EXPECT_FALSE(fs::exists(jdk));
    // The package may be removed later than the processes end, so this is polled as well.
    EXPECT_TRUE(eventually([&] { return !fs::exists(packagePath("temurin-25-aarch64.pkg")); }));
}

// The client's answers from the simulated Adoptium: the package's published checksum is that of
// the file served, and the releases come with and without a feature release.
TEST_F(JDKPackageInMac, AdoptiumAnswersWithTheServedPackageAndTheReleases) {
    const AdoptiumAPI api{.http = AppServices::live().http};
    const auto asset = api.latestInstaller(25, "aarch64");
    EXPECT_EQ(asset.downloadURL, kPackages + "OpenJDK25U-jdk_aarch64_mac_hotspot_25.0.1_8.pkg");
    EXPECT_EQ(asset.releaseName, "jdk-25.0.1+8");
    URLRequest request;
    request.url = asset.downloadURL;
    request.timeoutInterval = 20;
    const auto [served, response] = AppServices::live().http->data(request);
    ASSERT_EQ(response.statusCode, 200);
    std::ostringstream digest;
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(served.data(), served.size(), bytes, &length, EVP_sha256(), nullptr);
    // Each byte is written as two separate digits because a hex stream drops leading zeros: 0x0a
    // becomes "0" and "a", not just "a". The shift and the mask also turn the byte into an int,
    // which would otherwise print as a character.
    for (unsigned i = 0; i < length; ++i)
        digest << std::hex << (bytes[i] >> 4) << (bytes[i] & 0xf);
    EXPECT_EQ(asset.checksum, digest.str());

    EXPECT_EQ(api.availableReleases(), (AdoptiumAPI::AvailableReleases{25, 27}));
    internet.serve("api.adoptium.net", "/v3/info/available_releases",
                   test::readTextFile(QRVN_TEMURIN_ANSWERS "/available_releases-lts-only.json"));
    // A missing feature release comes back as an empty optional, not as an error.
    EXPECT_EQ(api.availableReleases(), (AdoptiumAPI::AvailableReleases{25, std::nullopt}));
}

// ---- a standard account: the system's administrator prompt ---------------------------------

class JDKPackageOnStandardAccount : public JDKPackageInMac {};
QRVN_SIMMAC_SCENARIO(JDKPackageOnStandardAccount, "standard-account");

TEST_F(JDKPackageOnStandardAccount, InstallsThroughTheAdministratorPrompt) {
    EXPECT_EQ(install({27, 26, 25}), kInstalled);
    // The whole log is compared, so there was exactly one dialog and it came from osascript, not
    // from sudo's password helper.
    EXPECT_EQ(test::readTextFile("/var/simmac/dialogs.log"), "osascript\t" + kReason + "\n");
    EXPECT_EQ(installerRuns(),
              std::vector<std::string>{installerRunAsRoot(packagePath("temurin-25-aarch64.pkg"))});
    EXPECT_TRUE(fs::is_regular_file(jdk / "Contents/Home/bin/java"));
}

TEST_F(JDKPackageOnStandardAccount, ADismissedPromptCancelsAndInstallsNothing) {
    test::writeTextFile("/var/simmac/dialog-answers", "cancel\n");
    // A dismissed prompt ends the stream with "canceled" after "installing", and not with an
    // error.
    EXPECT_EQ(install({25}), (std::vector<std::string>{"fetching", "downloading", "verifying",
                                                       "installing", "canceled"}));
    EXPECT_TRUE(installerRuns().empty());
    EXPECT_FALSE(fs::exists(jdk));
    EXPECT_FALSE(fs::exists(packagePath("temurin-25-aarch64.pkg")));
}

TEST_F(JDKPackageOnStandardAccount, NothingInThePackagePathIsReadByTheRootShell) {
    // Holds the characters that end or expand a quoted string in a shell: an apostrophe, a command
    // substitution in both spellings, double quotes around a variable and a final backslash. Its
    // slashes also make it several nested folders.
    cacheDirName = "it's $(touch /tmp/dollar) `touch /tmp/backtick` \"$HOME\" \\";
    EXPECT_EQ(install({25}).back(), "completed");
    EXPECT_FALSE(fs::exists("/tmp/dollar"));
    EXPECT_FALSE(fs::exists("/tmp/backtick"));
    // The installer received the path character for character, as a single argument.
    EXPECT_EQ(installerRuns(),
              std::vector<std::string>{installerRunAsRoot(packagePath("temurin-25-aarch64.pkg"))});
}

// ---- Intel ----------------------------------------------------------------------------------

class JDKPackageOnIntelMac : public JDKPackageInMac {};
QRVN_SIMMAC_SCENARIO(JDKPackageOnIntelMac, "intel-mac");

TEST_F(JDKPackageOnIntelMac, InstallsTheIntelJDK) {
    EXPECT_EQ(install({25}).back(), "completed");
    EXPECT_EQ(installerRuns(),
              std::vector<std::string>{installerRunAsRoot(packagePath("temurin-25-x64.pkg"))});
    // The two names of the architecture differ: the API and the package file say x64, the JDK's
    // release file says x86_64.
    EXPECT_NE(test::readTextFile(jdk / "Contents/Home/release").find("OS_ARCH=\"x86_64\""),
              std::string::npos);
    EXPECT_EQ(internet.requests().front(), "GET " + kAPI + "25/hotspot" + query("x64") + " 200");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
