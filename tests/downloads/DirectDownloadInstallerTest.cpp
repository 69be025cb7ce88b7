// The direct download installer over fakes: the programs scripted, the file system in memory,
// HTTP answered from a script, every wait on the manual clock.

#include "downloads/DirectDownloadInstaller.h"
#include "fakes/StreamReading.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Event = DirectDownloadInstaller::Event;
using Failure = DirectDownloadInstaller::Failure;
using namespace std::chrono_literals;

constexpr std::int64_t MiB = 1'048'576;

// HTTP answered from a script per address (the last answer repeats); each request is recorded
// with the manual clock's time. A download's body lands in the in-memory file system.
class ScriptedHTTP final : public HTTPFetching {
public:
    // One scripted reply. The defaults describe a plain 200 whose length is known, and the
    // factories below change just what a test cares about.
    struct Answer {
        int status = 200;
        std::string body;
        // When false, progress calls carry no total and the response gives -1 as its expected
        // length.
        bool announcesLength = true;
        // When set, it is thrown in place of a response, after the request has been recorded.
        std::optional<URLError::Code> error;
        std::int64_t progressStep = 0; // bytes between progress calls; 0: one at the end

        static Answer ok(std::string body, std::int64_t progressStep = 0) {
            Answer answer;
            answer.body = std::move(body);
            answer.progressStep = progressStep;
            return answer;
        }
        static Answer withStatus(int status, std::string body = "") {
            Answer answer;
            answer.status = status;
            answer.body = std::move(body);
            return answer;
        }
        static Answer failing(URLError::Code code) {
            Answer answer;
            answer.error = code;
            return answer;
        }
    };
    struct Seen {
        URLRequest request;
        Clock::TimePoint at;
    };

    // Both objects are shared with the test: the installer has to find downloaded files in the
    // same file system, and request times have to come from the same clock as its waits.
    ScriptedHTTP(std::shared_ptr<test::InMemoryFileSystem> fs,
                 std::shared_ptr<test::ManualClock> clock)
        : fs_(std::move(fs)), clock_(std::move(clock)) {}

    // Answers for one address queue up in the order they are added. Add them before the install
    // starts, since the lock isn't taken here.
    void on(const std::string& url, Answer answer) { answers_[url].push_back(std::move(answer)); }

    // Returns a copy made under the lock, because a test may look while an install is still
    // waiting to retry.
    std::vector<Seen> requests() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest& request,
                                                           std::stop_token) override {
        const auto answer = take(request);
        return {std::vector<std::uint8_t>(answer.body.begin(), answer.body.end()),
                response(request, answer)};
    }

    std::pair<std::filesystem::path, URLResponse> download(const URLRequest& request,
                                                           std::int64_t maximumBytes,
                                                           const DownloadProgress& progress,
                                                           std::stop_token) override {
        const auto answer = take(request);
        const auto size = static_cast<std::int64_t>(answer.body.size());
        // Checks the installer's size limit against the scripted body. A body over the limit fails
        // the test, but the download still goes on.
        EXPECT_LE(size, maximumBytes);
        const std::optional<std::int64_t> total =
            answer.announcesLength ? std::optional(size) : std::nullopt;
        // Stops short of the full size, so that the call below reports the end exactly once. With
        // 3 MiB in steps of half a MiB, this loop calls at 0.5, 1, 1.5, 2 and 2.5, and the last
        // call gives 3. An empty body makes no progress call.
        if (answer.progressStep > 0)
            for (std::int64_t at = answer.progressStep; at < size; at += answer.progressStep)
                progress(at, total);
        if (size > 0)
            progress(size, total);
        std::filesystem::path file;
        {
            // The counter gives each download its own file name, so a retry can't land on the file
            // of the first attempt.
            std::lock_guard lock(mutex_);
            file = "/private/tmp/qrvn-download-" + std::to_string(++files_) + ".tmp";
        }
        // The file is made whatever the status, so after a 500 the installer has one to remove as
        // well. The retry test relies on this when it expects an empty temporary folder.
        fs_->addFile(file.string(), answer.body, 0600);
        return {file, response(request, answer)};
    }

    SampleResult sample(const URLRequest&, std::int64_t, double, std::stop_token) override {
        throw URLError(URLError::Code::unsupportedURL);
    }

