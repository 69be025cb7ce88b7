// The app-download remedy over fakes: downloads answered from a script, the checking tools
// scripted to pass, the file system in memory, every wait on the manual clock.

#include "fakes/StreamReading.h"
#include "runner/SetupRemediationRunner.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;

// Runs SetupRemediationRunner's app download from start to finish and compares the whole event
// stream, the files left behind and the requests sent. A test scripts an answer with serve, which
// also tells the fake ditto and codesign what to produce; run then starts the remedy and collects
// its events. The download fake, the tool fake and the runner share one in-memory file system, so
// a file written by one is seen by the others. Answers and runner settings have to be in place
// before run is called. The last tests call writePellumHandoff directly, without a stream.
constexpr std::int64_t MiB = 1'048'576;
const std::string kHome = "/Users/alex";
const std::string kHandoffFile = kHome + "/Library/Application Support/Pellum/setup-handoff.json";

// Downloads answered per address: the progress samples handed to the installer, then a file in
// the in-memory file system, or an error. An address without an answer gets 404.
class ScriptedDownloads final : public HTTPFetching {
public:
    // Filled by position in the tests, so the order of the members matters: {200, {MiB}, MiB,
    // std::nullopt} is status, samples, total, error.
    struct Answer {
        int status = 200;
        std::vector<std::int64_t> received; // the progress samples, in order
        // Without a value, progress gets no total and the response reports a length of -1.
        std::optional<std::int64_t> total;
        // Wins over everything else: it is thrown before any sample is reported or file made,
        // though the request is still recorded.
        std::optional<URLError::Code> error;
    };

    explicit ScriptedDownloads(std::shared_ptr<test::InMemoryFileSystem> fs) : fs_(std::move(fs)) {}

    // A second answer for the same address replaces the first. The map is read without the mutex,
    // so answers are set before a run starts.
    void on(const std::string& url, Answer answer) { answers_[url] = std::move(answer); }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest& request,
                                                           std::stop_token) override {
        // Recorded even though the reply is 404 with no body, so a test that expects no requests
        // also notices this kind.
        record(request);
        return {{}, {request.url, 404, {}, -1}};
    }
    std::pair<std::filesystem::path, URLResponse> download(const URLRequest& request, std::int64_t,
                                                           const DownloadProgress& progress,
                                                           std::stop_token) override {
        const int number = record(request);
        const auto found = answers_.find(request.url);
        if (found == answers_.end())
            return {{}, {request.url, 404, {}, -1}};
        const Answer& answer = found->second;
        if (answer.error)
            throw URLError(*answer.error);
        for (const auto received : answer.received)
            progress(received, answer.total);
        // The request's number keeps the paths apart within one instance: the first request gives
        // qrvn-download-1.tmp, the second qrvn-download-2.tmp. The file is made whatever the
        // status, so a 500 answer also comes with a file and the caller has to go by the status.
        const std::string file = "/private/tmp/qrvn-download-" + std::to_string(number) + ".tmp";
        fs_->addFile(file, "zip", 0600);
        return {file, {request.url, answer.status, {}, answer.total.value_or(-1)}};
    }
    SampleResult sample(const URLRequest&, std::int64_t, double, std::stop_token) override {
        throw URLError(URLError::Code::unsupportedURL);
    }

private:
    // Adds and counts under one lock, so two requests at the same time can't get the same number.
    int record(const URLRequest& request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.url);
        return static_cast<int>(requests_.size());
    }

    std::shared_ptr<test::InMemoryFileSystem> fs_;
    std::map<std::string, Answer> answers_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

class RefusingDefaultApps final : public DefaultAppSetting {
public:
    bool refuses = false;
    void setDefaultApp(const std::filesystem::path&, const std::vector<std::string>&) override {
        if (refuses)
            throw PlatformError(1, "refused");
    }
};

