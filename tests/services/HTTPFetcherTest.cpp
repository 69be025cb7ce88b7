/*
 * Tests the HTTP fetcher against a server on the loopback interface, for bodies kept in memory and
 * for downloads to a file. Server handlers script what is sent and when; the fetcher answers with
 * a body or path plus a response, or throws an error whose code the tests compare. Status codes
 * such as 404 count as answers, while broken connections, stops and exceeded bounds are errors,
 * after which no download file may remain. Time limits are tested on a manual clock that the
 * server or a helper thread advances, with short real pauses that let the client take in the bytes
 * before virtual time moves on.
 */
#include "fakes/LoopbackServer.h"
#include "fakes/ManualClock.h"
#include "services/LiveFileSystem.h"
#include "services/LiveHTTPFetcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using test::LoopbackServer;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// One call of the progress callback. The total is empty when the server announced no length, which
// differs from a total of 0.
struct ProgressCall {
    std::int64_t received;
    std::optional<std::int64_t> total;
    bool operator==(const ProgressCall&) const = default;
};

// gtest finds this function by argument type and uses it to print readable pairs when a comparison
// fails.
void PrintTo(const ProgressCall& call, std::ostream* os) {
    *os << "(" << call.received << ", "
        << (call.total ? std::to_string(*call.total) : std::string("none")) << ")";
}

// Runs the operation and gives back the code of the URLError it throws. Exceptions of other types
// pass through to gtest. When nothing is thrown the failure is recorded here, and the code unknown
// is returned so that the caller can go on.
URLError::Code urlCodeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const URLError& error) {
        return error.urlCode();
    }
    ADD_FAILURE() << "no URLError was thrown";
    return URLError::Code::unknown;
}

// Every test gets a private temporary folder of its own (through TMPDIR), so that downloads
// left behind can be seen.
class HTTPFetcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the variable is replaced. An unset variable is remembered as no value, so
        // that TearDown can unset it again and not leave it empty.
        if (const char* old = std::getenv("TMPDIR"))
            oldTemporaryDirectory_ = old;
        // mkdtemp writes the final name over the six X characters, so it needs a buffer it may
        // change and not a literal.
        std::string pattern = (fs::temp_directory_path() / "qrvn-http-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        temporaryDirectory_ = pattern;
        setenv("TMPDIR", temporaryDirectory_.c_str(), 1);
    }

    void TearDown() override {
        server.stop();
        if (oldTemporaryDirectory_)
            setenv("TMPDIR", oldTemporaryDirectory_->c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(temporaryDirectory_);
    }

    // The timeout is the longest time without progress, not a limit on the whole request.
    URLRequest request(std::string_view path, double timeout = 10) const {
        URLRequest r;
        r.url = server.url(path);
        r.timeoutInterval = timeout;
        return r;
    }

    // Lists files by the prefix that the fetcher gives its downloads. As TMPDIR points to a
    // private folder, a hit can only come from this test.
    std::vector<std::string> downloadsLeft() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temporaryDirectory_))
            if (entry.path().filename().string().rfind("qrvn-download-", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Downloads (of at most `maximum` bytes) and records every progress call.
    std::pair<fs::path, URLResponse> downloadRecording(const URLRequest& r,
                                                       std::vector<ProgressCall>& calls,
                                                       std::stop_token stop = {},
                                                       std::int64_t maximum = 100'000'000) {
        // The calls go into the caller's vector and not into the result, so those made before an
        // exception can still be examined.
        return fetcher.download(
            r, maximum,
            [&](std::int64_t received, std::optional<std::int64_t> total) {
                calls.push_back({received, total});
            },
            stop);
    }

    LoopbackServer server;
    LiveHTTPFetcher fetcher;
    fs::path temporaryDirectory_;
    std::optional<std::string> oldTemporaryDirectory_;
};

// --- data -------------------------------------------------------------------------------

TEST_F(HTTPFetcherTest, DataReturnsAnErrorPageLikeAnyBody) {
    server.on("/missing", LoopbackServer::respond(404, "no such page", {{"X-Reason", "gone"}}));
    const auto [body, response] = fetcher.data(request("/missing"));
    EXPECT_EQ(std::string(body.begin(), body.end()), "no such page");
    EXPECT_EQ(response.statusCode, 404);
    EXPECT_EQ(response.url, server.url("/missing"));
    // The 12 is the length of "no such page".
    EXPECT_EQ(response.expectedContentLength, 12);
    EXPECT_THAT(response.headers,
                ::testing::Contains(std::pair<std::string, std::string>("X-Reason", "gone")));
}

// The Location is relative and has to be resolved against the first address. The response
// describes the last hop, in its status as well as in its address.
TEST_F(HTTPFetcherTest, DataFollowsRedirectsAndReportsTheFinalAddress) {
    server.on("/old", LoopbackServer::respond(302, "", {{"Location", "/new"}}));
    server.on("/new", LoopbackServer::respond(200, "moved here"));
    const auto [body, response] = fetcher.data(request("/old"));
    EXPECT_EQ(std::string(body.begin(), body.end()), "moved here");
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.url, server.url("/new"));
}

