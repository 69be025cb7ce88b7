// The simulated internet: every host of the engine's addresses and of the fixtures answers on
// 127.0.0.1 over http and https (a certificate the Mac trusts), the controls shape the answers,
// each request is logged, and an unknown host fails as offline.

#include "SimMac.h"
#include "SimulatedInternet.h"

#include "services/LiveHTTPFetcher.h"
#include "services/LiveProcessRunner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace qrvn {
namespace QRVN_UNITY_ID {

// The defaults are what a failed fetch leaves behind: status 0, no body and length -1. The rows
// for failing answers in the table of ControlsShapeTheAnswers expect just these values.
struct Fetched {
    int status = 0;
    std::string body;
    std::int64_t length = -1;
    std::optional<URLError::Code> error;
};

// The idle limit is generous: a loaded machine may keep the server from answering for seconds.
Fetched fetch(const std::string& url, std::vector<std::pair<std::string, std::string>> headers = {},
              double idleSeconds = 20) {
    URLRequest request;
    request.url = url;
    request.headers = std::move(headers);
    request.timeoutInterval = idleSeconds;
    Fetched fetched;
    try {
        // When the fetcher throws, none of the assignments below run, so bytes that came in before
        // a broken connection do not show up in the result.
        auto [body, response] = LiveHTTPFetcher().data(request);
        fetched.status = response.statusCode;
        fetched.body.assign(body.begin(), body.end());
        fetched.length = response.expectedContentLength;
    } catch (const URLError& error) {
        fetched.error = error.urlCode();
    }
    return fetched;
}

// Blank lines and lines that begin with "#" are skipped. A list that cannot be opened gives no
// hosts, which the callers notice by their own checks.
std::vector<std::string> hostnames() {
    std::vector<std::string> hosts;
    std::ifstream file(QRVN_SOURCE_DIR "/simmac/internet/hostnames");
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line.front() != '#')
            hosts.push_back(line);
    return hosts;
}

// The hosts of the addresses in the engine's table of default addresses (the catalogue apps'
// part included, but for the makers' pages, which the user's browser opens).
std::set<std::string> defaultAddressHosts() {
    std::set<std::string> hosts;
    for (const char* name : {"DefaultAddresses.cpp", "CatalogueAppAddresses.cpp"}) {
        std::ifstream file(std::string(QRVN_SOURCE_DIR "/QRVNEngine/services/") + name);
        std::stringstream text;
        text << file.rdbuf();
        // The text needs a variable of its own, because the regex iterators point into it for as
        // long as the loop runs.
        const std::string source = text.str();
        EXPECT_FALSE(source.empty()) << name;
        const std::regex address(R"re((\.page = )?"https?://([A-Za-z0-9.-]+))re");
        for (auto it = std::sregex_iterator(source.begin(), source.end(), address);
             it != std::sregex_iterator(); ++it)
            if (!(*it)[1].matched)
                hosts.insert((*it)[2].str());
    }
    return hosts;
}

QRVN_SIMMAC_SCENARIO(SimulatedInternet, "new-mac");

TEST(SimulatedInternet, ServesEveryHostOfTheDefaultAddresses) {
    // This compares two lists from the source tree and starts no server, so a host added to the
    // engine's addresses but not to the list is reported by name.
    const auto listed = hostnames();
    const std::set<std::string> served(listed.begin(), listed.end());
    const auto wanted = defaultAddressHosts();
    // An empty set would let the loop below pass without checking anything, for instance if the
    // pattern no longer fitted the source.
    ASSERT_FALSE(wanted.empty());
    for (const auto& host : wanted)
        EXPECT_TRUE(served.count(host)) << host << " is missing from simmac/internet/hostnames";
}

TEST(SimulatedInternet, EveryHostAnswersOverHTTPSWithATrustedCertificateAndOverHTTP) {
    test::SimulatedInternet internet;
    ASSERT_TRUE(internet.running());
    const auto hosts = hostnames();
    // A lower bound, so that a missing or nearly empty list cannot make the test pass by leaving
    // little to check.
    ASSERT_GE(hosts.size(), 10u);
    for (const auto& host : hosts) {
        // The file is added while the server is already running. Its text names the host, so an
        // answer taken from another host's folder would be noticed.
        internet.serve(host, "/hello.txt", "hello from " + host);
        for (const std::string scheme : {"https", "http"}) {
            const auto fetched = fetch(scheme + "://" + host + "/hello.txt");
            EXPECT_EQ(fetched.error, std::nullopt) << scheme << "://" << host;
            EXPECT_EQ(fetched.status, 200) << scheme << "://" << host;
            EXPECT_EQ(fetched.body, "hello from " + host);
        }
    }
    // curl of the Mac trusts it too; a path that is served nowhere is a 404.
    LiveProcessRunner process;
    // -sS turns off the progress display but keeps error messages, so the empty standard error
    // expected here means that curl had nothing to complain about. -m 5 keeps a hanging transfer
    // from holding up the test.
    EXPECT_EQ(
        process.run("/usr/bin/curl", {"-sS", "-m", "5", "https://dl.foo-maker.test/hello.txt"}),
        (ProcessResult{0, "hello from dl.foo-maker.test", ""}));
    // The second path tries to climb out of the served folders. Like any path without a file it
    // must be answered with 404, as a complete response and not as a failed connection.
    for (const char* path : {"/missing.zip", "/../../etc/passwd"}) {
        const auto fetched = fetch(std::string("https://dl.foo-maker.test") + path);
        EXPECT_EQ(fetched.error, std::nullopt) << path;
        EXPECT_EQ(fetched.status, 404) << path;
    }
}

TEST(SimulatedInternet, AnUnknownHostFailsAsOffline) {
    test::SimulatedInternet internet;
    const auto fetched = fetch("https://elsewhere.foo-maker.test/Foo.zip");
    ASSERT_TRUE(fetched.error.has_value());
    // Either code will do, as both tell the user that the host could not be reached.
    EXPECT_TRUE(*fetched.error == URLError::Code::cannotFindHost ||
                *fetched.error == URLError::Code::notConnectedToInternet);
    // The empty log shows that the request failed before it got to the server, and was not turned
    // down by it.
    EXPECT_TRUE(internet.requests().empty());
}

TEST(SimulatedInternet, AQueryNamesTheFileBesideItsPath) {
    test::SimulatedInternet internet;
    // Each path is served twice, once plain and once with a query in the file name, so the body
    // tells which of the two files was chosen.
    const std::string host = "dl.foo-maker.test";
    internet.serve(host, "/index.html", "folder");
    internet.serve(host, "/index.html?product=foo&os=osx", "folder with query");
    internet.serve(host, "/api/download", "file");
    internet.serve(host, "/api/download?platform=osx", "file with query");
    // A file named with the exact query wins; otherwise the query is ignored. "/?product=bar" has
    // no file of its own and falls back to index.html, just as "platform=win" falls back to the
    // plain download.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/?product=foo&os=osx", "folder with query"},
        {"/?product=bar", "folder"},
        {"/", "folder"},
        {"/api/download?platform=osx", "file with query"},
        {"/api/download?platform=win", "file"},
    };
    for (const auto& [path, body] : cases) {
        const auto fetched = fetch("https://" + host + path);
        EXPECT_EQ(fetched.status, 200) << path;
        EXPECT_EQ(fetched.body, body) << path;
    }
}

