// The Java remedies on fakes: the cask relay (its announcement, "java_path", the exit code that
// counts), the package relay's lines, the versions tried, the Temurin cask's recovery policy,
// and JAVA_HOME in ~/.zprofile with its backup copy and write failures.

#include "runner/SetupRemediationRunner.h"

#include "downloads/AdoptiumAPI.h"
#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/StreamReading.h"
#include "services/ProductMarks.h"
#include "support/DomainError.h"
#include "support/PlatformError.h"
#include "support/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using BrewEvent = BrewRunner::Event;
using PkgEvent = PKGInstaller::Event;
using test::outputLines;
using test::readAll;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The in-memory file system is built with this home, and the two paths below, as well as the
// backup path spelled out in kWritten, must stay under it. Changing the home alone would make the
// file checks look in the wrong place.
constexpr const char* kHome = "/Users/x";
constexpr const char* kZprofile = "/Users/x/.zprofile";
constexpr const char* kBackup = "/Users/x/.zprofile.bak";
constexpr const char* kReason = "Quorvane needs your Mac password to install Java.";
// The relay compares a whole output line with this text to tell that the package installer took
// over from the cask, so the wording, the straight apostrophes and the single "…" character all
// have to match.
const std::string kFallbackLine = "Homebrew couldn't install Java here, so this app is using "
                                  "Adoptium's own Java installer instead…";
// The line expected after a successful write to ~/.zprofile. It is expected even when there was no
// ~/.zprofile before, since an empty backup is made in that case.
const std::string kWritten = "Set JAVA_HOME in ~/.zprofile, so other tools can find Java "
                             "(backup copy at /Users/x/.zprofile.bak).";
const std::string kAlreadySet =
    "Other tools can already find Java (JAVA_HOME is set in ~/.zprofile).";
// Written to the file literally: the $(...) stays unexpanded in ~/.zprofile, so the shell looks
// the Java home up each time it reads the file.
const std::string kJavaHomeLine = "export JAVA_HOME=$(/usr/libexec/java_home)";

// Adoptium by path: each answer's body for the path that ends the address; every address asked
// is recorded. A path without an answer fails as a server that cannot be reached.
class ScriptedAdoptium final : public HTTPFetching {
public:
    // Setting the same key twice keeps the later body. Keys are tried in sorted order and matched
    // anywhere in the address, so two keys that could both occur in one address would let the
    // smaller one win.
    void on(const std::string& pathEnd, std::string body) {
        std::lock_guard lock(mutex_);
        answers_[pathEnd] = std::move(body);
    }
    // Returns a copy made under the lock, so the caller can go through it while fetches on another
    // thread still add addresses.
    std::vector<std::string> urls() const {
        std::lock_guard lock(mutex_);
        return urls_;
    }
    std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest& request,
                                                           std::stop_token) override {
        std::lock_guard lock(mutex_);
        // Recorded before an answer is searched for, so a request that ends in the exception below
        // still counts as asked. The "+21" check in
        // ResolveAssetReadsTheVersionBeforeAskingAdoptium depends on this.
        urls_.push_back(request.url);
        // A substring test, not a strict suffix test, so a key such as "/hotspot" still matches
        // when a query string follows the path.
        for (const auto& [pathEnd, body] : answers_)
            if (contains(request.url, pathEnd))
                return {{body.begin(), body.end()},
                        URLResponse{.url = request.url, .statusCode = 200, .headers = {}}};
        // Stands for an unreachable server rather than an HTTP error status: the code under test
        // gets an exception and no response. Leaving out an answer is how a test makes Adoptium
        // unreachable.
        throw URLError(URLError::Code::cannotConnectToHost, request.url);
    }
    std::pair<std::filesystem::path, URLResponse> download(const URLRequest& request, std::int64_t,
                                                           const DownloadProgress&,
                                                           std::stop_token) override {
        // Downloads always fail here, so no test in this suite can get as far as installing a real
        // package. Installer progress is tested by feeding events to relayPackage instead.
        throw URLError(URLError::Code::cannotConnectToHost, request.url);
    }
    SampleResult sample(const URLRequest&, std::int64_t, double, std::stop_token) override {
        throw URLError(URLError::Code::unsupportedURL);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> answers_;
    std::vector<std::string> urls_;
};