DownloadableApp makeApp(const std::string& name) {
    // Name, slug and bundle are tied together: "Foo" gives slug foo and bundle Foo.app. The fake
    // tools find their answers through these same values.
    DownloadableApp app;
    app.slug = lowercased(name);
    app.displayName = name;
    app.bundleName = name + ".app";
    app.downloadURL = "https://dl.maker.test/" + name + ".zip";
    app.teamIdentifier = "ABCDE12345";
    app.fileKind = DownloadableApp::FileKind::zip;
    return app;
}

PellumHandoff handoffRecord() {
    PellumHandoff record;
    record.installSource = "qrvn-free";
    record.setupAppVersion = "2.4 (311)";
    record.experience = "some";
    record.workplace = "not-asked";
    record.runContext = "production";
    record.runID = "0b6c3c8e-96b4-4a8e-9d0f-1f2a3b4c5d6e";
    record.sessionID = "7d1e2f30-4a5b-4c6d-8e7f-8091a2b3c4d5";
    return record;
}

class AppDownloadRemedyTest : public ::testing::Test {
protected:
    AppDownloadRemedyTest() {
        fs->addDirectory("/Applications");
        fs->addDirectory("/private/tmp");
        // Tools that pass every check: ditto leaves the served app's bundle, signed by its team.
        process->fallback([this](const test::FakeProcessRunner::Call& call) {
            const auto& a = call.arguments;
            if (call.executable == "/usr/bin/ditto" && a.size() == 4 && a[0] == "-x") {
                // The archive is named after the slug, so foo.zip has the stem foo, which leads to
                // Foo.app, created inside the destination folder a[3].
                const auto file = std::filesystem::path(a[2]).stem().string();
                fs->addDirectory(a[3] + "/" + bundleBySlug[file]);
                return ProcessResult{0, "", ""};
            }
            if (call.executable == "/usr/bin/codesign" && a.size() == 2 && a[0] == "-dv") {
                const auto bundle = std::filesystem::path(a[1]).filename().string();
                // The text goes in the last field because codesign prints its -dv details to
                // standard error. The team is the one serve noted for this bundle, so it matches
                // what the app expects.
                return ProcessResult{0, "",
                                     "Executable=x\nTeamIdentifier=" + teamByBundle[bundle] + "\n"};
            }
            // Any other tool or set of arguments counts as a success that prints nothing.
            return ProcessResult{0, "", ""};
        });
        // The runner holds its own pointers, so a test that replaces fs or http must assign the
        // new one here as well.
        runner.process = process;
        runner.fs = fs;
        runner.http = http;
        runner.defaultApps = defaultApps;
        runner.clock = clock;
    }

    // Serves the app with one progress sample and the full size.
    void serve(const DownloadableApp& app,
               ScriptedDownloads::Answer answer = {200, {MiB}, MiB, std::nullopt}) {
        bundleBySlug[app.slug] = app.bundleName;
        teamByBundle[app.bundleName] = app.teamIdentifier;
        http->on(app.downloadURL, std::move(answer));
    }

    std::vector<Event> run(const DownloadableApp& app) {
        // Reads the stream to its end, so file and request checks made after run see the finished
        // state.
        auto stream = runner.run(SetupRemediation::downloadApp(app), "");
        return test::readAll(stream);
    }

    void removeIfPresent(const std::string& path) {
        if (fs->fileExists(path))
            fs->removeItem(path);
    }

    // Covers every run since the fixture was built, in call order, because the process fake's log
    // isn't cleared between runs.
    std::vector<std::string> unpackedArchives() const {
        std::vector<std::string> archives;
        for (const auto& call : process->calls())
            if (call.executable == "/usr/bin/ditto")
                archives.push_back(call.arguments.at(2));
        return archives;
    }

