/*
 * Follows events from track() through the queue and the pending file to a scripted poster, with
 * retries, loading at start, masking and shutdown. The service works in the background, so the
 * tests wait for a post, a sleeper, an idle service or a polled condition before they look at
 * posts or files. script() lines up answers, hold() keeps posts unanswered until release(), and a
 * ManualClock lets the retry delays pass without real waiting. Tests with their own folder end the
 * recorder in an inner scope before they delete that folder. The last tests cover the session ID,
 * the run context and the version text.
 */
#include "telemetry/TelemetryService.h"

#include "fakes/FakeTelemetryPoster.h"
#include "fakes/ManualClock.h"
#include "fakes/RecordingKeyValueStore.h"
#include "fakes/TelemetryRecorder.h"
#include "services/LiveFileSystem.h"
#include "support/PlatformError.h"
#include "support/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::ManualClock;
using test::TelemetryRecorder;

// A file that can't be opened reads as empty text, not as an error. decodedEvents rejects empty
// text, so callers that parse the result need the file to exist.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text, unsigned mode = 0600) {
    // An output stream doesn't create folders, so the parents must be there before the file is
    // opened.
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the mode changes and before a service reads it.
    std::ofstream(path, std::ios::binary) << text;
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

// Gives the names in file order, which is the order of the queue. Throws when the file is missing
// or damaged, so check that it exists first when it may not have been written yet.
std::vector<std::string> queuedNames(const std::filesystem::path& pendingFile) {
    std::vector<std::string> names;
    for (const auto& event : decodedEvents(readFile(pendingFile)))
        names.push_back(event.eventName);
    return names;
}

// Gives one name per posted event in posting order, so a retried event appears once for each try.
std::vector<std::string> postedNames(const test::FakeTelemetryPoster& poster) {
    std::vector<std::string> names;
    for (const auto& event : test::recordedEvents(poster.posts()))
        names.push_back(event.name);
    return names;
}

// Waits in real time (at most 10 s) until the condition holds.
template <class Condition> bool eventually(Condition condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more look after the last sleep, so a condition that came true during it still counts.
    return condition();
}

// The version "1.3 (5)" and the fixed session differ from what the service stamps on new events,
// so a test can tell a loaded event from a fresh one.
Event storedEvent(const std::string& name) {
    return Event{"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
                 "2026-01-02T03:04:05.678Z",
                 "1.3 (5)",
                 name,
                 {{"n", JSONValue::integer(1)}}};
}

TEST(TelemetryService, AServerErrorIsTriedThreeTimesAndTheWholeQueueWaitsInThePendingFile) {
    auto clock = std::make_shared<ManualClock>();
    TelemetryRecorder telemetry([&](auto& configuration) { configuration.clock = clock; });
    auto& poster = telemetry.poster();
    // One answer for each of the three tries of "first". They come at clock times 0, 0.5 and 1.5,
    // as the delay doubles from 0.5 to 1.0.
    poster.script({503, 503, 503});

    telemetry.service().track("first", {});
    // The loop must be asleep before the clock moves. Advancing earlier could let the wait begin
    // at the later time, and it would then never end.
    ASSERT_TRUE(clock->waitForSleeperDueIn(0.5));
    EXPECT_EQ(poster.posts().size(), 1u);
    // Tracked during the wait: queued and saved at once, delivered later by the same loop.
    telemetry.service().track("second", {});
    // Saving isn't tied to a post the test could wait for, so the file is polled. Existence is
    // checked first because queuedNames throws on a missing file.
    ASSERT_TRUE(eventually([&] {
        return std::filesystem::exists(telemetry.pendingFile()) &&
               queuedNames(telemetry.pendingFile()).size() == 2;
    }));
    clock->advance(0.5);
    ASSERT_TRUE(clock->waitForSleeperDueIn(1.0));
    EXPECT_EQ(poster.posts().size(), 2u);
    clock->advance(1.0);
    ASSERT_TRUE(telemetry.service().waitUntilIdle());

    // "second" was never posted: an event that keeps failing holds back those behind it, which
    // preserves their order.
    EXPECT_EQ(postedNames(poster), (std::vector<std::string>{"first", "first", "first"}));
    EXPECT_EQ(queuedNames(telemetry.pendingFile()), (std::vector<std::string>{"first", "second"}));
    const std::string onDisk = readFile(telemetry.pendingFile());
    const std::string& session = telemetry.service().sessionID();
    // A canonical UUID maps to itself, so this shows that the service holds its session ID in
    // upper case, the form the file needs too.
    EXPECT_EQ(canonicalUUID(session), session);
    EXPECT_NE(onDisk.find("\"sessionID\":\"" + session + "\""), std::string::npos) << onDisk;

    // The next event starts over with the same head; accepted, the queue empties and the file
    // goes.
    telemetry.service().track("third", {});
    // The script is used up by now and further posts are accepted. The three new posts are
    // "first", "second" and "third", each delivered at its first try.
    ASSERT_TRUE(telemetry.service().waitUntilIdle());
    EXPECT_EQ(postedNames(poster),
              (std::vector<std::string>{"first", "first", "first", "first", "second", "third"}));
    EXPECT_FALSE(std::filesystem::exists(telemetry.pendingFile()));
}