private:
    // The request is recorded before an answer is chosen, so attempts that end in an error count
    // too. Both happen under one lock, which keeps the order of records and answers the same.
    Answer take(const URLRequest& request) {
        std::lock_guard lock(mutex_);
        seen_.push_back({request, clock_->now()});
        auto& queue = answers_[request.url];
        // An address without a script gets a 404, so a request to the wrong place fails the
        // install instead of hanging it.
        if (queue.empty())
            return Answer::withStatus(404);
        Answer answer = queue.front();
        // The last answer stays in the queue. With a dropped connection and then a 200 scripted,
        // the first request is dropped and the second and later ones get the 200.
        if (queue.size() > 1)
            queue.pop_front();
        if (answer.error)
            throw URLError(*answer.error);
        return answer;
    }

    static URLResponse response(const URLRequest& request, const Answer& answer) {
        return {.url = request.url,
                .statusCode = answer.status,
                .headers = {},
                .expectedContentLength =
                    answer.announcesLength ? static_cast<std::int64_t>(answer.body.size()) : -1};
    }

    std::shared_ptr<test::InMemoryFileSystem> fs_;
    std::shared_ptr<test::ManualClock> clock_;
    // Mutable so that the const requests() can lock it. It guards the answers, the records and the
    // file counter while requests are served.
    mutable std::mutex mutex_;
    std::map<std::string, std::deque<Answer>> answers_;
    std::vector<Seen> seen_;
    int files_ = 0;
};

class RecordingDefaultApps final : public DefaultAppSetting {
public:
    bool refuses = false;
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
    void setDefaultApp(const std::filesystem::path& app,
                       const std::vector<std::string>& extensions) override {
        // Recorded before the refusal, so a refused call can be seen as well.
        calls.emplace_back(app.string(), extensions);
        if (refuses)
            throw PlatformError(1, "refused");
    }
};

// The fixture doesn't create this folder. Most tests expect it to be gone once the install ends,
// whether that went well or not.
const std::string kWorkFolder = "/private/tmp/qrvn-download-TEST";
const std::string kZipURL = "https://dl.foo-maker.test/Foo.zip";

// The smallest app that can be installed: a zip at a fixed address, with no feed, retry, file
// types or command. Its team is the one the fixture's codesign reports, so the team check passes
// until a test changes one of them.
DownloadableApp fooApp() {
    DownloadableApp app;
    app.slug = "foo";
    app.displayName = "Foo";
    app.bundleName = "Foo.app";
    app.downloadURL = kZipURL;
    app.teamIdentifier = "ABCDE12345";
    app.fileKind = DownloadableApp::FileKind::zip;
    return app;
}

// Holds the fakes and builds an installer over them. Tests may swap a fake or change the signing
// team first, because the members are read when an installer is made or a scripted program runs.
class DirectDownloadInstallerTest : public ::testing::Test {
protected:
    DirectDownloadInstallerTest() {
        fs->addDirectory("/Applications");
        fs->addDirectory("/private/tmp");
        // The tools of a Mac on which every step passes: ditto leaves the bundle, the team is
        // the app's, both notarisation checks pass.
        process->fallback([this](const test::FakeProcessRunner::Call& call) {
            const auto& a = call.arguments;
            // Matches the unpacking form, "-x -k archive folder", so a[3] is the target folder.
            // Nothing is really unpacked: an empty bundle simply appears there.
            if (call.executable == "/usr/bin/ditto" && a.size() == 4 && a[0] == "-x") {
                fs->addDirectory(a[3] + "/Foo.app");
                return ProcessResult{0, "", ""};
            }
            // codesign writes signature details to standard error, so the text goes in the last
            // field. The team is read at call time, which lets a test change it after the fixture
            // is built.
            if (call.executable == "/usr/bin/codesign" && a.size() == 2 && a[0] == "-dv")
                return ProcessResult{0, "", "Executable=x\nTeamIdentifier=" + signingTeam + "\n"};
            // Everything else succeeds without output, including the signature and notarisation
            // checks.
            return ProcessResult{0, "", ""};
        });
    }

