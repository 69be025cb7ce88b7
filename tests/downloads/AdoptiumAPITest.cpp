/*
 * Checks how the Adoptium client asks for installers and releases, and how it reads the answers.
 * Look-ups run against a loopback server, which shows the request line and headers that went out,
 * while a recording fake shows the time-out and cache policy that no server could see. The
 * decoding tests skip HTTP and hand text straight to the static decoders. JSON builders supply
 * valid answers that a test spoils in one place, and one helper turns whatever was thrown into a
 * string, so that tables can compare failures as text.
 */
#include "downloads/AdoptiumAPI.h"

#include "fakes/LoopbackServer.h"
#include "services/LiveHTTPFetcher.h"
#include "support/DomainError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::LoopbackServer;

// Has 64 lower-case hex digits, the length of a SHA-256 in hex. The tests make bad ones from it by
// dropping or adding a character.
const std::string kChecksum = "0f8c1e2b3a4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7";
const std::string kLink = "https://github.com/adoptium/temurin21-binaries/releases/download/"
                          "jdk-21.0.5%2B11/OpenJDK21U-jdk_aarch64_mac_hotspot_21.0.5_11.pkg";

// The values are pasted in without JSON escaping, so an argument must not hold a quote or a
// backslash.
std::string installerJSON(const std::string& link = kLink, const std::string& checksum = kChecksum,
                          const std::string& name = "OpenJDK21U-jdk_aarch64_mac_hotspot.pkg") {
    return R"({"link":")" + link + R"(","checksum":")" + checksum + R"(","name":")" + name +
           R"(","size":190000000})";
}

// The installer goes in as raw JSON, not as a quoted string, so it has to be a complete JSON
// value.
std::string assetJSON(const std::string& installer = installerJSON(),
                      const std::string& release = "jdk-21.0.5+11") {
    return R"({"binary":{"architecture":"aarch64","image_type":"jdk","installer":)" + installer +
           R"(,"package":{"link":"x"}},"release_name":")" + release + R"(","vendor":"eclipse"})";
}

// What an operation threw, in words a table can hold.
std::string failureOf(const std::function<void()>& operation) {
    // C++ takes the first handler that fits, so an error that would also fit a later one gets the
    // words of the earlier one. A type with no handler here passes through and fails the test.
    try {
        operation();
    } catch (const AdoptiumAPI::NoInstallerAsset& error) {
        return "no installer for " + std::to_string(error.version()) + " " + error.arch() + ": " +
               error.what();
    } catch (const URLError& error) {
        switch (error.urlCode()) {
        case URLError::Code::badServerResponse:
            return "badServerResponse";
        case URLError::Code::badURL:
            return "badURL";
        default:
            return "URLError " + std::to_string(static_cast<int>(error.urlCode()));
        }
    } catch (const DomainError& error) {
        return error.domain() + " " + std::to_string(error.code()) + ": " + error.what();
    } catch (const PlatformError& error) {
        // EBADMSG is the code these tests accept as an answer that couldn't be decoded. Any other
        // platform error gets a different word, so it can't pass for one.
        return error.code() == EBADMSG ? "decoding error" : "PlatformError";
    }
    // A call that throws nothing still yields text, so a missing failure shows up as a plain
    // mismatch in the table.
    return "no error";
}

// ---- the installer look-up over HTTP ------------------------------------------------------

class AdoptiumAPITest : public ::testing::Test {
protected:
    void TearDown() override { server.stop(); }

    // The port is read from the running server on each call. The address has no slash at its end
    // here; the time-out test uses one that has, and both must give the same paths.
    AdoptiumAPI api() const {
        return AdoptiumAPI{.http = std::make_shared<LiveHTTPFetcher>(),
                           .baseAddress = "http://127.0.0.1:" + std::to_string(server.port())};
    }

    LoopbackServer server;
};

TEST_F(AdoptiumAPITest, AsksForTheLatestJDKInstallerOfTheVersionForTheMacsArchitecture) {
    // The checksum is served in upper case but expected in lower case, so this also pins that the
    // client folds it. The handler is registered under the path alone; the query is checked
    // further down.
    server.on("/v3/assets/latest/21/hotspot",
              LoopbackServer::respond(200, "[" +
                                               assetJSON(installerJSON(kLink, "0F8C1E2B3A4D5E6F"
                                                                              "708192A3B4C5D6E7"
                                                                              "F8091A2B3C4D5E6F"
                                                                              "708192A3B4C5D6E7")) +
                                               "]"));
    const auto asset = api().latestInstaller(21, "aarch64");
    EXPECT_EQ(asset, (AdoptiumAPI::AssetMetadata{
                         .downloadURL = kLink,
                         .checksum = kChecksum,
                         .filename = "OpenJDK21U-jdk_aarch64_mac_hotspot.pkg",
                         .releaseName = "jdk-21.0.5+11",
                     }));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target,
              "/v3/assets/latest/21/hotspot?architecture=aarch64&image_type=jdk&os=mac");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
}