// The Java versions whose package was looked up, in order.
std::vector<std::string> versionsLookedUp(const std::vector<std::string>& urls) {
    std::vector<std::string> versions;
    const std::string marker = "/v3/assets/latest/";
    for (const auto& url : urls)
        if (const auto at = url.find(marker); at != std::string::npos) {
            const auto start = at + marker.size();
            // If no slash follows the version, find gives npos and the count becomes huge, which
            // substr cuts off at the end of the string, so the rest of the address is taken.
            versions.push_back(url.substr(start, url.find('/', start) - start));
        }
    return versions;
}

// Runners made by one Rig share its file system and its scripted server, so what one relay writes
// is seen by the next. Tests with several cases therefore make a new Rig inside the loop, except
// where nothing is expected to be written.
struct Rig {
    std::shared_ptr<test::InMemoryFileSystem> files =
        std::make_shared<test::InMemoryFileSystem>(kHome);
    std::shared_ptr<ScriptedAdoptium> http = std::make_shared<ScriptedAdoptium>();

    // Returns a fresh Runner by value, so a test can reset brewPath or swap fs on its copy without
    // changing what later calls get.
    Runner runner() const {
        Runner r;
        r.fs = files;
        r.http = http;
        r.brewPath = "/opt/homebrew/bin/brew";
        return r;
    }
    // The cask install's events relayed by the Java remedy, to its end.
    std::vector<Event> relayCask(std::vector<BrewEvent> inner, const Runner& with) const {
        // The inner events are queued and the inner stream is finished before the relay starts, so
        // the relay can run to its end on the test's own thread. Without finish(), a list that
        // lacks a completed event would leave the relay with no end to read.
        auto [innerStream, innerOut] = BrewRunner::Stream::make();
        innerOut.sendAll(std::move(inner));
        innerOut.finish();
        auto [stream, out] = Runner::Stream::make();
        // Nothing here finishes the outer stream. The relay has to do that itself, or readAll
        // would have no end to reach.
        with.relayTemurinCask(std::move(innerStream), out);
        return readAll(stream);
    }
    std::vector<Event> relayCask(std::vector<BrewEvent> inner) const {
        return relayCask(std::move(inner), runner());
    }
    // Works as relayCask does, for the package installer's events. shownVersion is the number the
    // relay puts in its "Looking up Temurin" line.
    std::vector<Event> relayPackage(std::vector<PkgEvent> inner, int shownVersion = 25) const {
        auto [innerStream, innerOut] = PKGInstaller::Stream::make();
        innerOut.sendAll(std::move(inner));
        innerOut.finish();
        auto [stream, out] = Runner::Stream::make();
        runner().relayTemurinPackage(std::move(innerStream), shownVersion, out);
        return readAll(stream);
    }
    std::string zprofile() const { return files->contents(kZprofile).value_or("<none>"); }
};

// Looks at the last event alone. An earlier completed event that leaked through does not count,
// and a stream that ends with canceled, or has no events, gives nullopt.
std::optional<std::int32_t> exitCodeOf(const std::vector<Event>& events) {
    if (events.empty())
        return std::nullopt;
    if (const auto* completed = events.back().as<Event::Completed>())
        return completed->exitCode;
    return std::nullopt;
}

// The field is expected after a successful cask install, whichever way Java got installed, and is
// absent after a failed one and from the package relay.
bool hasJavaPathField(const std::vector<Event>& events) {
    for (const auto& event : events)
        if (const auto* field = event.as<Event::CompletionField>();
            field && field->key == "java_path")
            return true;
    return false;
}

// ---- installTemurin -----------------------------------------------------------------------------