TEST(SimulatedInternet, ControlsShapeTheAnswers) {
    test::SimulatedInternet internet;
    const std::string host = "dl.foo-maker.test";
    const std::string body(300'000, 'x');
    // `rule` is null when the server is to answer normally. `received` counts the bytes of the
    // body that fetch returns, while `length` is the size the response announced, -1 when it
    // announced none.
    struct Case {
        const char* name;
        const char* rule;
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
        std::optional<URLError::Code> error;
        std::size_t received;
        std::int64_t length;
    };
    // The order matters, as the redirect leads to the file that the first row serves. A range from
    // byte 100 leaves 300,000 - 100 = 299,900 bytes and status 206; with ranges off the same
    // request gets all 300,000 and status 200. The truncated and stalled rows expect 0 bytes,
    // though the server sends 1000, because a failed fetch returns no body.
    const std::vector<Case> cases{
        {"plain", nullptr, {}, 200, std::nullopt, body.size(), 300'000},
        {"status", "status 500", {}, 500, std::nullopt, 0, 0},
        {"redirect",
         "redirect https://dl.foo-maker.test/plain",
         {},
         200,
         std::nullopt,
         body.size(),
         300'000},
        {"length", "length none", {}, 200, std::nullopt, body.size(), -1},
        {"ranges",
         nullptr,
         {{"Range", "bytes=100-"}},
         206,
         std::nullopt,
         body.size() - 100,
         300'000 - 100},
        {"noranges",
         "ranges off",
         {{"Range", "bytes=100-"}},
         200,
         std::nullopt,
         body.size(),
         300'000},
        {"truncated", "truncated 1000", {}, 0, URLError::Code::networkConnectionLost, 0, -1},
        {"stalled", "stalled 1000", {}, 0, URLError::Code::timedOut, 0, -1},
        {"dropped", "dropped", {}, 0, URLError::Code::networkConnectionLost, 0, -1},
    };
    for (const auto& c : cases) {
        // The row's name is also its path, so each rule touches only its own row and none has to
        // be cleared in between.
        internet.serve(host, std::string("/") + c.name, body);
        if (c.rule)
            internet.control(host + "/" + c.name, c.rule);
        // Only the stalled answer waits out its limit, which also bounds the connection and the
        // request before any byte comes back: 3 s lets them through on a loaded machine.
        const double limit = c.error == URLError::Code::timedOut ? 3 : 20;
        const auto fetched = fetch("https://" + host + "/" + c.name, c.headers, limit);
        EXPECT_EQ(fetched.error, c.error) << c.name;
        EXPECT_EQ(fetched.status, c.status) << c.name;
        EXPECT_EQ(fetched.body.size(), c.received) << c.name;
        // After an error the length is just the default of Fetched, so there is no announced size
        // to compare.
        if (!c.error) {
            EXPECT_EQ(fetched.length, c.length) << c.name;
        }
    }
    const auto log = internet.requests();
    // The log keeps the server's view. The redirect takes two lines, its own 302 and the request
    // for /plain that followed; the truncated and stalled answers are logged as 200, although the
    // client saw them fail; and a Range header is shown even where it was ignored. The fetches run
    // one after another, so the order is fixed.
    const std::vector<std::string> expected{
        "GET https://dl.foo-maker.test/plain 200",
        "GET https://dl.foo-maker.test/status 500",
        "GET https://dl.foo-maker.test/redirect 302",
        "GET https://dl.foo-maker.test/plain 200",
        "GET https://dl.foo-maker.test/length 200",
        "GET https://dl.foo-maker.test/ranges 206 bytes=100-",
        "GET https://dl.foo-maker.test/noranges 200 bytes=100-",
        "GET https://dl.foo-maker.test/truncated 200",
        "GET https://dl.foo-maker.test/stalled 200",
        "GET https://dl.foo-maker.test/dropped dropped",
    };
    EXPECT_EQ(log, expected);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