TEST_F(HTTPFetcherTest, ARequestForHTTPSOnlyRefusesAPlainAddressBeforeSendingAnything) {
    // (A redirect from https to a plain address is refused by the same rule: see the simulated
    // Mac's direct-download tests, whose internet speaks https.)
    server.on("/old", LoopbackServer::respond(302, "", {{"Location", "/new"}}));
    server.on("/new", LoopbackServer::respond(200, "moved here"));
    // One path would redirect and the other would answer directly. Both are refused for their
    // scheme, so neither handler gets to run.
    for (const char* path : {"/old", "/new"}) {
        SCOPED_TRACE(path);
        URLRequest r = request(path);
        r.httpsOnly = true;
        EXPECT_EQ(urlCodeOf([&] { fetcher.data(r); }), URLError::Code::unsupportedURL);
        std::vector<ProgressCall> calls;
        EXPECT_EQ(urlCodeOf([&] { downloadRecording(r, calls); }), URLError::Code::unsupportedURL);
        EXPECT_THAT(downloadsLeft(), IsEmpty());
    }
    EXPECT_TRUE(server.requests().empty()) << "the plain address was never asked for";
}

TEST_F(HTTPFetcherTest, DataSendsTheRequestAsBuilt) {
    server.on("/post", LoopbackServer::respond(201, "made"));
    URLRequest r = request("/post");
    r.httpMethod = "POST";
    r.setValue("application/json", "Content-Type");
    r.setValue("Bearer abc", "Authorization");
    const std::string payload = R"([{"a":1}])";
    r.httpBody.assign(payload.begin(), payload.end());

    const auto [body, response] = fetcher.data(r);
    EXPECT_EQ(response.statusCode, 201);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The body must arrive byte for byte, without being parsed or formatted again.
    EXPECT_EQ(requests[0].body, payload);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer abc");
}

// A line break inside a value would let its second half pass for a header of its own. The value is
// refused before a request is sent, with a PlatformError and not a URLError.
TEST_F(HTTPFetcherTest, RefusesAHeaderThatWouldSplitTheRequest) {
    URLRequest r = request("/any");
    r.setValue("x\r\nInjected: yes", "X-Value");
    EXPECT_THROW(fetcher.data(r), PlatformError);
    EXPECT_THAT(server.requests(), IsEmpty());
}

// No server listens here, so the connection itself fails and there is no response to report.
TEST_F(HTTPFetcherTest, AClosedPortCannotBeConnectedTo) {
    URLRequest r;
    r.url = LoopbackServer::closedPortURL("/x");
    EXPECT_EQ(urlCodeOf([&] { fetcher.data(r); }), URLError::Code::cannotConnectToHost);
}

// The URL could be read as a local file, but the fetcher accepts web addresses alone.
TEST_F(HTTPFetcherTest, ANonHTTPAddressIsRefused) {
    URLRequest r;
    r.url = "file:///etc/passwd";
    EXPECT_EQ(urlCodeOf([&] { fetcher.data(r); }), URLError::Code::unsupportedURL);
}