TEST_F(AdoptiumAPITest, EncodesTheArchitectureAsAQueryValue) {
    // The empty list makes the look-up fail, which is fine here, since the request has gone out by
    // then and its target is what matters. The message keeps the architecture unencoded.
    server.on("/v3/assets/latest/25/hotspot", LoopbackServer::respond(200, "[]"));
    EXPECT_EQ(failureOf([&] { api().latestInstaller(25, "x 64&os=linux"); }),
              "no installer for 25 x 64&os=linux: Adoptium has no Java 25 installer for this Mac "
              "yet.");
    ASSERT_EQ(server.requests().size(), 1u);
    // The space becomes %20, the ampersand %26 and the equals sign %3D. Left as they are,
    // "&os=linux" would arrive as a second os parameter beside the real one.
    EXPECT_EQ(
        server.requests()[0].target,
        "/v3/assets/latest/25/hotspot?architecture=x%2064%26os%3Dlinux&image_type=jdk&os=mac");
}

TEST_F(AdoptiumAPITest, AnyStatusButOKIsABadServerResponse) {
    // 204 is in the list because it is a success status too, yet the client accepts 200 alone. The
    // bodies scripted for both look-ups are well-formed, so the status is what has to cause the
    // failure.
    for (int status : {204, 404, 500}) {
        server.on("/v3/assets/latest/27/hotspot", LoopbackServer::respond(status, "[]"));
        EXPECT_EQ(failureOf([&] { api().latestInstaller(27, "aarch64"); }), "badServerResponse")
            << status;
        server.on("/v3/info/available_releases",
                  LoopbackServer::respond(status, R"({"most_recent_lts":21})"));
        EXPECT_EQ(failureOf([&] { api().availableReleases(); }), "badServerResponse") << status;
    }
}