    // Built anew on each call from the current members, so a test that replaces the file system or
    // the HTTP script gets an installer that uses the new one.
    DirectDownloadInstaller installer() const {
        DirectDownloadInstaller i;
        i.process = process;
        i.http = http;
        i.fs = fs;
        i.defaultApps = defaultApps;
        i.workFolder = kWorkFolder;
        // Selects the entry for 15 when an app lists addresses by macOS version.
        i.macOSMajor = 15;
        i.macOSMinor = 4;
        i.notarizationRetryDelay = Seconds(3);
        // Waits pass when a test advances this clock, so three seconds of retry delay cost no real
        // time.
        i.clock = clock;
        return i;
    }

    // Reads to the end of the stream, so it suits flows without a wait: nothing would advance the
    // clock meanwhile. Tests with a retry hold the stream themselves.
    std::vector<Event> install(const DownloadableApp& app) {
        auto stream = installer().install(app);
        return test::readAll(stream);
    }

    std::vector<std::string> programsRun() const {
        std::vector<std::string> lines;
        for (const auto& call : process->calls())
            lines.push_back(call.commandLine());
        return lines;
    }

    std::string signingTeam = "ABCDE12345";
    std::shared_ptr<test::InMemoryFileSystem> fs = std::make_shared<test::InMemoryFileSystem>();
    std::shared_ptr<test::FakeProcessRunner> process = std::make_shared<test::FakeProcessRunner>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    // Declared after the file system and the clock, since members are initialised in order and
    // this one is built from both.
    std::shared_ptr<ScriptedHTTP> http = std::make_shared<ScriptedHTTP>(fs, clock);
    std::shared_ptr<RecordingDefaultApps> defaultApps = std::make_shared<RecordingDefaultApps>();
};

// ---- failures ---------------------------------------------------------------------------------

TEST(DirectDownloadFailureTest, RawValuesAndSentencesAreTheReportedOnes) {
    // The order matters as well as the text: it has to be that of allFailures(), because the loop
    // compares the two by index.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"feed_failed",
         "The latest Foo download couldn't be found. Check that you're online, then try again."},
        {"download_failed",
         "The Foo download didn't work. Check that you're online, then try again."},
        {"unpack_failed",
         "The Foo download couldn't be opened, so nothing was installed. Try again."},
        {"signature_invalid", "The Foo download didn't pass its safety check, so it wasn't "
                              "installed. (The signature isn't valid.)"},
        {"team_mismatch", "The Foo download didn't pass its safety check, so it wasn't "
                          "installed. (It was signed by someone else.)"},
        {"not_notarized", "The Foo download didn't pass its safety check, so it wasn't "
                          "installed. (Apple hasn't checked it.)"},
        {"no_install_folder", "Foo couldn't be put in your Applications folder, so it wasn't "
                              "installed."},
        {"default_app_failed",
         "Foo is installed, but it couldn't be made the app that opens your Markdown files."},
        {"command_link_failed", "Foo is installed, but its terminal command couldn't be added."},
        {"licence_prompt", "The Foo download asks you to accept a licence before it opens, so "
                           "it was not installed."},
    };
    const auto& all = DirectDownloadInstaller::allFailures();
    // Must stop the test on a mismatch, or the loop could read past the end of the expected list.
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(rawValue(all[i]), expected[i].first);
        EXPECT_EQ(DirectDownloadInstaller::message(all[i], "Foo"), expected[i].second);
        EXPECT_EQ(fromRawValue<Failure>(expected[i].first), all[i]);
    }
    // The raw values are matched exactly: the other spelling of "licence" and a different case
    // both give no value.
    EXPECT_EQ(fromRawValue<Failure>("license_prompt"), std::nullopt);
    EXPECT_EQ(fromRawValue<Failure>("Team_Mismatch"), std::nullopt);
}