TEST(TelemetryService, EachAnswerDeliversDropsOrKeepsTheEvent) {
    // An empty status stands for a post that got no answer at all. kept says whether the event
    // stays queued after its tries, and an empty logLine means that nothing may be logged.
    struct Case {
        std::optional<int> status;
        bool kept;
        std::string logLine;
    } cases[] = {
        {201, false, ""},
        {204, false, ""},
        {422, false, "Telemetry: dropping event after 422 (likely event_name or schema mismatch)"},
        {404, false, "Telemetry: dropping event after 404 (likely event_name or schema mismatch)"},
        {429, true, ""},
        {408, true, ""},
        {503, true, ""},
        {302, true, ""},
        {std::nullopt, true, ""}, // no connection
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status ? std::to_string(*c.status) : "transport error");
        auto clock = std::make_shared<ManualClock>();
        TelemetryRecorder telemetry([&](auto& configuration) { configuration.clock = clock; });
        auto& poster = telemetry.poster();
        poster.script({c.status});
        // A kept event is tried three times, so it needs three equal answers. A delivered or
        // dropped one uses a single answer, which leaves the post of "second" unscripted and
        // accepted.
        if (c.kept)
            poster.script({c.status, c.status});
        // Holding the first post makes sure "second" is queued before the answer arrives. What
        // happens to it then shows whether the loop moves on or stops.
        poster.hold();
        telemetry.service().track("first", {});
        ASSERT_TRUE(poster.waitForPosts(1));
        telemetry.service().track("second", {});
        poster.release();
        if (c.kept) {
            // Only kept events make the loop sleep. Waiting for a sleeper in the other cases would
            // fail, as their loop goes straight to the next event.
            ASSERT_TRUE(clock->waitForSleeperDueIn(0.5));
            clock->advance(0.5);
            ASSERT_TRUE(clock->waitForSleeperDueIn(1.0));
            clock->advance(1.0);
        }
        ASSERT_TRUE(telemetry.service().waitUntilIdle());
        if (c.kept) {
            EXPECT_EQ(postedNames(poster), (std::vector<std::string>{"first", "first", "first"}));
            EXPECT_EQ(queuedNames(telemetry.pendingFile()),
                      (std::vector<std::string>{"first", "second"}));
        } else {
            // The next event went at once: no wait on the clock was needed.
            EXPECT_EQ(postedNames(poster), (std::vector<std::string>{"first", "second"}));
            EXPECT_FALSE(std::filesystem::exists(telemetry.pendingFile()));
        }
        // Read after the service is idle, so a line logged by the last step is included. Only the
        // dropped events leave one; keeping an event for later is silent.
        const auto lines = telemetry.logLines();
        if (c.logLine.empty())
            EXPECT_TRUE(lines.empty());
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.logLine});
    }
}

