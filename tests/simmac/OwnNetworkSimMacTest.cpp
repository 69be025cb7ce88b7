// The simulated Mac's own network: only loopback is up, so a server started inside answers
// and every outside address fails as it does offline.

#include "SimMac.h"

#include "fakes/LoopbackServer.h"
#include "services/LiveHTTPFetcher.h"
#include "services/LiveProcessRunner.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

std::optional<URLError::Code> failureOf(const std::string& url) {
    URLRequest request;
    request.url = url;
    request.timeoutInterval = 5;
    try {
        LiveHTTPFetcher().data(request);
    } catch (const URLError& error) {
        return error.urlCode();
    }
    return std::nullopt;
}

QRVN_SIMMAC_SCENARIO(OwnNetwork, "new-mac");
TEST(OwnNetwork, ALoopbackServerAnswersAndTheOutsideIsOffline) {
    test::LoopbackServer server;
    server.on("/hello", test::LoopbackServer::respond(200, "hello from inside"));
    URLRequest request;
    request.url = server.url("/hello");
    request.timeoutInterval = 5;
    const auto [body, response] = LiveHTTPFetcher().data(request);
    EXPECT_EQ(std::string(body.begin(), body.end()), "hello from inside");

    LiveProcessRunner process;
    EXPECT_EQ(process.run("/usr/bin/curl", {"-sS", "-m", "5", server.url("/hello")}),
              (ProcessResult{0, "hello from inside", ""}));

    // An address outside: no route leaves the Mac. A name: nothing resolves it.
    EXPECT_EQ(failureOf("http://203.0.113.7/"), URLError::Code::notConnectedToInternet);
    const auto named = failureOf("https://www.example.com/");
    EXPECT_TRUE(named == URLError::Code::cannotFindHost ||
                named == URLError::Code::notConnectedToInternet);
    EXPECT_EQ(process.run("/usr/bin/curl", {"-sS", "-m", "5", "http://203.0.113.7/"}).exitCode, 7);
    EXPECT_EQ(process.run("/usr/bin/curl", {"-sS", "-m", "5", "https://www.example.com/"}).exitCode,
              6);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