TEST(DirectDownloadFailureTest, MatchingFindsTheSentenceOfTheSameAppFirstInCaseOrder) {
    const auto team = DirectDownloadInstaller::message(Failure::teamMismatch, "Foo");
    const auto feed = DirectDownloadInstaller::message(Failure::feedFailed, "Foo");
    struct Case {
        std::string text;
        std::string app;
        std::optional<Failure> expected;
    };
    // The app's name is part of the sentence, so text about Foo doesn't match for Bar. Where two
    // sentences are present, the order of the failures decides, not the order in the text: the
    // feed failure wins though the team failure is written first.
    const std::vector<Case> cases{
        {"Installing Foo…\n" + team + "\n", "Foo", Failure::teamMismatch},
        {"Installing Foo…\n" + team + "\n", "Bar", std::nullopt},
        {team + "\n" + feed, "Foo", Failure::feedFailed}, // the earlier case wins
        {"the foo download didn't work. check that you're online, then try again.", "foo",
         std::nullopt}, // case-sensitive
        {"", "Foo", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectDownloadInstaller::matching(c.text, c.app), c.expected) << c.text;
}

TEST(DirectDownloadFailureTest, OnlyCancellationErrorsOrAStoppedTaskCountAsCancellation) {
    std::stop_source stopped;
    stopped.request_stop();
    const auto cancelled = std::make_exception_ptr(URLError(URLError::Code::cancelled));
    const auto timedOut = std::make_exception_ptr(URLError(URLError::Code::timedOut));
    const auto cancellation = std::make_exception_ptr(CancellationError());
    // An empty token can't have been stopped, so the first three checks depend on the error alone.
    EXPECT_TRUE(DirectDownloadInstaller::isCancellation(cancelled, {}));
    EXPECT_TRUE(DirectDownloadInstaller::isCancellation(cancellation, {}));
    EXPECT_FALSE(DirectDownloadInstaller::isCancellation(timedOut, {}));
    // The same time-out that was no cancellation above becomes one when the task has been stopped.
    EXPECT_TRUE(DirectDownloadInstaller::isCancellation(timedOut, stopped.get_token()));
}

// ---- the flow ---------------------------------------------------------------------------------

TEST_F(DirectDownloadInstallerTest, AnAppAlreadyInAnApplicationsFolderIsLeftAloneWithoutARequest) {
    struct Case {
        const char* name;
        std::vector<std::string> bundles;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"system folder", {"/Applications/Foo.app"}, "/Applications/Foo.app"},
        {"home folder only",
         {"/Users/tester/Applications/Foo.app"},
         "/Users/tester/Applications/Foo.app"},
        {"both",
         {"/Applications/Foo.app", "/Users/tester/Applications/Foo.app"},
         "/Applications/Foo.app"},
    };
    for (const auto& c : cases) {
        // A fresh file system keeps one case's bundle out of the next. The HTTP script is rebuilt
        // too, because it holds on to the file system it was given.
        fs = std::make_shared<test::InMemoryFileSystem>();
        http = std::make_shared<ScriptedHTTP>(fs, clock);
        for (const auto& bundle : c.bundles)
            fs->addDirectory(bundle);
        // With a copy in both places, the system folder is the one reported. The false in the last
        // event means that no follow-up step failed.
        EXPECT_EQ(install(fooApp()), (std::vector<Event>{Event::alreadyInstalled(c.expected),
                                                         Event::completed(false)}))
            << c.name;
        EXPECT_TRUE(http->requests().empty()) << c.name;
        EXPECT_FALSE(fs->fileExists(kWorkFolder)) << c.name;
    }
}