TEST(HTTPFetcherIdleTimeout, ABodyThatStopsFlowingTimesOutAfterTheIdleInterval) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveHTTPFetcher fetcher(clock);
    LoopbackServer server;
    server.on("/stall", LoopbackServer::stallAfterHeaders(1000));
    URLRequest r;
    r.url = server.url("/stall");
    r.timeoutInterval = 30;

    // Written by the test thread and read by the helper, hence atomic. It is declared before the
    // helper, which is joined first on the way out and so does not outlive it.
    std::atomic<bool> finished = false;
    std::jthread advancer([&] {
        // Virtual time must not start to run before the request has reached the server, or the
        // timeout could strike while still connecting.
        server.waitForRequests(1);
        while (!finished) { // virtual seconds pass quickly once the server has answered
            // Thirty idle seconds take about six steps, so the test needs a fraction of a real
            // second.
            clock->advance(5.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    EXPECT_EQ(urlCodeOf([&] { fetcher.data(r); }), URLError::Code::timedOut);
    // Ends the helper's loop. The thread is joined when it goes out of scope, and without this the
    // join would not return.
    finished = true;
}

TEST(HTTPFetcherIdleTimeout, TheIntervalCountsFromTheLastProgressNotFromTheStart) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveHTTPFetcher fetcher(clock);
    LoopbackServer server;
    server.on("/trickle", [&](const LoopbackServer::Request&, LoopbackServer::Connection& c) {
        c.sendHead(200, {}, 3);
        for (const char* piece : {"a", "b", "c"}) {
            c.send(piece);
            // The real pause lets the client receive the byte before the clock jumps. Each gap is
            // then 20 virtual seconds, under the limit of 30, though the total of 60 is above it.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            clock->advance(20.0); // 60 s in all, but never 30 s without a byte
        }
    });
    URLRequest r;
    r.url = server.url("/trickle");
    r.timeoutInterval = 30;
    const auto [body, response] = fetcher.data(r);
    EXPECT_EQ(std::string(body.begin(), body.end()), "abc");
}

TEST_F(HTTPFetcherTest, AStopRequestCancelsAWaitingRequestPromptly) {
    server.on("/stall", LoopbackServer::stallAfterHeaders(1000));
    std::stop_source stop;
    std::jthread canceller([&] {
        // Waits until the request has arrived, so that the stop meets a fetcher waiting for the
        // body and not one that has yet to connect.
        server.waitForRequests(1);
        stop.request_stop();
    });
    EXPECT_EQ(urlCodeOf([&] { fetcher.data(request("/stall", 60), stop.get_token()); }),
              URLError::Code::cancelled);
}

// --- download ---------------------------------------------------------------------------

struct BlockCase {
    std::size_t length;
    std::vector<ProgressCall> calls;
};

// Progress is reported after each full block and once more for a shorter rest. For 524,298 bytes
// the calls come at 262,144, 524,288 and 524,298. A body that ends exactly on a block gets no
// extra call, and an empty one gets none at all.
TEST_F(HTTPFetcherTest, DownloadWritesBlocksAndReportsAfterEach) {
    constexpr std::int64_t block = LiveHTTPFetcher::downloadBlockSize;
    const BlockCase cases[] = {
        {262'144, {{block, block}}}, // one whole block; the end adds no call
        {0, {}},                     // an empty body: an empty file and no call
        {2 * 262'144 + 10,
         {{block, 2 * block + 10}, {2 * block, 2 * block + 10}, {2 * block + 10, 2 * block + 10}}},
        {100, {{100, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        server.on("/file", LoopbackServer::respondWithBytes(c.length));
        std::vector<ProgressCall> calls;
        const auto [path, response] = downloadRecording(request("/file"), calls);
        EXPECT_THAT(calls, ElementsAreArray(c.calls));
        // The contents follow a known pattern, so a block that is lost, repeated or out of order
        // shows up even when the size is right.
        EXPECT_EQ(readFileBytes(path), LoopbackServer::patternBytes(c.length));
        EXPECT_EQ(path.parent_path(), temporaryDirectory_);
        // The name holds a random UUID in capitals: the 4 marks its kind, and 8, 9, A or B its
        // variant.
        EXPECT_TRUE(
            std::regex_match(path.filename().string(),
                             std::regex("qrvn-download-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-"
                                        "[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.tmp")))
            << path;
        // The mode is compared exactly, so a download is closed to other users whatever the
        // process's mask is.
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        // After a successful download the file belongs to the caller, who has to remove it.
        fs::remove(path);
    }
}

TEST_F(HTTPFetcherTest, DownloadWithoutALengthHasNoTotal) {
    server.on("/unsized", [](const LoopbackServer::Request&, LoopbackServer::Connection& c) {
        c.sendHead(200); // no Content-Length: the body ends when the connection closes
        c.send(LoopbackServer::patternBytes(300'000));
    });
    std::vector<ProgressCall> calls;
    const auto [path, response] = downloadRecording(request("/unsized"), calls);
    // An unknown length is reported as -1 in the response and as no value in the progress calls.
    // The end of the connection then counts as the end of the body.
    EXPECT_EQ(response.expectedContentLength, -1);
    EXPECT_THAT(calls, ElementsAre(ProgressCall{262'144, std::nullopt},
                                   ProgressCall{300'000, std::nullopt}));
    EXPECT_EQ(fs::file_size(path), 300'000u);
}

TEST_F(HTTPFetcherTest, DownloadOfAnErrorPageIsNoFailure) {
    server.on("/gone", LoopbackServer::respond(404, "not here"));
    std::vector<ProgressCall> calls;
    // The error page is saved like any other body, so a caller has to look at the status before
    // using the file.
    const auto [path, response] = downloadRecording(request("/gone"), calls);
    EXPECT_EQ(response.statusCode, 404);
    EXPECT_EQ(readFileBytes(path), "not here");
}

TEST_F(HTTPFetcherTest, ADroppedConnectionLeavesNoFileBehind) {
    // Announces 1,000,000 bytes and breaks off after 600,000. Two whole blocks make 524,288; the
    // 75,712 bytes behind them are not reported, since their block was not finished.
    server.on("/drop", LoopbackServer::dropAfter(1'000'000, 600'000));
    std::vector<ProgressCall> calls;
    EXPECT_EQ(urlCodeOf([&] { downloadRecording(request("/drop"), calls); }),
              URLError::Code::networkConnectionLost);
    EXPECT_THAT(calls,
                ElementsAre(ProgressCall{262'144, 1'000'000}, ProgressCall{524'288, 1'000'000}));
    EXPECT_THAT(downloadsLeft(), IsEmpty());
}

TEST_F(HTTPFetcherTest, AFailedRequestCreatesNoFile) {
    URLRequest r;
    r.url = LoopbackServer::closedPortURL("/x");
    std::vector<ProgressCall> calls;
    EXPECT_THROW(downloadRecording(r, calls), URLError);
    EXPECT_THAT(downloadsLeft(), IsEmpty());
}

// The callback's own exception reaches the caller with its type unchanged, and the partial file is
// removed on the way.
TEST_F(HTTPFetcherTest, AFailingProgressCallbackEndsTheDownloadAndRemovesTheFile) {
    server.on("/file", LoopbackServer::respondWithBytes(600'000));
    EXPECT_THROW(fetcher.download(request("/file"), 1'000'000,
                                  [](std::int64_t, std::optional<std::int64_t>) {
                                      throw std::runtime_error("listener failed");
                                  }),
                 std::runtime_error);
    EXPECT_THAT(downloadsLeft(), IsEmpty());
}

TEST_F(HTTPFetcherTest, CancellingADownloadRemovesTheFile) {
    server.on("/partial", [](const LoopbackServer::Request&, LoopbackServer::Connection& c) {
        c.sendHead(200, {}, 1'000'000);
        c.send(LoopbackServer::patternBytes(300'000));
        // Keeps the connection open after 300,000 bytes. If the server closed it, the download
        // could end as a lost connection before the stop was noticed.
        c.waitForClose();
    });
    std::stop_source stop;
    std::vector<ProgressCall> calls;
    const auto cancelAfterFirstBlock = [&](std::int64_t received,
                                           std::optional<std::int64_t> total) {
        calls.push_back({received, total});
        // The stop is requested from inside the callback, while the fetcher is still busy with the
        // first block. One recorded call shows that it takes effect before another block is
        // reported.
        stop.request_stop();
    };
    EXPECT_EQ(urlCodeOf([&] {
                  fetcher.download(request("/partial", 60), 1'000'000, cancelAfterFirstBlock,
                                   stop.get_token());
              }),
              URLError::Code::cancelled);
    EXPECT_THAT(calls, ElementsAre(ProgressCall{262'144, 1'000'000}));
    EXPECT_THAT(downloadsLeft(), IsEmpty());
}

// --- bounds -----------------------------------------------------------------------------

// Headers without a length, then body bytes until the client leaves (or `bound` bytes).
LoopbackServer::Handler endlessBody(std::size_t bound) {
    // Captures the bound by value, because the handler runs after this function has returned. A
    // send that fails means the client has left and ends the loop; the bound ends it if the client
    // reads on.
    return [bound](const LoopbackServer::Request&, LoopbackServer::Connection& c) {
        c.sendHead(200);
        const std::string piece = LoopbackServer::patternBytes(1 << 20);
        for (std::size_t sent = 0; sent < bound && c.send(piece); sent += piece.size()) {
        }
    };
}

// `length` pattern bytes, with or without a Content-Length; then the connection closes.
LoopbackServer::Handler bodyOf(std::size_t length, bool announced) {
    // The two forms reach different checks in the fetcher: an announced length can be judged from
    // the headers, an unannounced one must be counted as it arrives.
    return [=](const LoopbackServer::Request&, LoopbackServer::Connection& c) {
        if (announced)
            c.sendHead(200, {}, length);
        else
            c.sendHead(200);
        c.send(LoopbackServer::patternBytes(length));
    };
}

TEST_F(HTTPFetcherTest, AnEndlessBodyIsCutOffAtTheCapOfABodyInMemory) {
    server.on("/endless", endlessBody(std::size_t(1) << 30));
    EXPECT_EQ(urlCodeOf([&] { fetcher.data(request("/endless")); }),
              URLError::Code::dataLengthExceedsMaximum);
}

// A body size on one side or the other of a limit, and whether the fetcher should take it. Used
// for bodies in memory and for downloads.
struct SizeCase {
    const char* name;
    std::size_t length;
    bool announced;
    bool accepted;
};

// The cap itself is still allowed: 1000 bytes pass and 1001 fail, with or without an announced
// length.
TEST_F(HTTPFetcherTest, ABodyInMemoryIsRefusedPastItsCapWhetherAnnouncedOrNot) {
    LiveHTTPFetcher capped(Clock::system(), {.dataBytes = 1000});
    const SizeCase cases[] = {
        {"exactly the cap, announced", 1000, true, true},
        {"exactly the cap, unannounced", 1000, false, true},
        {"one byte over, announced", 1001, true, false},
        {"one byte over, unannounced", 1001, false, false},
        {"far over, announced", 5'000'000, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/body", bodyOf(c.length, c.announced));
        if (c.accepted)
            EXPECT_EQ(capped.data(request("/body")).first.size(), c.length);
        else
            EXPECT_EQ(urlCodeOf([&] { capped.data(request("/body")); }),
                      URLError::Code::dataLengthExceedsMaximum);
    }
}

// The smaller of the two caps applies. A request's 500 under the fetcher's 1000 refuses 501 bytes,
// and a request's 5000 still leaves 1000 in force, so 1001 bytes are refused.
TEST_F(HTTPFetcherTest, ARequestMayLowerTheCapOfABodyInMemoryButNotRaiseIt) {
    LiveHTTPFetcher capped(Clock::system(), {.dataBytes = 1000});
    struct Case {
        const char* name;
        std::int64_t requestCap;
        std::size_t length;
        bool accepted;
    } const cases[] = {
        {"at the request's cap", 500, 500, true},
        {"past the request's cap, under the fetcher's", 500, 501, false},
        {"a request's cap above the fetcher's does not count", 5000, 1001, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The length is not announced, so the cap has to be applied to the bytes as they arrive.
        server.on("/body", bodyOf(c.length, false));
        URLRequest r = request("/body");
        r.maximumBodyBytes = c.requestCap;
        if (c.accepted)
            EXPECT_EQ(capped.data(r).first.size(), c.length);
        else
            EXPECT_EQ(urlCodeOf([&] { capped.data(r); }), URLError::Code::dataLengthExceedsMaximum);
    }
}

TEST_F(HTTPFetcherTest, ADownloadPastItsMaximumFailsAndLeavesNoFile) {
    const SizeCase cases[] = {
        {"exactly the maximum, announced", 600'000, true, true},
        {"exactly the maximum, unannounced", 600'000, false, true},
        {"one byte over, announced: refused at the headers", 600'001, true, false},
        {"one byte over, unannounced: refused after two blocks", 600'001, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/file", bodyOf(c.length, c.announced));
        std::vector<ProgressCall> calls;
        if (c.accepted) {
            const auto [path, response] = downloadRecording(request("/file"), calls, {}, 600'000);
            EXPECT_EQ(fs::file_size(path), c.length);
            fs::remove(path);
            continue;
        }
        EXPECT_EQ(urlCodeOf([&] { downloadRecording(request("/file"), calls, {}, 600'000); }),
                  URLError::Code::dataLengthExceedsMaximum);
        // An announced length over the maximum is refused before the first block. Otherwise
        // 262,144 and 524,288 are reported, and the remaining 75,713 bytes pass the maximum of
        // 600,000.
        EXPECT_EQ(calls.size(), c.announced ? 0u : 2u);
        EXPECT_THAT(downloadsLeft(), IsEmpty());
    }
}

TEST_F(HTTPFetcherTest, AnEndlessDownloadStopsAtItsMaximum) {
    server.on("/endless", endlessBody(std::size_t(1) << 30));
    std::vector<ProgressCall> calls;
    EXPECT_EQ(urlCodeOf([&] { downloadRecording(request("/endless"), calls, {}, 5'000'000); }),
              URLError::Code::dataLengthExceedsMaximum);
    ASSERT_FALSE(calls.empty());
    // Progress must not be reported beyond the maximum. Nineteen whole blocks, or 4,980,736 bytes,
    // fit below it; a twentieth would not.
    EXPECT_LE(calls.back().received, 5'000'000);
    EXPECT_THAT(downloadsLeft(), IsEmpty());
}

// A server that sends one byte, lets a virtual second pass and sends the next, never idle for
// long; the body announces `bodyLength` bytes. With `trickleHead`, the header lines come that
// way too. Stops when the client has gone or after `bytes` bytes.
LoopbackServer::Handler trickle(test::ManualClock& clock, std::size_t bytes, bool trickleHead) {
    // Holds the clock by reference, so the clock must outlive the server. The tests declare it
    // first for that reason.
    return [&clock, bytes, trickleHead](const LoopbackServer::Request&,
                                        LoopbackServer::Connection& c) {
        std::string text;
        // The head is written out as plain text so that it, too, can go out byte by byte; sendHead
        // would send it in one piece.
        if (trickleHead)
            text = "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(bytes, 'x') + "\r\n\r\n";
        else if (!c.sendHead(200, {}, bytes))
            return;
        else
            text = std::string(bytes, 'y');
        for (char byte : text) {
            if (!c.send(std::string_view(&byte, 1)))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            clock.advance(1.0);
        }
    };
}

// At one byte a virtual second the body would need 300 seconds. The idle limit does not help here,
// so the total limit of 10 has to end the request.
TEST(HTTPFetcherTotalTime, ATricklingBodyInMemoryTimesOutAtTheTotalLimit) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveHTTPFetcher fetcher(clock, {.dataTime = Seconds(10)});
    LoopbackServer server;
    server.on("/trickle", trickle(*clock, 300, false));
    URLRequest r;
    r.url = server.url("/trickle");
    r.timeoutInterval = 30; // never reached: a byte comes every virtual second
    EXPECT_EQ(urlCodeOf([&] { fetcher.data(r); }), URLError::Code::timedOut);
}

// A download's body is not held to the total limit, but its headers are. Without that, a server
// could hold a download open before its first body byte for as long as it liked.
TEST(HTTPFetcherTotalTime, TricklingHeadersOfADownloadTimeOutAtTheTotalLimit) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveHTTPFetcher fetcher(clock, {.dataTime = Seconds(10)});
    LoopbackServer server;
    server.on("/trickle", trickle(*clock, 300, true));
    URLRequest r;
    r.url = server.url("/trickle");
    r.timeoutInterval = 30;
    EXPECT_EQ(urlCodeOf([&] { fetcher.download(r, 1000, {}); }), URLError::Code::timedOut);
}

TEST(HTTPFetcherTotalTime, ASlowDownloadBodyIsBoundByItsMaximumNotByTheTotalLimit) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveHTTPFetcher fetcher(clock, {.dataTime = Seconds(10)});
    LoopbackServer server;
    // This is twice the total limit, and the download still succeeds. It is also too short for the
    // minimum rate to matter, which is averaged over 60 seconds.
    server.on("/trickle", trickle(*clock, 20, false)); // 20 virtual seconds
    URLRequest r;
    r.url = server.url("/trickle");
    r.timeoutInterval = 30;
    // An empty progress function is allowed, even though this body would be due a report at its
    // end.
    const auto [path, response] = fetcher.download(r, 1000, {});
    EXPECT_EQ(readFileBytes(path), std::string(20, 'y'));
    fs::remove(path);
}

// A server that announces `bytesPerTick * ticks` bytes and sends `bytesPerTick` of them, lets
// `secondsPerTick` virtual seconds pass, and so on; stops when the client has gone.
LoopbackServer::Handler paced(test::ManualClock& clock, std::size_t bytesPerTick,
                              double secondsPerTick, std::size_t ticks) {
    // The server alone moves the clock, one tick after each piece, so the rate the client sees
    // follows from the two numbers: 500 bytes per 1.0 second is 500 a second.
    return [&clock, bytesPerTick, secondsPerTick, ticks](const LoopbackServer::Request&,
                                                         LoopbackServer::Connection& c) {
        if (!c.sendHead(200, {}, bytesPerTick * ticks))
            return;
        for (std::size_t tick = 0; tick < ticks; ++tick) {
            if (!c.send(std::string(bytesPerTick, 'p')))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            clock.advance(secondsPerTick);
        }
    };
}

TEST(HTTPFetcherMinimumRate, ADownloadBelowItsMinimumRateOverAWindowFailsAsTimedOut) {
    // A window of 60 seconds asks for 60,000 bytes. A byte every 3 seconds brings about 20 and
    // half the rate brings 30,000, so both fail. The last row is idle for 50 seconds at a time,
    // but a single burst of 70,000 covers a window.
    struct Case {
        const char* name;
        std::size_t bytesPerTick;
        double secondsPerTick;
        std::size_t ticks;
        bool arrives;
    } cases[] = {
        // The default bounds: 1000 bytes a second on average over 60 s.
        {"a byte every 3 s, never idle for 20 s", 1, 3.0, 200, false},
        {"half the minimum rate", 500, 1.0, 200, false},
        {"4000 bytes a second for 200 s", 4000, 1.0, 200, true},
        {"more than a minute's worth every 50 s", 70'000, 50.0, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<test::ManualClock>();
        LiveHTTPFetcher fetcher(clock);
        LoopbackServer server;
        server.on("/paced", paced(*clock, c.bytesPerTick, c.secondsPerTick, c.ticks));
        URLRequest r;
        r.url = server.url("/paced");
        r.timeoutInterval = 60; // never reached
        // Read from the manual clock, so the duration below is in virtual seconds and does not
        // depend on the machine's speed.
        const auto start = clock->now();
        if (c.arrives) {
            const auto [path, response] = fetcher.download(r, 10'000'000, {});
            EXPECT_EQ(fs::file_size(path), c.bytesPerTick * c.ticks);
            fs::remove(path);
            continue;
        }
        EXPECT_EQ(urlCodeOf([&] { fetcher.download(r, 10'000'000, {}); }),
                  URLError::Code::timedOut);
        // One window, give or take the readings' step and the server's last tick.
        const double seconds = std::chrono::duration<double>(clock->now() - start).count();
        // A slow start must not be punished early: the download gets one full window before it is
        // judged.
        EXPECT_GE(seconds, 60.0);
        // For the row with 3-second ticks the upper bound comes to 65 seconds, for the row with
        // 1-second ticks to 63.
        EXPECT_LE(seconds, 60.0 + 1.0 + c.secondsPerTick + 1.0);
    }
}

// The body needs 300 seconds, under its limit of 400, at a rate far below the minimum for
// downloads. It arrives, so that minimum is not applied to bodies in memory.
TEST(HTTPFetcherMinimumRate, ABodyInMemoryKeepsItsTotalLimitInstead) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveHTTPFetcher fetcher(clock, {.dataTime = Seconds(400)});
    LoopbackServer server;
    server.on("/paced", paced(*clock, 1, 3.0, 100)); // 300 virtual seconds at a third of a byte
    URLRequest r;
    r.url = server.url("/paced");
    r.timeoutInterval = 60;
    const auto [body, response] = fetcher.data(r);
    EXPECT_EQ(body.size(), 100u);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
