// The feeds that the simulated internet serves for Foo: each, read by its reader, names the
// download that the simulated-Mac tests expect.
#include "downloads/DownloadFeed.h"
#include "downloads/FeedResolution.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Feed = DownloadableApp::Feed;
using Kind = Feed::Kind;
using FileKind = DownloadableApp::FileKind;

// Returns the file's whole text. A file that can't be opened raises no error here: the stream copy
// fails and the result is an empty string, so the mistake surfaces later as a case whose download
// doesn't match.
std::string fixture(const std::string& path) {
    // The path has to be relative, since joining an absolute one would discard the folders to its
    // left.
    const auto file = std::filesystem::path(QRVN_SOURCE_DIR) /
                      "simmac/internet/hosts/updates.foo-maker.test" / path;
    // Binary mode hands the reader the bytes as stored, with no translation of line endings on
    // platforms that do that.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Serves the fixtures by their address on the feed host.
class FixtureFeedServer : public HTTPFetching {
public:
    std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest& request,
                                                           std::stop_token) override {
        constexpr std::string_view host = "https://updates.foo-maker.test/";
        const std::string body = fixture(request.url.substr(host.size()));
        // The status is fixed at 200 and the request's own address is echoed, so a case's outcome
        // depends on the body and the feed's settings.
        return {std::vector<std::uint8_t>(body.begin(), body.end()),
                URLResponse{.url = request.url, .statusCode = 200, .headers = {}}};
    }
    std::pair<std::filesystem::path, URLResponse>
    download(const URLRequest&, std::int64_t, const DownloadProgress&, std::stop_token) override {
        // Resolving a feed should need data() alone; a call to either of the other fetches throws
        // and so fails the test.
        throw std::logic_error("not used");
    }
    SampleResult sample(const URLRequest&, std::int64_t, double, std::stop_token) override {
        throw std::logic_error("not used");
    }
};

TEST(FeedFixtures, EachFeedNamesFoosDownload) {
    // Shared by the cases whose download lives on a host other than the feed's; the folder listing
    // leaves it unset.
    const std::optional<std::string> dl = "dl.foo-maker.test";
    const struct {
        const char* path;
        Feed feed;
        FileKind kind;
        // A plain string, not an optional, because every case must find a download: an empty
        // result compares unequal to any string.
        const char* expected;
    } cases[] = {
        {"foo/appcast.xml",
         {.kind = Kind::sparkle(), .downloadHost = dl, .readsItemDetails = true},
         FileKind::zip,
         "https://dl.foo-maker.test/Foo.zip"},
        {"foo/appcast.xml",
         {.kind = Kind::sparkle(), .downloadHost = dl},
         FileKind::zip,
         "https://dl.foo-maker.test/Foo.zip"},
        {"foo/latest-mac.yml",
         {.kind = Kind::electronYAML("Foo"), .downloadHost = dl},
         FileKind::dmg,
         "https://dl.foo-maker.test/Foo.dmg"},
        {"foo/latest-mac.yml",
         {.kind = Kind::electronYAML("Foo"), .downloadHost = dl},
         FileKind::zip,
         "https://dl.foo-maker.test/Foo.zip"},
        {"foo/latest-release.json",
         {.kind = Kind::githubLatestRelease(".dmg"), .downloadHost = dl},
         FileKind::dmg,
         "https://dl.foo-maker.test/Foo.dmg"},
        {"foo/releases.json",
         {.kind = Kind::releasesJSON(), .downloadHost = dl},
         FileKind::zip,
         "https://dl.foo-maker.test/Foo.zip"},
        {"foo/foo.plist",
         {.kind = Kind::barebonesPlist(), .downloadHost = dl},
         FileKind::dmg,
         "https://dl.foo-maker.test/Foo.dmg"},
        // A listing names folders beside itself: its download is on the feed's own host.
        {"foo/releases/index.html",
         {.kind = Kind::versionFolders("Foo-{v}.zip")},
         FileKind::zip,
         "https://updates.foo-maker.test/foo/releases/1.10/Foo-1.10.zip"},
    };
    FixtureFeedServer server;
    // One server can answer all the cases because it keeps no state between requests. The trailing
    // 15 and 3 are the system version that the feeds are resolved for.
    for (const auto& c : cases)
        EXPECT_EQ(resolveFeedDownload(server,
                                      "https://updates.foo-maker.test/" + std::string(c.path),
                                      c.feed, c.kind, 15, 3),
                  c.expected)
            << c.path;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