TEST_F(DirectDownloadInstallerTest, AZipAppIsDownloadedUnpackedCheckedAndPlaced) {
    // Half-MiB steps give six progress calls, but just the whole MiBs become events: the calls at
    // 0.5, 1.5 and 2.5 MiB are held back.
    http->on(kZipURL, ScriptedHTTP::Answer::ok(std::string(3 * MiB, 'z'), MiB / 2));
    const auto events = install(fooApp());
    const std::vector<Event> expected{
        Event::downloading(MiB, 3 * MiB),
        Event::downloading(2 * MiB, 3 * MiB),
        Event::downloading(3 * MiB, 3 * MiB),
        Event::checking(),
        Event::installing("/Applications"),
        Event::installed("/Applications/Foo.app"),
        Event::completed(false),
    };
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(fs->fileExists("/Applications/Foo.app"));
    EXPECT_FALSE(fs->fileExists(kWorkFolder));

    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request.timeoutInterval, 20.0);
    EXPECT_TRUE(requests[0].request.httpsOnly);
    const std::string bundle = kWorkFolder + "/unpacked/Foo.app";
    // The exact order is pinned: unpack, verify the signature, read the team, then the two
    // notarisation checks. All the checks name the bundle in the work folder, so they run before
    // anything reaches Applications.
    EXPECT_EQ(programsRun(),
              (std::vector<std::string>{
                  "/usr/bin/ditto -x -k " + kWorkFolder + "/foo.zip " + kWorkFolder + "/unpacked",
                  "/usr/bin/codesign --verify --deep --strict " + bundle,
                  "/usr/bin/codesign -dv " + bundle,
                  "/usr/bin/codesign --verify --deep --strict -R=anchor apple generic and "
                  "certificate leaf[subject.OU] = \"ABCDE12345\" and notarized " +
                      bundle,
                  "/usr/sbin/spctl --assess --type execute " + bundle,
              }));
}

TEST_F(DirectDownloadInstallerTest, TheAddressForTheRunningMacOSIsDownloaded) {
    auto app = fooApp();
    // The app's plain address is left without a script and would answer 404, so the install can
    // succeed only through the entry for 15.
    app.downloadURLByMacOSMajor = {{14, "https://dl.foo-maker.test/Foo-14.zip"},
                                   {15, "https://dl.foo-maker.test/Foo-15.zip"}};
    http->on("https://dl.foo-maker.test/Foo-15.zip", ScriptedHTTP::Answer::ok("zip"));
    EXPECT_EQ(install(app).back(), Event::completed(false));
    ASSERT_EQ(http->requests().size(), 1u);
    EXPECT_EQ(http->requests()[0].request.url, "https://dl.foo-maker.test/Foo-15.zip");
}

TEST_F(DirectDownloadInstallerTest, AFeedAnsweredWith404FailsAsFeedFailed) {
    auto app = fooApp();
    app.downloadURL = "https://updates.foo-maker.test/appcast.xml";
    DownloadableApp::Feed feed;
    feed.kind = DownloadableApp::Feed::Kind::sparkle();
    feed.downloadHost = "dl.foo-maker.test";
    app.feed = feed;
    // The address now serves a feed, so the same kind of 404 is reported as a feed failure and not
    // as a failed download. The single request shows that it isn't tried again and that no
    // download follows.
    http->on(app.downloadURL, ScriptedHTTP::Answer::withStatus(404, "not here"));
    EXPECT_EQ(install(app), (std::vector<Event>{Event::failed(Failure::feedFailed)}));
    EXPECT_EQ(http->requests().size(), 1u);
    EXPECT_FALSE(fs->fileExists(kWorkFolder));
}