TEST_F(AdoptiumAPITest, AsksForTheAvailableReleases) {
    server.on("/v3/info/available_releases",
              LoopbackServer::respond(
                  200, R"({"available_lts_releases":[8,11,17,21,25],"most_recent_lts":25,)"
                       R"("most_recent_feature_release":26})"));
    // The list of long-term releases in the answer has no place in the result; just the two "most
    // recent" numbers are kept.
    EXPECT_EQ(api().availableReleases(), (AdoptiumAPI::AvailableReleases{25, 26}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/v3/info/available_releases");
    EXPECT_EQ(server.requests()[0].header("Accept"), "application/json");
}

TEST(AdoptiumAPIAddressTest, ABaseAddressThatCannotFormAnAddressIsABadURL) {
    // In turn: nothing at all, no scheme, a scheme other than HTTP, and a scheme without a host.
    // Both look-ups must report each of them as a bad URL, not as a failed connection.
    for (const char* base : {"", "api.adoptium.net", "ftp://api.adoptium.net", "https://"}) {
        const AdoptiumAPI api{.http = std::make_shared<LiveHTTPFetcher>(), .baseAddress = base};
        EXPECT_EQ(failureOf([&] { api.latestInstaller(21, "aarch64"); }), "badURL") << base;
        EXPECT_EQ(failureOf([&] { api.availableReleases(); }), "badURL") << base;
    }
}

// The request's time-out, which the loopback server cannot see.
class RecordingHTTP final : public HTTPFetching {
public:
    // Records the request, then picks a body the matching decoder accepts. Without a valid body
    // the look-up would throw and the test would end before its checks.
    std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest& request,
                                                           std::stop_token) override {
        requests.push_back(request);
        const std::string body = request.url.find("available_releases") != std::string::npos
                                     ? R"({"most_recent_lts":21})"
                                     : "[" + assetJSON() + "]";
        return {{body.begin(), body.end()},
                URLResponse{.url = request.url, .statusCode = 200, .headers = {}}};
    }
    // The look-ups need data() alone. Throwing here and in sample() makes a stray call show up as
    // a failure.
    std::pair<std::filesystem::path, URLResponse>
    download(const URLRequest&, std::int64_t, const DownloadProgress&, std::stop_token) override {
        throw URLError(URLError::Code::unsupportedURL);
    }
    SampleResult sample(const URLRequest&, std::int64_t, double, std::stop_token) override {
        throw URLError(URLError::Code::unsupportedURL);
    }
    std::vector<URLRequest> requests;
};

TEST(AdoptiumAPITimeoutTest, GivesTheInstallerLookUp20SecondsAndTheReleaseLookUp10) {
    auto http = std::make_shared<RecordingHTTP>();
    // The slash at the end must not be doubled: the expected addresses have a single one before
    // "v3".
    const AdoptiumAPI api{.http = http, .baseAddress = "https://api.adoptium.net/"};
    api.latestInstaller(21, "x64");
    api.availableReleases();
    ASSERT_EQ(http->requests.size(), 2u);
    EXPECT_EQ(http->requests[0].url, "https://api.adoptium.net/v3/assets/latest/21/hotspot"
                                     "?architecture=x64&image_type=jdk&os=mac");
    EXPECT_EQ(http->requests[0].timeoutInterval, 20);
    EXPECT_EQ(http->requests[1].url, "https://api.adoptium.net/v3/info/available_releases");
    EXPECT_EQ(http->requests[1].timeoutInterval, 10);
    for (const auto& request : http->requests)
        EXPECT_EQ(request.cachePolicy, URLRequest::CachePolicy::useProtocolCachePolicy);
}

// ---- reading the answers ------------------------------------------------------------------

TEST(AdoptiumAnswerTest, ReadsOnlyTheFirstAssetOfAListOfAssets) {
    struct Case {
        const char* name;
        std::string body;
        std::string failure;
    };
    const std::string noInstaller27 =
        "no installer for 27 aarch64: Adoptium has no Java 27 installer for this Mac yet.";
    const std::string linkError = "AdoptiumAPI 2: Adoptium sent a download address this app "
                                  "can't use. Try again later.";
    const std::string checksumError =
        "AdoptiumAPI 3: Adoptium sent a checksum this app can't read, so the download can't be "
        "checked. Try again later.";
    const std::string withoutInstaller =
        R"({"binary":{"architecture":"aarch64"},"release_name":"jdk-27+1"})";
    // The whole list is decoded before the first asset is used, so a later asset without its
    // binary spoils a good first one. A missing or null installer is allowed while decoding and
    // reported as no installer; a missing binary, release name or checksum is a decoding error. A
    // second asset that has an installer doesn't stand in for a first that lacks one.
    const Case cases[] = {
        {"an empty list", "[]", noInstaller27},
        {"first without an installer, the second with one",
         "[" + withoutInstaller + "," + assetJSON() + "]", noInstaller27},
        {"an installer that is null",
         R"([{"binary":{"installer":null},"release_name":"jdk-27+1"}])", noInstaller27},
        {"a checksum of 63 characters",
         "[" + assetJSON(installerJSON(kLink, kChecksum.substr(1))) + "]", checksumError},
        {"a checksum of 65 characters",
         "[" + assetJSON(installerJSON(kLink, kChecksum + "0")) + "]", checksumError},
        {"a link with a space", "[" + assetJSON(installerJSON("https://example.com/a b.pkg")) + "]",
         linkError},
        {"a link that is no address", "[" + assetJSON(installerJSON("jdk.pkg")) + "]", linkError},
        {"a link to a local file", "[" + assetJSON(installerJSON("file:///etc/passwd")) + "]",
         linkError},
        {"not JSON", "<html>502 Bad Gateway</html>", "decoding error"},
        {"an object, not a list", R"({"binary":{}})", "decoding error"},
        {"a later asset without its binary", "[" + assetJSON() + R"(,{"release_name":"x"}])",
         "decoding error"},
        {"an asset without its release name", R"([{"binary":{}}])", "decoding error"},
        {"an installer without its checksum",
         R"([{"binary":{"installer":{"link":"https://a/b","name":"b"}},"release_name":"r"}])",
         "decoding error"},
        {"a checksum that is a number",
         R"([{"binary":{"installer":{"link":"https://a/b","name":"b","checksum":5}},)"
         R"("release_name":"r"}])",
         "decoding error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { AdoptiumAPI::decodeLatestInstaller(c.body, 27, "aarch64"); }),
                  c.failure)
            << c.name;
}

TEST(AdoptiumAnswerTest, ReadsTheNewestLongTermAndFeatureReleases) {
    using Releases = AdoptiumAPI::AvailableReleases;
    EXPECT_EQ(AdoptiumAPI::decodeAvailableReleases(
                  R"({"most_recent_lts":25,"most_recent_feature_release":26})"),
              (Releases{25, 26}));
    // The feature release may be missing or null, and both read as no value.
    EXPECT_EQ(AdoptiumAPI::decodeAvailableReleases(R"({"most_recent_lts":21})"),
              (Releases{21, std::nullopt}));
    EXPECT_EQ(AdoptiumAPI::decodeAvailableReleases(
                  R"({"most_recent_lts":21,"most_recent_feature_release":null})"),
              (Releases{21, std::nullopt}));
    // The long-term release is required and must be a whole number: the string "25" and 25.5 are
    // refused, not converted. An array at the top level and an empty body fail in the same way.
    for (const char* body : {R"({"most_recent_feature_release":26})", R"({"most_recent_lts":"25"})",
                             R"({"most_recent_lts":25.5})", "[25]", ""})
        EXPECT_EQ(failureOf([&] { AdoptiumAPI::decodeAvailableReleases(body); }), "decoding error")
            << body;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