TEST(TelemetryService, EventsTrackedOfflineMakeOneFlushLoop) {
    auto clock = std::make_shared<ManualClock>();
    TelemetryRecorder telemetry([&](auto& configuration) { configuration.clock = clock; });
    auto& poster = telemetry.poster();
    poster.script({std::nullopt, std::nullopt, std::nullopt});
    poster.hold();
    // All three are tracked while the post of "one" is held, so the later two find a flush already
    // running.
    for (const char* name : {"one", "two", "three"})
        telemetry.service().track(name, {});
    ASSERT_TRUE(poster.waitForPosts(1));
    poster.release();
    ASSERT_TRUE(clock->waitForSleeperDueIn(0.5));
    clock->advance(0.5);
    ASSERT_TRUE(clock->waitForSleeperDueIn(1.0));
    clock->advance(1.0);
    ASSERT_TRUE(telemetry.service().waitUntilIdle());
    // Three posts are the tries of a single loop. If each tracked event started a loop of its own,
    // there would be more.
    EXPECT_EQ(postedNames(poster), (std::vector<std::string>{"one", "one", "one"}));
    EXPECT_EQ(queuedNames(telemetry.pendingFile()),
              (std::vector<std::string>{"one", "two", "three"}));
}

// The live file system, whose reads wait until the test lets them go.
class HeldReadFileSystem final : public FileSystemOperating {
public:
    // Announces the read, then blocks the calling thread until release(). The lock is given up
    // before the real read, so disk access doesn't hold up a thread in waitForRead() or release().
    // Once released, later reads pass without waiting.
    std::vector<std::uint8_t> readData(const Location& location) const override {
        std::unique_lock lock(mutex_);
        reading_ = true;
        // The reader and the test wait on the same condition variable for different flags, so
        // everyone is woken and checks its own.
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        lock.unlock();
        return live_.readData(location);
    }
    // Returns true at once if a read has already begun, since reading_ is never reset, and false
    // if none begins within 10 s.
    bool waitForRead() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return reading_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    // From here on, calls go straight to the live file system. Only readData waits, so saving is
    // not held up along with the load.
    bool fileExists(const std::string& path) const override { return live_.fileExists(path); }
    std::pair<bool, bool> fileExistsIsDirectory(const std::string& path) const override {
        return live_.fileExistsIsDirectory(path);
    }
    bool isExecutableFile(const std::string& path) const override {
        return live_.isExecutableFile(path);
    }
    Location homeDirectory() const override { return live_.homeDirectory(); }
    Location urlForDirectory(SearchPathDirectory directory, SearchPathDomain domain,
                             const std::optional<Location>& appropriateFor, bool create) override {
        return live_.urlForDirectory(directory, domain, appropriateFor, create);
    }
    void createDirectory(const Location& location, bool intermediate) override {
        live_.createDirectory(location, intermediate);
    }
    std::vector<std::string> contentsOfDirectory(const std::string& path) const override {
        return live_.contentsOfDirectory(path);
    }
    FileAttributes attributesOfItem(const std::string& path) const override {
        return live_.attributesOfItem(path);
    }
    void setAttributes(const FileAttributeChanges& changes, const std::string& path) override {
        live_.setAttributes(changes, path);
    }
    void removeItem(const Location& location) override { live_.removeItem(location); }
    void moveItem(const Location& from, const Location& to) override { live_.moveItem(from, to); }
    std::string readString(const Location& location) const override {
        return live_.readString(location);
    }
    void writeData(const std::vector<std::uint8_t>& data, const Location& location,
                   bool atomically) override {
        live_.writeData(data, location, atomically);
    }
    void writeString(const std::string& text, const Location& location, bool atomically) override {
        live_.writeString(text, location, atomically);
    }
    void writePrivateData(const std::vector<std::uint8_t>& data,
                          const Location& location) override {
        live_.writePrivateData(data, location);
    }

private:
    mutable LiveFileSystem live_;
    // Mutable because readData is const in the interface but has to lock, signal and set reading_.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool reading_ = false;
    // Goes from false to true once and stays there; a new test needs a new object.
    bool released_ = false;
};