TEST_F(DirectDownloadInstallerTest, AFailedDownloadIsRetriedOnce3SecondsLaterOnlyWhenTheAppAllows) {
    struct Case {
        const char* name;
        bool retries;
        ScriptedHTTP::Answer answer;
        std::size_t requests;
    };
    // A bad status and a lost connection are both retried when the app allows it. The one scripted
    // answer repeats, so the second attempt fails too and the outcome is the same with or without
    // a retry.
    const std::vector<Case> cases{
        {"500, retried", true, ScriptedHTTP::Answer::withStatus(500), 2},
        {"500, not retried", false, ScriptedHTTP::Answer::withStatus(500), 1},
        {"dropped, retried", true,
         ScriptedHTTP::Answer::failing(URLError::Code::networkConnectionLost), 2},
        {"timed out, not retried", false, ScriptedHTTP::Answer::failing(URLError::Code::timedOut),
         1},
    };
    for (const auto& c : cases) {
        http = std::make_shared<ScriptedHTTP>(fs, clock);
        http->on(kZipURL, c.answer);
        auto app = fooApp();
        app.retriesDroppedDownload = c.retries;
        // The stream is kept here instead of using the fixture's install(), which would read on
        // and leave no chance to advance the clock.
        auto stream = installer().install(app);
        if (c.retries) {
            // Waits until the installer is really asleep. Advancing the clock earlier could move
            // the time before the wait began, and the wait would then not be over.
            ASSERT_TRUE(clock->waitForSleeperDueIn(3.0)) << c.name;
            EXPECT_EQ(http->requests().size(), 1u) << c.name;
            clock->advance(3.0);
        }
        EXPECT_EQ(test::readAll(stream),
                  (std::vector<Event>{Event::failed(Failure::downloadFailed)}))
            << c.name;
        const auto requests = http->requests();
        ASSERT_EQ(requests.size(), c.requests) << c.name;
        if (c.requests == 2) {
            // The times come from the manual clock, so the gap is exactly three seconds however
            // long the test takes.
            EXPECT_EQ(requests[1].at - requests[0].at, 3s) << c.name;
        }
        EXPECT_FALSE(fs->fileExists(kWorkFolder)) << c.name;
        // Each 500 leaves an empty file in the temporary folder, and the installer has to remove
        // those of both attempts.
        EXPECT_TRUE(fs->contentsOfDirectory("/private/tmp").empty()) << c.name;
    }
}

TEST_F(DirectDownloadInstallerTest, ASecondDownloadThatWorksGoesOn) {
    // The first request takes this answer off the queue, and the retry gets the good one added
    // next.
    http->on(kZipURL, ScriptedHTTP::Answer::failing(URLError::Code::networkConnectionLost));
    http->on(kZipURL, ScriptedHTTP::Answer::ok("zip"));
    auto app = fooApp();
    app.retriesDroppedDownload = true;
    auto stream = installer().install(app);
    ASSERT_TRUE(clock->waitForSleeperDueIn(3.0));
    clock->advance(3.0);
    const auto events = test::readAll(stream);
    EXPECT_EQ(events.back(), Event::completed(false));
    EXPECT_EQ(http->requests().size(), 2u);
}

TEST_F(DirectDownloadInstallerTest, CancellingDuringTheRetryWaitEndsCanceledWithoutASecondRequest) {
    http->on(kZipURL, ScriptedHTTP::Answer::withStatus(500));
    auto app = fooApp();
    app.retriesDroppedDownload = true;
    std::stop_source caller;
    auto stream = installer().install(app, caller.get_token());
    ASSERT_TRUE(clock->waitForSleeperDueIn(3.0));
    // The clock isn't advanced, so the stop request itself has to end the wait. The stream then
    // closes with a cancellation and not with the download failure that led to the wait.
    caller.request_stop();
    EXPECT_EQ(test::readAll(stream), (std::vector<Event>{Event::canceled()}));
    EXPECT_EQ(http->requests().size(), 1u);
    EXPECT_FALSE(fs->fileExists(kWorkFolder));
}