    std::map<std::string, std::string> bundleBySlug;
    std::map<std::string, std::string> teamByBundle;
    // Declared before http, whose initializer takes it; members are initialized in order of
    // declaration.
    std::shared_ptr<test::InMemoryFileSystem> fs =
        std::make_shared<test::InMemoryFileSystem>(kHome);
    std::shared_ptr<test::FakeProcessRunner> process = std::make_shared<test::FakeProcessRunner>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<ScriptedDownloads> http = std::make_shared<ScriptedDownloads>(fs);
    std::shared_ptr<RefusingDefaultApps> defaultApps = std::make_shared<RefusingDefaultApps>();
    Runner runner;
};

const DownloadableApp& editorApp() {
    return DownloadableApp::pellum();
}

bool hasFlag(const std::vector<Event>& events) {
    for (const auto& event : events)
        if (event.as<Event::CompletionFlag>())
            return true;
    return false;
}

// Sizes are shown in units of 1,048,576 bytes with one decimal, so 5242880 reads as 5.0 MB.
// Without a total the "of" part is dropped. A failed follow-up still leaves the app installed, but
// adds a line and turns the exit code into 1.
TEST_F(AppDownloadRemedyTest, AnInstallReadsAsLinesAndEndsWithTheInstallersOutcome) {
    const auto foo = makeApp("Foo");
    struct Case {
        const char* name;
        ScriptedDownloads::Answer answer;
        bool refusesDefaultApp;
        std::vector<std::string> lines; // after "Downloading Foo…"
        std::int32_t exitCode;
    };
    const std::vector<Case> cases{
        {"with a total",
         {200, {5242880, 10485760}, 10485760, std::nullopt},
         false,
         {"Downloaded 5.0 MB of 10.0 MB", "Downloaded 10.0 MB of 10.0 MB",
          "Checking that the download is genuine…", "Putting Foo in /Applications…",
          "Foo is installed."},
         0},
        {"without a total",
         {200, {5242880, 10485760}, std::nullopt, std::nullopt},
         false,
         {"Downloaded 5.0 MB", "Downloaded 10.0 MB", "Checking that the download is genuine…",
          "Putting Foo in /Applications…", "Foo is installed."},
         0},
        {"a follow-up fails",
         {200, {MiB}, MiB, std::nullopt},
         true,
         {"Downloaded 1.0 MB of 1.0 MB", "Checking that the download is genuine…",
          "Putting Foo in /Applications…", "Foo is installed.",
          "Foo is installed, but it couldn't be made the app that opens your Markdown files."},
         1},
        {"the download fails",
         {500, {}, std::nullopt, std::nullopt},
         false,
         {"The Foo download didn't work. Check that you're online, then try again."},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An app left by the case before would make this run stop at "already installed" and
        // download nothing.
        removeIfPresent("/Applications/Foo.app");
        auto app = foo;
        // Only the refusing case names an extension, which gives the runner a default app to set
        // and the fake something to refuse.
        if (c.refusesDefaultApp)
            app.defaultForExtensions = {"md"};
        defaultApps->refuses = c.refusesDefaultApp;
        serve(app, c.answer);
        const auto events = run(app);
        auto lines = c.lines;
        lines.insert(lines.begin(), "Downloading Foo…");
        EXPECT_EQ(test::outputLines(events), lines);
        // Stops the test here if nothing was sent, since back() on an empty vector is undefined.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), Event::completed(c.exitCode));
        EXPECT_FALSE(hasFlag(events)); // only the editor app reports the hand-off
    }
}

TEST_F(AppDownloadRemedyTest, AnAppAlreadyThereIsLeftAloneAndSucceeds) {
    // The copy is in the home folder's Applications, not in /Applications, so this shows that
    // either place counts as installed.
    fs->addDirectory(kHome + "/Applications/Foo.app");
    const auto events = run(makeApp("Foo"));
    EXPECT_EQ(events, (std::vector<Event>{
                          Event::output("Downloading Foo…"),
                          Event::output("Foo is already installed at /Users/alex/Applications/"
                                        "Foo.app, so it was left as it is."),
                          Event::completed(0),
                      }));
    EXPECT_TRUE(http->requests().empty());
}

TEST_F(AppDownloadRemedyTest, ACancelledDownloadEndsCanceledWithoutFlagOrCompleted) {
    // The cancellation comes as an error from the download itself, not through the stop token.
    serve(editorApp(), {200, {}, std::nullopt, URLError::Code::cancelled});
    // With a record set, the missing file below shows that the cancellation kept it from being
    // written, not that there was nothing to write.
    runner.pellumHandoff = handoffRecord();
    EXPECT_EQ(run(editorApp()),
              (std::vector<Event>{Event::output("Downloading Pellum…"), Event::canceled()}));
    EXPECT_FALSE(fs->fileExists(kHandoffFile));
}

TEST_F(AppDownloadRemedyTest, TheEditorAppWhileNotOfferedEndsAtOnceWithExitCode1) {
    runner.pellumOfferEnabled = false;
    runner.pellumHandoff = handoffRecord();
    // The download would succeed if tried, so the empty request list shows that the switch stopped
    // the run first.
    serve(editorApp());
    auto stream = runner.run(SetupRemediation::downloadApp(editorApp()), "");
    // Sent, and the stream finished, before run returned.
    std::vector<Event> events;
    bool ended = false;
    // A timeout of zero takes only what is already queued. The ended flag tells a finished stream
    // from one that is merely empty for now.
    while (auto event = stream.nextFor(std::chrono::nanoseconds(0), &ended))
        events.push_back(*event);
    EXPECT_TRUE(ended);
    EXPECT_EQ(events, (std::vector<Event>{Event::completed(1)}));
    EXPECT_TRUE(http->requests().empty());
    EXPECT_FALSE(fs->fileExists(kHandoffFile));
}

TEST_F(AppDownloadRemedyTest, TheEditorAppReportsWhetherItsRecordWasWritten) {
    const auto flag = [](bool written) {
        return Event::completionFlag("pellum_handoff_written", written);
    };
    struct Case {
        const char* name;
        bool alreadyInstalled;
        std::optional<PellumHandoff> handoff;
        bool written;
    };
    const std::vector<Case> cases{
        {"installed with a record", false, handoffRecord(), true},
        {"installed without a record", false, std::nullopt, false},
        {"already installed", true, handoffRecord(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file system for each case, so neither the app nor the record of the case before
        // carries over. The download fake keeps the file system it was built with, so it is
        // rebuilt too.
        fs = std::make_shared<test::InMemoryFileSystem>(kHome);
        fs->addDirectory("/Applications");
        fs->addDirectory("/private/tmp");
        if (c.alreadyInstalled)
            fs->addDirectory("/Applications/Pellum.app");
        http = std::make_shared<ScriptedDownloads>(fs);
        runner.fs = fs;
        runner.http = http;
        runner.pellumHandoff = c.handoff;
        serve(editorApp());
        const auto events = run(editorApp());
        ASSERT_GE(events.size(), 2u);
        // Only the last two events are compared, because the lines before them differ between a
        // fresh install and an app already there. The flag comes just before completed, and a
        // false flag doesn't change exit code 0.
        EXPECT_EQ(std::vector<Event>(events.end() - 2, events.end()),
                  (std::vector<Event>{flag(c.written), Event::completed(0)}));
        EXPECT_EQ(fs->fileExists(kHandoffFile), c.written);
        if (c.written) {
            EXPECT_EQ(fs->readString(kHandoffFile), *handoffRecord().encoded());
            EXPECT_EQ(fs->attributesOfItem(kHandoffFile).posixPermissions, 0600u);
        }
    }
}

TEST_F(AppDownloadRemedyTest, EveryDownloadUsesTheRunnersWorkFolderWhenOneIsSet) {
    const auto foo = makeApp("Foo");
    const auto bar = makeApp("Bar");
    serve(foo);
    serve(bar);
    runner.downloadWorkFolder = kHome + "/Downloads/work";
    EXPECT_EQ(run(foo).back(), Event::completed(0));
    EXPECT_EQ(run(bar).back(), Event::completed(0));
    EXPECT_EQ(unpackedArchives(), (std::vector<std::string>{kHome + "/Downloads/work/foo.zip",
                                                            kHome + "/Downloads/work/bar.zip"}));

    // Without one, each download has a fresh folder of its own.
    runner.downloadWorkFolder.reset();
    // Both apps are still installed from the first half; left there, they would be skipped and no
    // archive unpacked.
    removeIfPresent("/Applications/Foo.app");
    removeIfPresent("/Applications/Bar.app");
    EXPECT_EQ(run(foo).back(), Event::completed(0));
    EXPECT_EQ(run(bar).back(), Event::completed(0));
    auto archives = unpackedArchives();
    // Drops the two archives of the first half, which are still in the log.
    archives.erase(archives.begin(), archives.begin() + 2);
    ASSERT_EQ(archives.size(), 2u);
    const auto folder = [](const std::string& archive) {
        return std::filesystem::path(archive).parent_path();
    };
    EXPECT_NE(folder(archives[0]), folder(archives[1]));
    for (const auto& archive : archives)
        EXPECT_TRUE(folder(archive).filename().string().starts_with("qrvn-download-")) << archive;
}

// ---- the hand-off record ------------------------------------------------------------------

// A record whose encoding is exactly `size` bytes.
PellumHandoff recordOfSize(std::size_t size) {
    auto record = handoffRecord();
    record.runContext.clear();
    const auto base = record.encode().size();
    // Pads runContext by the difference: if the empty form takes 300 bytes, a size of 4095 needs
    // 3795 letters. The size has to be at least the base, as the subtraction is unsigned. The
    // check after it confirms that each x adds exactly one byte.
    record.runContext.assign(size - base, 'x');
    EXPECT_EQ(record.encode().size(), size);
    return record;
}

TEST(PellumHandoffWriteTest, OnlyAnEnabledRecordUnder4096BytesIsWrittenAndPrivately) {
    struct Case {
        const char* name;
        bool enabled;
        std::size_t size;
        bool written;
    };
    // The limit is exclusive: 4095 bytes pass and 4096 don't. The disabled case is well under it,
    // so only the switch can be what stops it.
    const std::vector<Case> cases{
        {"4095 bytes", true, 4095, true},
        {"4096 bytes", true, 4096, false},
        {"not enabled", false, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fs = std::make_shared<test::InMemoryFileSystem>(kHome);
        // The earlier file is readable by others, so a successful write has to tighten the mode to
        // 0600 and not just replace the text.
        fs->addFile(kHandoffFile, "earlier", 0644);
        const auto record = recordOfSize(c.size);
        EXPECT_EQ(Runner::writePellumHandoff(*fs, c.enabled, record), c.written);
        // An earlier file is replaced whole, or stays as it was.
        EXPECT_EQ(fs->readString(kHandoffFile), c.written ? record.encode() : "earlier");
        EXPECT_EQ(fs->attributesOfItem(kHandoffFile).posixPermissions, c.written ? 0600u : 0644u);
    }
}

TEST(PellumHandoffWriteTest, AFolderOrFileThatCannotBeWrittenGivesFalse) {
    // Each round makes one step fail, first the folder and then the file. Both must come back as
    // false, not as an exception.
    for (const std::string failing : {"createDirectory", "writePrivateData"}) {
        SCOPED_TRACE(failing);
        auto inner = std::make_shared<test::InMemoryFileSystem>(kHome);
        test::FaultInjectingFileSystem fs(inner, [&](std::string_view operation, const auto&) {
            if (operation == failing)
                throw PlatformError(EACCES, "Permission denied");
        });
        EXPECT_FALSE(Runner::writePellumHandoff(fs, true, handoffRecord()));
        // Asks the inner file system directly, so the check doesn't pass through the fault hook.
        EXPECT_FALSE(inner->fileExists(kHandoffFile));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