TEST(TelemetryService, EventsOfThePendingFileGoBeforeOnesTrackedWhileItLoads) {
    auto fs = std::make_shared<HeldReadFileSystem>();
    const auto folder = std::filesystem::path(makeTemporaryFolder("qrvn-telemetry-load-"));
    const auto pendingFile = folder / "pending-events.json";
    // The file must be in place before the recorder is built, because loading begins without any
    // event being tracked.
    writeFile(pendingFile, encodedEvents({storedEvent("old-1"), storedEvent("old-2")}));
    {
        TelemetryRecorder telemetry([&](auto& configuration) {
            configuration.fs = fs;
            configuration.pendingFileURL = pendingFile;
        });
        // From here the load is known to be under way but can't finish, so "new" is tracked right
        // in the middle of it.
        ASSERT_TRUE(fs->waitForRead());
        telemetry.service().track("new", {});
        fs->release();
        ASSERT_TRUE(telemetry.service().waitUntilIdle());
        // "new" was tracked before the old events were in memory, yet goes last: loaded events are
        // put in front of the queue, not appended.
        EXPECT_EQ(postedNames(telemetry.poster()),
                  (std::vector<std::string>{"old-1", "old-2", "new"}));
        // A loaded event keeps its own session, time and version.
        const auto first = JSONValue::decoded(telemetry.poster().posts().front().body);
        const auto& payload =
            first.as<JSONValue::Array>()->elements.at(0).as<JSONValue::Object>()->members();
        EXPECT_EQ(payload.at("session_id"),
                  JSONValue::string("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
        EXPECT_EQ(payload.at("client_timestamp"), JSONValue::string("2026-01-02T03:04:05.678Z"));
        EXPECT_EQ(payload.at("app_version"), JSONValue::string("1.3 (5)"));
        // A stored event has no app ID. It is added from the running service's configuration when
        // the payload is built.
        EXPECT_EQ(payload.at("app_id"), JSONValue::string("qrvn-test"));
        EXPECT_FALSE(std::filesystem::exists(pendingFile));
    }
    std::filesystem::remove_all(folder);
}

TEST(TelemetryService, APendingFileWithADamagedEventQueuesNothingAndStaysUntilTheNextSave) {
    const auto folder = std::filesystem::path(makeTemporaryFolder("qrvn-telemetry-damaged-"));
    const auto pendingFile = folder / "pending-events.json";
    // The second element lacks "eventName".
    const std::string text =
        R"([{"sessionID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","clientTimestamp":"t",)"
        R"("appVersion":"1","eventName":"fine","eventData":{}},)"
        R"({"sessionID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","clientTimestamp":"t",)"
        R"("appVersion":"1","eventData":{}}])";
    writeFile(pendingFile, text);
    {
        TelemetryRecorder telemetry(
            [&](auto& configuration) { configuration.pendingFileURL = pendingFile; });
        // With nothing queued, idle means that the load has ended, so the checks below see its
        // outcome.
        ASSERT_TRUE(telemetry.service().waitUntilIdle());
        EXPECT_TRUE(telemetry.poster().posts().empty());
        const auto lines = telemetry.logLines();
        ASSERT_EQ(lines.size(), 1u);
        // rfind with position 0 matches only at the start. The text after the prefix describes the
        // error and is left open.
        EXPECT_EQ(lines[0].rfind("Telemetry: couldn't load pending events: ", 0), 0u) << lines[0];
        // A failed load neither deletes nor rewrites the file, so its content isn't lost at once.
        EXPECT_EQ(readFile(pendingFile), text);

        telemetry.service().track("next", {});
        ASSERT_TRUE(telemetry.service().waitUntilIdle());
        // "fine" is absent although its own element was valid, because one damaged element rejects
        // the whole file.
        EXPECT_EQ(postedNames(telemetry.poster()), std::vector<std::string>{"next"});
    }
    std::filesystem::remove_all(folder);
}

TEST(TelemetryService, DisabledRecordsNothingButStillSendsAnOldPendingFile) {
    const auto folder = std::filesystem::path(makeTemporaryFolder("qrvn-telemetry-disabled-"));
    const auto pendingFile = folder / "pending-events.json";
    writeFile(pendingFile, encodedEvents({storedEvent("from-last-run")}));
    {
        TelemetryRecorder telemetry([&](auto& configuration) {
            configuration.disabled = true;
            configuration.pendingFileURL = pendingFile;
        });
        // Being disabled stops new events at track(). Loading and sending what an earlier run left
        // behind go on as usual.
        telemetry.service().track("ignored", {});
        ASSERT_TRUE(telemetry.service().waitUntilIdle());
        EXPECT_EQ(postedNames(telemetry.poster()), std::vector<std::string>{"from-last-run"});
        EXPECT_FALSE(std::filesystem::exists(pendingFile));
    }
    std::filesystem::remove_all(folder);

    // Only the exact text "1" disables telemetry. "true", "0", empty text and an unset variable
    // all leave it on.
    EXPECT_TRUE(telemetryDisabled("1"));
    for (const auto& value : {std::optional<std::string>("true"), std::optional<std::string>("0"),
                              std::optional<std::string>(""), std::optional<std::string>()})
        EXPECT_FALSE(telemetryDisabled(value)) << value.value_or("<unset>");
}

TEST(TelemetryService, ANumberJSONCannotHoldIsSentAsNullAndNeverBlocksTheQueue) {
    TelemetryRecorder telemetry;
    const double nan = std::nan("");
    // NaN and infinity have no form in JSON. If they made encoding fail, this event would stay at
    // the head and "next" would never be sent.
    telemetry.service().track(
        "odd", {{"ratio", JSONValue::real(nan)},
                {"list", JSONValue::array({JSONValue::real(std::numeric_limits<double>::infinity()),
                                           JSONValue::real(0.5)})}});
    telemetry.service().track("next", {});
    ASSERT_TRUE(telemetry.service().waitUntilIdle());
    const auto events = test::recordedEvents(telemetry.poster().posts());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].data.at("ratio"), JSONValue::null());
    // The replacement is made value by value: 0.5 in the same list survives and keeps its place.
    EXPECT_EQ(events[0].data.at("list"),
              JSONValue::array({JSONValue::null(), JSONValue::real(0.5)}));
    EXPECT_EQ(events[1].name, "next");
}