TEST_F(DirectDownloadInstallerTest, ProgressWithoutALengthComesEvery5MiBAndOnceAtTheEnd) {
    // The body comes in steps of 1 MiB, with calls at 1 to 12 MiB and a last one at 12 MiB and 7
    // bytes. Of these, 5 and 10 MiB are reported, and then the true end, though it lies under 3
    // MiB past the last report.
    auto answer = ScriptedHTTP::Answer::ok(std::string(12 * MiB + 7, 'z'), MiB);
    answer.announcesLength = false;
    http->on(kZipURL, answer);
    const auto events = install(fooApp());
    std::vector<Event> downloading;
    // Keeps the download events alone, since the checking and installing events that follow aren't
    // the subject here.
    for (const auto& event : events)
        if (event.as<Event::Downloading>())
            downloading.push_back(event);
    EXPECT_EQ(downloading, (std::vector<Event>{
                               Event::downloading(5 * MiB, std::nullopt),
                               Event::downloading(10 * MiB, std::nullopt),
                               Event::downloading(12 * MiB + 7, std::nullopt),
                           }));
}

TEST_F(DirectDownloadInstallerTest, AWorkFolderThatWasThereKeepsAllButWhatTheInstallPutThere) {
    // The folder exists before the install, so the installer may not remove it whole. It has to
    // take away its own archive and unpacked folder, the stale one included, and leave the notes.
    fs->addDirectory(kWorkFolder);
    fs->addFile(kWorkFolder + "/notes.txt", "mine");
    fs->addDirectory(kWorkFolder + "/unpacked/Stale.app"); // left by an install that was killed
    http->on(kZipURL, ScriptedHTTP::Answer::ok("zip"));
    struct Case {
        const char* name;
        std::string team;
        Event last;
    };
    for (const auto& c :
         std::vector<Case>{{"installed", "ABCDE12345", Event::completed(false)},
                           {"failed", "OTHER", Event::failed(Failure::teamMismatch)}}) {
        // The first round installs the app. If it stayed, the second round would end as already
        // installed and not reach the team check.
        if (fs->fileExists("/Applications/Foo.app"))
            fs->removeItem("/Applications/Foo.app");
        signingTeam = c.team;
        EXPECT_EQ(install(fooApp()).back(), c.last) << c.name;
        // The same folder serves both rounds, so this shows that the clean-up is the same after
        // success and after failure.
        EXPECT_EQ(fs->contentsOfDirectory(kWorkFolder), (std::vector<std::string>{"notes.txt"}))
            << c.name;
    }
}

TEST_F(DirectDownloadInstallerTest, AVolumeThatStaysAttachedIsNeverWalkedInto) {
    auto app = fooApp();
    app.fileKind = DownloadableApp::FileKind::dmg;
    app.downloadURL = "https://dl.foo-maker.test/Foo.dmg";
    http->on(app.downloadURL, ScriptedHTTP::Answer::ok("dmg"));
    const std::string mount = kWorkFolder + "/mount";
    // Replaces the fixture's tools with those of a disk image whose volume can't be detached.
    process->fallback([this, mount](const test::FakeProcessRunner::Call& call) {
        const auto& a = call.arguments;
        // Attaching puts a bundle with contents under the mount point, so that a clean-up that
        // went into the volume would be noticed.
        if (call.executable == "/usr/bin/hdiutil" && a[0] == "attach")
            fs->addDirectory(mount + "/Foo.app/Contents");
        // Every detach fails, the forced one included, so the volume is still there when the
        // clean-up begins.
        if (call.executable == "/usr/bin/hdiutil" && a[0] == "detach")
            return ProcessResult{16, "", "hdiutil: couldn't unmount \"disk4\" - Resource busy"};
        // With two arguments ditto copies a bundle, and the second is the target itself. In the
        // longer form the last argument is a folder, and the bundle appears inside it.
        if (call.executable == "/usr/bin/ditto")
            fs->addDirectory(a.size() == 2 ? a[1] : a[3] + "/Foo.app");
        if (call.executable == "/usr/bin/codesign" && a[0] == "-dv")
            return ProcessResult{0, "", "TeamIdentifier=ABCDE12345"};
        return ProcessResult{0, "", ""};
    });
    EXPECT_EQ(install(app).back(), Event::completed(false));
    EXPECT_TRUE(fs->fileExists("/Applications/Foo.app"));
    // The volume's contents must survive, since removing the work folder with everything in it
    // would delete files on a volume that is still mounted. The downloaded image and the rest are
    // gone; just the mount point stays.
    EXPECT_TRUE(fs->fileExists(mount + "/Foo.app/Contents"));
    EXPECT_EQ(fs->contentsOfDirectory(kWorkFolder), (std::vector<std::string>{"mount"}));
    // The whole list isn't compared, just that a forced detach was tried.
    const auto calls = programsRun();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "/usr/bin/hdiutil detach -force " + mount),
              calls.end());
}