TEST(InstallTemurin, WithoutHomebrewSendsExactlyTheSentenceAndMinusOneBeforeRunReturns) {
    Rig rig;
    auto runner = rig.runner();
    runner.brewPath.reset();
    auto stream = runner.run(SetupRemediation::installTemurin(), kReason);
    // Comparing the whole list also proves that no cask announcement and no "java_path" field come
    // before the -1.
    EXPECT_EQ(readAll(stream),
              (std::vector<Event>{Event::output("Homebrew isn't installed yet, so this step can't "
                                                "run. Install Homebrew first."),
                                  Event::completed(-1)}));
    EXPECT_EQ(rig.zprofile(), "<none>");
}

// Only a line equal to the fallback text switches "java_path" to "package_fallback". The last case
// has the sentence after "note: " and again before " (x)", and both still report "cask". Lines
// that follow the real fallback line do not switch it back.
TEST(InstallTemurin, TheExactFallbackLineAnywhereReportsThePackagePath) {
    struct Case {
        const char* name;
        std::vector<BrewEvent> inner;
        const char* javaPath;
    };
    const std::vector<Case> cases{
        {"plain cask",
         {BrewEvent::output("==> Installing Cask temurin"), BrewEvent::completed(0)},
         "cask"},
        {"fallback line, later lines differ",
         {BrewEvent::output("==> Installing Cask temurin"), BrewEvent::output(""),
          BrewEvent::output(kFallbackLine), BrewEvent::output("Installer completed."),
          BrewEvent::completed(0)},
         "package_fallback"},
        {"fallback sentence within other text",
         {BrewEvent::output("note: " + kFallbackLine), BrewEvent::output(kFallbackLine + " (x)"),
          BrewEvent::completed(0)},
         "cask"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const auto events = rig.relayCask(c.inner);
        // Guards the indexes counted from the end below, which would wrap around on a shorter
        // list.
        ASSERT_GE(events.size(), 4u);
        EXPECT_EQ(events.front(), Event::caskInstallRunning("temurin"));
        // The order at the end is fixed: the "java_path" field, then the JAVA_HOME line, then the
        // exit code as the last event.
        EXPECT_EQ(events[events.size() - 3], Event::completionField("java_path", c.javaPath));
        EXPECT_EQ(events[events.size() - 2], Event::output(kWritten));
        EXPECT_EQ(events.back(), Event::completed(0));
        EXPECT_THAT(rig.zprofile(), HasSubstr(kJavaHomeLine));
    }
}

// The relay has to wait for the end of the inner stream before it acts on an exit code. In the
// last case a 0 comes first and a 7 later: acting on the 0 would set JAVA_HOME for an install that
// failed. A stream with no completed event gives -1.
TEST(InstallTemurin, AFailedOrUnfinishedCaskLeavesJavaHomeAlone) {
    struct Case {
        const char* name;
        std::vector<BrewEvent> inner;
        std::int32_t exitCode;
    };
    const std::vector<Case> cases{
        {"exit 1", {BrewEvent::output("Error: nope"), BrewEvent::completed(1)}, 1},
        {"no completed", {BrewEvent::output("==> Downloading")}, -1},
        {"success, then a failure counts last",
         {BrewEvent::completed(0), BrewEvent::output("x"), BrewEvent::completed(7)},
         7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const auto events = rig.relayCask(c.inner);
        EXPECT_EQ(exitCodeOf(events), c.exitCode);
        EXPECT_FALSE(hasJavaPathField(events));
        for (const auto& line : outputLines(events))
            EXPECT_THAT(line, ::testing::Not(HasSubstr("JAVA_HOME")));
        EXPECT_EQ(rig.zprofile(), "<none>");
    }
}

// The announcement is tied to the first output line, not to the start of the relay. An install
// that sends just an exit code therefore yields that one event.
TEST(InstallTemurin, AnnouncesOnceBeforeTheFirstLineAndNeverForASilentInstall) {
    Rig rig;
    const auto events =
        rig.relayCask({BrewEvent::output("a"), BrewEvent::output("b"), BrewEvent::completed(1)});
    EXPECT_EQ(events, (std::vector<Event>{Event::caskInstallRunning("temurin"), Event::output("a"),
                                          Event::output("b"), Event::completed(1)}));
    EXPECT_EQ(rig.relayCask({BrewEvent::completed(2)}), (std::vector<Event>{Event::completed(2)}));
}

// The completed(0) after the cancel must be dropped. If the relay read on, it would treat the
// install as a success and write JAVA_HOME.
TEST(InstallTemurin, CanceledIsPassedOnAndEndsTheStream) {
    Rig rig;
    const auto events =
        rig.relayCask({BrewEvent::output("a"), BrewEvent::canceled(), BrewEvent::completed(0)});
    EXPECT_EQ(events, (std::vector<Event>{Event::caskInstallRunning("temurin"), Event::output("a"),
                                          Event::canceled()}));
    EXPECT_EQ(rig.zprofile(), "<none>");
}

// Runs the relay on its own thread, because it has to be waiting on an inner install that sends no
// further events when the stop comes. Both relays must then end the inner stream, which fires its
// termination callback, and close their own with canceled.
TEST(InstallTemurin, AStopEndsTheInnerInstallAndTheStreamWithCanceled) {
    Rig rig;
    for (const bool package : {false, true}) {
        SCOPED_TRACE(package ? "package" : "cask");
        std::atomic<bool> innerStopped = false;
        std::stop_source stop;
        auto [stream, out] = Runner::Stream::make();
        std::thread relay;
        if (package) {
            auto [inner, innerOut] = PKGInstaller::Stream::make();
            innerOut.setOnTermination([&innerStopped] { innerStopped = true; });
            innerOut.send(PkgEvent::fetching());
            // The inner stream is moved into the lambda and moved on into the relay, which is why
            // the lambda is mutable. The sender is copied, while the test keeps the reading end.
            relay = std::thread([runner = rig.runner(), out = out, token = stop.get_token(),
                                 inner = std::move(inner)]() mutable {
                runner.relayTemurinPackage(std::move(inner), 25, out, token);
            });
        } else {
            auto [inner, innerOut] = BrewRunner::Stream::make();
            innerOut.setOnTermination([&innerStopped] { innerStopped = true; });
            innerOut.send(BrewEvent::output("==> Downloading"));
            relay = std::thread([runner = rig.runner(), out = out, token = stop.get_token(),
                                 inner = std::move(inner)]() mutable {
                runner.relayTemurinCask(std::move(inner), out, token);
            });
        }
        // Waiting for one relayed event makes sure that the stop lands in the middle of the relay
        // and not before it has begun. This is an EXPECT because an ASSERT would return with the
        // thread still joinable, and its destructor would end the whole test program.
        EXPECT_TRUE(stream.next()); // the relay is reading the inner install
        stop.request_stop();
        // The join comes before innerStopped is read, so the relay has done its work by then, and
        // the flags it refers to outlive the thread.
        relay.join();
        EXPECT_TRUE(innerStopped);
        const auto rest = readAll(stream);
        ASSERT_FALSE(rest.empty());
        EXPECT_EQ(rest.back(), Event::canceled());
        EXPECT_EQ(rig.zprofile(), "<none>");
    }
}

// Java itself is installed by this point, so a failure to set JAVA_HOME is reported as a line and
// the exit code stays 0. The same write failure ends the separate setJavaHome remedy with 1, as
// AFailedWriteEndsWithOne shows.
TEST(InstallTemurin, AJavaHomeThatCannotBeWrittenStillEndsWithZero) {
    Rig rig;
    auto runner = rig.runner();
    runner.fs = std::make_shared<test::FaultInjectingFileSystem>(
        rig.files, [](std::string_view operation, const std::string& path) {
            // Fails just the write to ~/.zprofile. Reading it and making the backup still work, so
            // the error comes from the last step.
            if (operation == "writeString" && path == kZprofile)
                throw PlatformError(EACCES, "Permission denied");
        });
    const auto events = rig.relayCask({BrewEvent::completed(0)}, runner);
    ASSERT_GE(events.size(), 2u);
    EXPECT_THAT(outputLines(events).back(), ::testing::StartsWith("Couldn't set JAVA_HOME: "));
    EXPECT_EQ(events.back(), Event::completed(0));
}

// ---- the Temurin cask's recovery policy ---------------------------------------------------------

TEST(TemurinCaskRecoveryPolicy, HasItsTextsAndAlternates) {
    Rig rig;
    const auto brew = rig.runner().brewRunner(true);
    const auto policy = Runner::temurinCaskRecoveryPolicy(brew);
    // The three parts are dereferenced below, so the test has to stop here if one is unset.
    ASSERT_TRUE(policy.staleCaskroom && policy.pkgFallback && policy.versionFallback);
    EXPECT_EQ(policy.staleCaskroom->missingArtifactDescription,
              "Java's files are missing from /Library/Java/JavaVirtualMachines/");
    EXPECT_EQ(policy.pkgFallback->cacheFilePrefix, "temurin");
    // The second argument, "x64", does not appear in the text; the version alone does.
    EXPECT_EQ(policy.pkgFallback->lookupMessage("21", "x64"), "Looking up Temurin 21 on Adoptium…");
    EXPECT_EQ(policy.pkgFallback->timeoutMessage,
              "Adoptium didn't answer in time. Try again in a moment.");
    EXPECT_THAT(policy.versionFallback->alternateCasks, ElementsAre("temurin@21", "temurin@17"));
    // This message has curly apostrophes, while the texts above have straight ones. The comparison
    // is exact, so replacing one kind with the other breaks the test.
    EXPECT_EQ(policy.versionFallback->message("temurin", "temurin@21"),
              "temurin wouldn’t install (a known problem with Java’s installer). Trying "
              "temurin@21 instead…");
}

// The version is what follows the first "@", taken as it is: "temurin@21@x" gives "21@x", which is
// not checked as a number at this step. With no "@", or nothing after it, the answer is "25".
TEST(TemurinCaskRecoveryPolicy, VersionFromCaskNameDefaultsTo25) {
    // The temporary Rig and runner are gone after this statement, so the policy's callbacks must
    // work without them.
    const auto policy = Runner::temurinCaskRecoveryPolicy(Rig{}.runner().brewRunner(true));
    for (const auto& [token, version] :
         std::vector<std::pair<std::string, std::string>>{{"temurin@17", "17"},
                                                          {"temurin@21", "21"},
                                                          {"temurin", "25"},
                                                          {"temurin@", "25"},
                                                          {"temurin@21@x", "21@x"}})
        EXPECT_EQ(policy.pkgFallback->versionFromCaskName(token), version) << token;
}

TEST(TemurinCaskRecoveryPolicy, ResolveAssetReadsTheVersionBeforeAskingAdoptium) {
    // The whole text has to be a number that fits: a lone sign, a leading space or trailing
    // letters are refused, and 99999999999 is beyond the range of a 32-bit integer.
    for (const std::string bad : {"abc", "", "+", "-", "21a", " 21", "99999999999"}) {
        SCOPED_TRACE(bad);
        Rig rig;
        const auto policy = Runner::temurinCaskRecoveryPolicy(rig.runner().brewRunner(true));
        try {
            policy.pkgFallback->resolveAsset(bad, "aarch64", {});
            ADD_FAILURE() << "no error";
        } catch (const DomainError& error) {
            EXPECT_EQ(error.domain(), "BrewRunner.PKG");
            EXPECT_EQ(error.code(), 1);
            EXPECT_EQ(error.description(), "Couldn't read the Java version number (" + bad + ").");
        }
        // No request may have gone out, which shows that the number is checked before the network
        // is used.
        EXPECT_TRUE(rig.http->urls().empty());
    }
    // A signed number is asked for; Adoptium's own errors pass through.
    Rig rig;
    const auto policy = Runner::temurinCaskRecoveryPolicy(rig.runner().brewRunner(true));
    // No answer is scripted, so the lookup fails as unreachable, yet its address was recorded
    // first. That address holds "21" without the plus sign, so it is built from the parsed number
    // and not from the given text.
    EXPECT_THROW(policy.pkgFallback->resolveAsset("+21", "aarch64", {}), URLError);
    EXPECT_THAT(versionsLookedUp(rig.http->urls()), ElementsAre("21"));
}

// A folder with the right name is not enough: bin/java must be there and be executable. The same
// path is added twice, first as a plain file and then as an executable, so that the permission is
// what changes the answer.
TEST(TemurinCaskRecoveryPolicy, TheJDKCountsAsMissingWithoutARunnableJava) {
    Rig rig;
    const auto policy = Runner::temurinCaskRecoveryPolicy(rig.runner().brewRunner(true));
    EXPECT_TRUE(policy.staleCaskroom->artifactMissing());
    rig.files->addFile("/Library/Java/JavaVirtualMachines/temurin-25.jdk/Contents/Home/bin/java");
    EXPECT_TRUE(policy.staleCaskroom->artifactMissing()) << "not executable";
    rig.files->addExecutable(
        "/Library/Java/JavaVirtualMachines/temurin-25.jdk/Contents/Home/bin/java");
    EXPECT_FALSE(policy.staleCaskroom->artifactMissing());
}

// ---- installTemurinPackage ----------------------------------------------------------------------

TEST(InstallTemurinPackage, TriesTheNewestFeatureReleaseDownTo25) {
    struct Case {
        std::optional<std::int64_t> featureRelease;
        std::vector<int> versions;
    };
    for (const auto& c : std::vector<Case>{
             {27, {27, 26, 25}},
             {26, {26, 25}},
             {25, {25}},
             {21, {21}},
             {std::nullopt, {}},
             {0, {}},
             {-3, {}},
             {std::int64_t{1} << 40, {}},
             // A long way ahead: the fifteen newest, then 25.
             {60, {60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 25}},
         })
        EXPECT_EQ(Runner::temurinPackageVersions(c.featureRelease), c.versions)
            << c.featureRelease.value_or(-999);
}

TEST(InstallTemurinPackage, AsksAdoptiumForEachVersionInTurn) {
    struct Case {
        const char* name;
        std::optional<std::string> releases; // none: Adoptium cannot be reached
        std::vector<std::string> lookedUp;
        bool notice;
    };
    const std::vector<Case> cases{
        {"feature release 27",
         R"({"most_recent_lts":25,"most_recent_feature_release":27})",
         {"27", "26", "25"},
         false},
        {"no feature release", R"({"most_recent_lts":25})", {"25"}, true},
        {"unreachable", std::nullopt, {"25"}, true},
    };
    const std::string notice = "Couldn't check the newest Java release, so this app is installing "
                               "Java 25, the current long-term support (LTS) version.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.releases)
            rig.http->on("/v3/info/available_releases", *c.releases);
        // An empty asset list for every lookup makes the run go through its whole list of versions
        // and then fail, so the addresses asked show the full order. With release 27 that is 27,
        // 26, 25.
        rig.http->on("/hotspot", "[]"); // no package for any version
        auto stream = rig.runner().run(SetupRemediation::installTemurinPackage(), kReason);
        const auto events = readAll(stream);
        EXPECT_EQ(versionsLookedUp(rig.http->urls()), c.lookedUp);
        const auto lines = outputLines(events);
        ASSERT_FALSE(lines.empty());
        // Checks both directions: the notice must come first when the newest release is unknown
        // and must not come first when it is known.
        EXPECT_EQ(lines.front() == notice, c.notice) << lines.front();
        // The notice, if there is one, takes the first place and moves the lookup line to index 1.
        // The version named is the first one tried.
        EXPECT_EQ(lines[c.notice ? 1 : 0],
                  "Looking up Temurin " + c.lookedUp.front() + " on Adoptium…");
        EXPECT_THAT(lines.back(), ::testing::StartsWith("Error: "));
        EXPECT_EQ(exitCodeOf(events), 1);
        EXPECT_EQ(rig.zprofile(), "<none>");
    }
}

// 5242880 bytes are 5 × 1048576, shown as 5.0 MB, and 10485760 are 10.0 MB. A total that is
// missing or 0 leaves out the "of" part. Falling back to 25 gets its own wording about long-term
// support, unlike falling back to 26.
TEST(InstallTemurinPackage, TurnsEachInstallerEventIntoItsLine) {
    Rig rig;
    const auto events = rig.relayPackage(
        {PkgEvent::fetching(), PkgEvent::slowResponse(), PkgEvent::fellBack(27, 26),
         PkgEvent::fellBack(26, 25), PkgEvent::downloading(5242880, 10485760),
         PkgEvent::downloading(5242880, std::nullopt), PkgEvent::downloading(5242880, 0),
         PkgEvent::verifying(), PkgEvent::installing(), PkgEvent::completed()},
        27);
    EXPECT_THAT(
        outputLines(events),
        ElementsAre("Looking up Temurin 27 on Adoptium…",
                    "Adoptium is answering slowly. Still trying…",
                    "Adoptium has no installer for Java 27 yet, so this app is installing Java 26 "
                    "instead.",
                    "Adoptium has no installer for Java 26 yet, so this app is installing Java 25 "
                    "(the current long-term support version) instead.",
                    "Downloaded 5.0 MB of 10.0 MB", "Downloaded 5.0 MB", "Downloaded 5.0 MB",
                    "Checking that the download is genuine…",
                    "Installing Java. macOS will ask for your Mac password…",
                    "Installer completed.", kWritten));
    EXPECT_FALSE(hasJavaPathField(events));
    EXPECT_EQ(events.back(), Event::completed(0));
}

// Mirrors the rule for the cask: the outcome is settled at the end of the inner stream, and the
// later event wins. An error followed by completed gives 0 and sets JAVA_HOME, the reverse gives 1
// and leaves it alone, and neither gives -1.
TEST(InstallTemurinPackage, TheLaterOfErrorAndCompletedDecidesTheCode) {
    struct Case {
        const char* name;
        std::vector<PkgEvent> inner;
        std::int32_t exitCode;
        bool javaHome;
    };
    const std::vector<Case> cases{
        {"error then completed", {PkgEvent::error("boom"), PkgEvent::completed()}, 0, true},
        {"completed then error", {PkgEvent::completed(), PkgEvent::error("boom")}, 1, false},
        {"error only", {PkgEvent::error("boom")}, 1, false},
        {"neither", {PkgEvent::fetching()}, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const auto events = rig.relayPackage(c.inner);
        EXPECT_EQ(exitCodeOf(events), c.exitCode);
        EXPECT_EQ(rig.zprofile() != "<none>", c.javaHome);
        for (const auto& line : outputLines(events)) {
            // Checks the wording of an error line if one is sent, without demanding one, since not
            // every case has an error.
            if (hasPrefix(line, "Error: ")) {
                EXPECT_EQ(line, "Error: boom");
            }
        }
    }
}

TEST(InstallTemurinPackage, CanceledEndsTheStreamWithoutJavaHome) {
    Rig rig;
    const auto events = rig.relayPackage({PkgEvent::fetching(), PkgEvent::canceled()});
    EXPECT_EQ(events.back(), Event::canceled());
    // The one line is the lookup line from fetching; the cancel adds no text of its own.
    EXPECT_EQ(outputLines(events).size(), 1u);
    EXPECT_EQ(rig.zprofile(), "<none>");
}

// ---- JAVA_HOME ----------------------------------------------------------------------------------

std::vector<Event> setJavaHome(const Runner& runner) {
    auto stream = runner.run(SetupRemediation::setJavaHome(), "");
    return readAll(stream);
}

TEST(SetJavaHome, WithoutZprofileMakesAnEmptyBackupFirstThenWritesTheBlock) {
    Rig rig;
    const auto events = setJavaHome(rig.runner());
    EXPECT_EQ(events, (std::vector<Event>{Event::output(kWritten),
                                          Event::output("Done. Other tools can now find Java."),
                                          Event::completed(0)}));
    // Comparing with "" demands that the backup exists and is empty; a missing file would give
    // nullopt and fail.
    EXPECT_EQ(rig.files->contents(kBackup), "");
    // Rig sets no clock on the runner, so the expected marker comment is built from the current
    // system time.
    const std::string marker = ProductMarks::installed().markerComment(
        "Java configuration", std::chrono::system_clock::now());
    // A new file starts directly with the marker. The extra newline that separates the block from
    // older text, tested below, is left out here.
    EXPECT_EQ(rig.zprofile(), marker + "\n" + kJavaHomeLine + "\n");
}

// An export counts if it is the first thing on its line apart from spaces or tabs, even with an
// empty value. Behind "#" or "echo" it does not count, and the block is added.
TEST(SetJavaHome, AnActiveExportCountsACommentedOneDoesNot) {
    struct Case {
        const char* zprofile;
        bool alreadySet;
    };
    for (const auto& c : std::vector<Case>{
             {"export PATH=/x\n  export JAVA_HOME=/opt/jdk\n", true},
             {"\texport JAVA_HOME=\n", true},
             {"# export JAVA_HOME=/opt/jdk\n", false},
             {"echo export JAVA_HOME=/opt/jdk\n", false},
         }) {
        SCOPED_TRACE(c.zprofile);
        Rig rig;
        rig.files->addFile(kZprofile, c.zprofile);
        const auto events = setJavaHome(rig.runner());
        EXPECT_EQ(events.back(), Event::completed(0));
        if (c.alreadySet) {
            EXPECT_EQ(events, (std::vector<Event>{Event::output(kAlreadySet),
                                                  Event::output("Done. Other tools can now find "
                                                                "Java."),
                                                  Event::completed(0)}));
            // When the variable is already set, nothing may be touched: the file keeps its exact
            // text and no backup appears.
            EXPECT_EQ(rig.zprofile(), c.zprofile);
            EXPECT_FALSE(rig.files->contents(kBackup));
        } else {
            EXPECT_EQ(outputLines(events).front(), kWritten);
            EXPECT_EQ(rig.files->contents(kBackup), c.zprofile);
            // The old text stays in front unchanged. It ends with a newline already, so the added
            // one leaves an empty line before the new block.
            EXPECT_TRUE(hasPrefix(rig.zprofile(), std::string(c.zprofile) + "\n"));
        }
    }
}

// The backup keeps its first content even though ~/.zprofile now differs from it. Otherwise a
// later run could replace the user's original text with a file that had already been edited.
TEST(SetJavaHome, AnExistingBackupIsNeverReplaced) {
    Rig rig;
    rig.files->addFile(kZprofile, "export PATH=/x\n");
    rig.files->addFile(kBackup, "the first backup\n");
    const auto events = setJavaHome(rig.runner());
    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_EQ(rig.files->contents(kBackup), "the first backup\n");
    EXPECT_THAT(rig.zprofile(), HasSubstr(kJavaHomeLine));
}

TEST(SetJavaHome, AFailedWriteEndsWithOne) {
    struct Case {
        const char* name;
        std::string_view operation;
        std::string path;
    };
    // One case for each step: reading the file, making the backup, writing the file. The backup
    // case also proves the order, because its failure must leave ~/.zprofile unwritten.
    for (const auto& c : std::vector<Case>{{"unreadable ~/.zprofile", "readString", kZprofile},
                                           {"backup", "createFile", kBackup},
                                           {"~/.zprofile", "writeString", kZprofile}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.files->addFile(kZprofile, "export PATH=/x\n");
        auto runner = rig.runner();
        runner.fs = std::make_shared<test::FaultInjectingFileSystem>(
            rig.files, [&c](std::string_view operation, const std::string& path) {
                if (operation == c.operation && path == c.path)
                    throw PlatformError(EACCES, "Permission denied");
            });
        const auto events = setJavaHome(runner);
        // Exactly two events, the message and the code 1, so the "Done." line must not follow a
        // failure.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_THAT(outputLines(events).front(), ::testing::StartsWith("Couldn't set JAVA_HOME: "));
        EXPECT_EQ(events.back(), Event::completed(1));
        EXPECT_EQ(rig.zprofile(), "export PATH=/x\n");
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