TEST(TelemetryService, MasksTheHomeFolderOfTheUserInEveryTextValue) {
    TelemetryRecorder telemetry([](auto& configuration) {
        // Two rules are at work. The user name is masked after /Users/ and /home/, giving
        // "/Users/~", while a configured home folder is replaced as a whole, so
        // "/srv/people/ann/y" becomes "~/y".
        configuration.userName = "ann";
        configuration.homeFolders = std::vector<std::string>{"/srv/people/ann"};
    });
    telemetry.service().track(
        "paths", {{"mine", JSONValue::string("/Users/ann/Library/x")},
                  {"other", JSONValue::string("/Users/anna/x")},
                  {"linux", JSONValue::string("/home/ann/x and /srv/people/ann/y")},
                  {"nested", JSONValue::array({JSONValue::object(
                                 {{"/Users/ann/", JSONValue::string("/Users/ann/z")}})})}});
    const auto data = telemetry.only("paths");
    EXPECT_EQ(data.at("mine"), JSONValue::string("/Users/~/Library/x"));
    // The name has to match a full path component: "ann" must not match the start of "anna".
    EXPECT_EQ(data.at("other"), JSONValue::string("/Users/anna/x"));
    EXPECT_EQ(data.at("linux"), JSONValue::string("/home/~/x and ~/y"));
    // Masking reaches into lists and objects but changes values only. The key "/Users/ann/" stays
    // as it was.
    EXPECT_EQ(
        data.at("nested"),
        JSONValue::array({JSONValue::object({{"/Users/ann/", JSONValue::string("/Users/~/z")}})}));
    // Without a user name only the home folders are masked.
    EXPECT_EQ(TelemetryService::scrubHomePaths(JSONValue::string("/Users/ann/x"), "", {}),
              JSONValue::string("/Users/ann/x"));
}