TEST_F(DirectDownloadInstallerTest, AFreshWorkFolderIsClosedToOthersWhileItLives) {
    http->on(kZipURL, ScriptedHTTP::Answer::ok("zip"));
    unsigned mode = 0;
    // This one command has its own answer, because the fallback below gives no output and the team
    // check would find no team.
    process->on("/usr/bin/codesign -dv " + kWorkFolder + "/unpacked/Foo.app",
                ProcessResult{0, "", "TeamIdentifier=ABCDE12345"});
    process->fallback([this, &mode](const test::FakeProcessRunner::Call& call) {
        if (call.executable == "/usr/bin/ditto") {
            // The mode is read while ditto runs, because the folder is gone by the time the
            // install ends. 0700 leaves it open to its owner alone.
            mode = fs->attributesOfItem(kWorkFolder).posixPermissions;
            fs->addDirectory(call.arguments[3] + "/Foo.app");
        }
        return ProcessResult{0, "", ""};
    });
    EXPECT_EQ(install(fooApp()).back(), Event::completed(false));
    EXPECT_EQ(mode, 0700u);
}

TEST_F(DirectDownloadInstallerTest, BothFollowUpsFailingLeaveTheAppInstalled) {
    auto app = fooApp();
    app.defaultForExtensions = {"md", "markdown"};
    app.command = DownloadableApp::Command{"foo", "Contents/Resources/bin/foo"};
    // A folder for the link is there, so the command fails because the program is missing: the
    // scripted ditto leaves an empty bundle.
    fs->addDirectory("/opt/homebrew/bin"); // writable, but the bundle has no such program
    defaultApps->refuses = true;
    http->on(kZipURL, ScriptedHTTP::Answer::ok("zip"));
    const auto events = install(app);
    // The last four events: the app is reported as installed before either follow-up is tried, and
    // a failure of the first doesn't stop the second. The true at the end tells that a follow-up
    // failed.
    const std::vector<Event> tail(events.end() - 4, events.end());
    EXPECT_EQ(tail, (std::vector<Event>{
                        Event::installed("/Applications/Foo.app"),
                        Event::actionFailed(Failure::defaultAppFailed),
                        Event::actionFailed(Failure::commandLinkFailed),
                        Event::completed(true),
                    }));
    EXPECT_TRUE(fs->fileExists("/Applications/Foo.app"));
}

TEST_F(DirectDownloadInstallerTest, AReaderThatLeavesStopsTheInstall) {
    http->on(kZipURL, ScriptedHTTP::Answer::withStatus(500));
    auto app = fooApp();
    app.retriesDroppedDownload = true;
    {
        // Lives in its own block, so that leaving the block destroys the stream while the
        // installer waits to retry. The clock isn't advanced, so nothing else can end that wait.
        auto stream = installer().install(app);
        ASSERT_TRUE(clock->waitForSleeperDueIn(3.0));
    } // the reader leaves during the wait
    // The clean-up may finish after the stream is gone, so this polls in real time. It goes on as
    // soon as the folder has disappeared, and ten seconds is the most it waits before the check
    // below fails.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (fs->fileExists(kWorkFolder) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(fs->fileExists(kWorkFolder));
    // No sleeper left and no second request: the wait was given up, not just left behind.
    EXPECT_EQ(clock->sleepers(), 0);
    EXPECT_EQ(http->requests().size(), 1u);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