TEST(TelemetryService, ThePendingFileIsOnlyEverReadableByItsOwner) {
    const auto folder = std::filesystem::path(makeTemporaryFolder("qrvn-telemetry-private-"));
    const auto pendingFile = folder / "edition" / "pending-events.json";
    // A file left readable by others (written by hand, or by an older build).
    writeFile(pendingFile, "[]", 0644);
    {
        TelemetryRecorder telemetry(
            [&](auto& configuration) { configuration.pendingFileURL = pendingFile; });
        // An accepted event would take the pending file with it. Holding the post keeps the event
        // queued and the file there for stat.
        telemetry.poster().hold();
        telemetry.service().track("first", {});
        ASSERT_TRUE(telemetry.poster().waitForPosts(1));
        // Waits for the first save to replace the "[]" written above; an earlier stat would see
        // the old mode 0644.
        ASSERT_TRUE(eventually([&] { return readFile(pendingFile) != "[]"; }));
        struct stat status {};
        ASSERT_EQ(stat(pendingFile.c_str(), &status), 0);
        // The mask removes the file type bits and keeps the permission and special bits, so 0600
        // means that nobody but the owner has access.
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        telemetry.poster().release();
    }
    std::filesystem::remove_all(folder);
}

TEST(TelemetryService, FinishingBeforeExitStopsThePostSavesEverythingAndPostsNoMore) {
    auto clock = std::make_shared<ManualClock>();
    TelemetryRecorder telemetry([&](auto& configuration) { configuration.clock = clock; });
    auto& poster = telemetry.poster();
    poster.hold(); // the server never answers
    telemetry.service().track("first", {});
    ASSERT_TRUE(poster.waitForPosts(1));
    telemetry.service().track("second", {});

    const auto started = std::chrono::steady_clock::now();
    telemetry.service().finishBeforeExit(std::chrono::seconds(10));
    // The call may take up to 10 s, so returning within 5 shows that it stopped the held post and
    // didn't just run out of time. This is measured in real time, as the manual clock stands
    // still.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // A stopped post counts as undelivered, so "first" keeps its place at the head of the saved
    // queue.
    EXPECT_EQ(queuedNames(telemetry.pendingFile()), (std::vector<std::string>{"first", "second"}));

    // The stopped retry waits ended early and each retry still went, without the clock moving.
    ASSERT_TRUE(telemetry.service().waitUntilIdle());
    EXPECT_EQ(postedNames(poster), (std::vector<std::string>{"first", "first", "first"}));

    // Later events are still kept, but nothing more is posted.
    telemetry.service().track("late", {});
    ASSERT_TRUE(telemetry.service().waitUntilIdle());
    // Still the three tries of "first" from before: "late" is queued and saved but starts no post.
    EXPECT_EQ(poster.posts().size(), 3u);
    EXPECT_EQ(queuedNames(telemetry.pendingFile()),
              (std::vector<std::string>{"first", "second", "late"}));
}

TEST(TelemetryService, EventsAreStampedWithTheSessionTheTimeAndTheVersion) {
    const auto when = std::chrono::sys_days(std::chrono::year(2026) / 1 / 2) +
                      std::chrono::hours(3) + std::chrono::minutes(4) + std::chrono::seconds(5) +
                      std::chrono::milliseconds(678);
    TelemetryRecorder telemetry([&](auto& configuration) {
        // The wall clock gives the timestamps and is separate from the clock that times the
        // retries, so fixing it here doesn't affect any waiting.
        configuration.wallClock = [when] { return std::chrono::system_clock::time_point(when); };
    });
    telemetry.service().track("stamped", {{"k", JSONValue::string("v")}});
    ASSERT_TRUE(telemetry.service().waitUntilIdle());
    const auto body = JSONValue::decoded(telemetry.poster().posts().at(0).body);
    const auto& payload =
        body.as<JSONValue::Array>()->elements.at(0).as<JSONValue::Object>()->members();
    EXPECT_EQ(payload.at("client_timestamp"), JSONValue::string("2026-01-02T03:04:05.678Z"));
    EXPECT_EQ(payload.at("app_version"), JSONValue::string("1.4 (7)"));
    // The service holds its IDs in upper case and the body carries them in lower case, hence the
    // conversion before comparing.
    EXPECT_EQ(payload.at("session_id"),
              JSONValue::string(lowercasedUUID(telemetry.service().sessionID())));
    EXPECT_EQ(payload.at("run_id"), JSONValue::string(lowercasedUUID(telemetry.service().runID())));
    EXPECT_EQ(payload.at("run_context"), JSONValue::string("test"));
    EXPECT_EQ(payload.at("event_data"), JSONValue::object({{"k", JSONValue::string("v")}}));
}

TEST(SessionID, AStoredUUIDIsKeptAndAnythingElseIsReplacedAndStored) {
    auto store = std::make_shared<test::RecordingKeyValueStore>();
    const SessionID session{store, "com.quorvane.test"};
    // The storage key is the given prefix followed by ".session_id".
    const std::string key = "com.quorvane.test.session_id";

    store->set(KeyValue(std::string("not-a-uuid")), key);
    // A stored text that isn't a UUID counts as no ID at all: load() makes a new one and writes it
    // over the old text.
    const std::string fresh = session.load();
    EXPECT_EQ(canonicalUUID(fresh), fresh);
    EXPECT_EQ(store->string(key), fresh);
    // A second load must find the stored ID. Making a new one each time would split one
    // installation into many sessions.
    EXPECT_EQ(session.load(), fresh);

    store->set(KeyValue(std::string("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d")), key);
    // A lower-case UUID is valid and is kept, but returned in the canonical upper case.
    EXPECT_EQ(session.load(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");

    store->set(std::nullopt, key);
    // The same object now gives a different ID, so load() goes by the store on each call and
    // remembers nothing itself.
    const std::string another = session.load();
    EXPECT_NE(another, fresh);
    EXPECT_EQ(store->string(key), another);
}

TEST(TelemetryRunContext, DependsOnTheBuildAndTheVariable) {
    // The variable wins when set, even when empty, with one exception: "release" can't turn a
    // 0.0.0 build into a release, so that pair gives "dev". When it is unset the version decides,
    // "dev" for 0.0.0 and "release" for 1.4.
    struct Case {
        const char* version;
        std::optional<std::string> variable;
        const char* expected;
    } cases[] = {
        {"1.4 (7)", std::nullopt, "release"},
        {"0.0.0 (1)", std::nullopt, "dev"},
        {"1.4 (7)", "ci", "ci"},
        {"0.0.0 (1)", "ci", "ci"},
        {"0.0.0 (1)", "release", "dev"},
        {"1.4 (7)", "", ""},
        {"1.4 (7)", "release", "release"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(telemetryRunContext(c.version, c.variable), c.expected)
            << c.version << " / " << c.variable.value_or("<unset>");
}

TEST(TelemetryAppVersion, FillsMissingPartsWithZeros) {
    EXPECT_EQ(telemetryAppVersion("1.4", "7"), "1.4 (7)");
    // Each part has its own default, "0.0" for the version and "0" for the build, so one can be
    // missing without affecting the other.
    EXPECT_EQ(telemetryAppVersion(std::nullopt, std::nullopt), "0.0 (0)");
    EXPECT_EQ(telemetryAppVersion("2.0", std::nullopt), "2.0 (0)");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
