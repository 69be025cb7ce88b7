/*
 * Checks how the body of an update feed becomes one download address, or none. All tests but the
 * last go through resolve(), which passes a ScriptedFeedServer and one fixed feed address to
 * resolveFeedDownload. A test sets the server's status, body or error before that call and can
 * read the recorded requests after it. The last test skips the fetch and gives text straight to
 * electronYAMLDownload. Results take three forms: an address, an empty optional when the feed
 * yields nothing acceptable, or the fetch's own URLError.
 */
#include "downloads/FeedResolution.h"

#include "fakes/DeepPropertyList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Feed = DownloadableApp::Feed;
using Kind = Feed::Kind;
using FileKind = DownloadableApp::FileKind;

// Answers every request with one scripted status and body (or error), and records requests.
class ScriptedFeedServer : public HTTPFetching {
public:
    int status = 200;
    std::string body;
    // When set, it takes precedence over status and body: data() throws before it builds a
    // response.
    std::optional<URLError::Code> error;
    std::vector<URLRequest> requests;

    std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest& request,
                                                           std::stop_token) override {
        // Recorded before the error check, so a request that ends in a throw is counted too.
        requests.push_back(request);
        if (error)
            throw URLError(*error, "updates.example.test");
        // A failing status still comes with the body, which leaves it to the caller to turn the
        // answer down.
        URLResponse response{.url = request.url, .statusCode = status, .headers = {}};
        return {std::vector<std::uint8_t>(body.begin(), body.end()), response};
    }
    std::pair<std::filesystem::path, URLResponse>
    download(const URLRequest&, std::int64_t, const DownloadProgress&, std::stop_token) override {
        throw std::logic_error("a feed is never downloaded to a file");
    }
    SampleResult sample(const URLRequest&, std::int64_t, double, std::stop_token) override {
        throw std::logic_error("a feed is never sampled");
    }
};

const std::string feedURL = "https://updates.example.test/foo/feed";

// The defaults stand for a zip app on system version 15.4, which is why an appcast item demanding
// 16.0 counts as too new in the cases below.
std::optional<std::string> resolve(ScriptedFeedServer& server, const Feed& feed,
                                   FileKind kind = FileKind::zip, int major = 15, int minor = 4) {
    return resolveFeedDownload(server, feedURL, feed, kind, major, minor);
}

// The arguments go into the XML unescaped, so a url containing a bare ampersand or quote would
// break the document. Extra elements passed in "more" land between the version and the enclosure.
std::string appcastItem(const std::string& version, const std::string& url,
                        const std::string& more = "") {
    return "<item><sparkle:version>" + version + "</sparkle:version>" + more + "<enclosure url=\"" +
           url + "\"/></item>";
}

// The root declares the namespace behind the sparkle: prefix that the items use; without it their
// version elements would carry an undeclared prefix.
std::string appcast(const std::string& items) {
    return "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>" +
           items + "</channel></rss>";
}

TEST(ResolveFeedDownload, FetchesTheFeedOnceWithItsLimits) {
    ScriptedFeedServer server;
    server.body = R"({"releases":[{"updateTo":{"url":"https://dl.example.test/Foo.zip"}}]})";
    EXPECT_EQ(resolve(server, {.kind = Kind::releasesJSON()}), "https://dl.example.test/Foo.zip");
    // An assertion that stops the test, because the next line indexes the list and would read past
    // its end if no request had been made.
    ASSERT_EQ(server.requests.size(), 1u);
    const URLRequest& request = server.requests[0];
    EXPECT_EQ(request.url, feedURL);
    EXPECT_EQ(request.httpMethod, "GET");
    EXPECT_EQ(request.timeoutInterval, 20.0);
    EXPECT_EQ(request.cachePolicy, URLRequest::CachePolicy::useProtocolCachePolicy);
    EXPECT_TRUE(request.httpsOnly);
    // The same cap is checked again on the received body, as ABodyOverTheCapIsNotRead shows.
    EXPECT_EQ(request.maximumBodyBytes, kMaxFeedBodyBytes);
}

// Resolves the same feed entry twice in each encoding, once at the default depth and once under
// 100000 levels. The shallow result proves that the entry itself is readable, so the empty deep
// result comes from the nesting. It runs on a thread with its own stack, where a reader that
// recursed once per level could run out of room and crash rather than return.
TEST(ResolveFeedDownload, APropertyListFeedNestedTooDeeplyGivesNoAddressOnASecondaryThreadsStack) {
    using Form = test::DeepPropertyList::Form;
    const Feed feed{.kind = Kind::barebonesPlist(), .downloadHost = "dl.example.test"};
    for (const Form form : {Form::xml, Form::binary}) {
        SCOPED_TRACE(form == Form::xml ? "XML" : "binary");
        test::DeepPropertyList list{
            .form = form,
            .texts = {{"SUFeedEntryVersion", "7"},
                      {"SUFeedEntryDownloadURL", "https://dl.example.test/Foo.dmg"}},
            .asFeedEntry = true};
        ScriptedFeedServer shallow, deep;
        // The shallow body has to be taken before levels is raised, since both bodies come from
        // the same list object.
        shallow.body = list.bytes();
        list.levels = 100000;
        deep.body = list.bytes();
        // The lambda borrows both servers and the feed by reference, so it must have finished
        // before this turn of the loop ends.
        test::runOnThreadWithStack([&] {
            EXPECT_EQ(resolve(shallow, feed, FileKind::dmg), "https://dl.example.test/Foo.dmg");
            EXPECT_EQ(resolve(deep, feed, FileKind::dmg), std::nullopt);
        });
    }
}

// One small body per kind of feed shows that the kind selects the reader. The two appcast cases
// share a body and differ only in readsItemDetails: with it, build 2 is skipped because it needs
// 16.0 and the system is 15.4, so build 1 wins; without it, build 2 wins as the highest. No case
// sets downloadHost, and addresses on a host other than the feed's are then accepted.
TEST(ResolveFeedDownload, ReadsEachKindWithItsReader) {
    const struct {
        const char* name;
        Feed feed;
        FileKind fileKind;
        std::string body;
        std::optional<std::string> expected;
    } cases[] = {
        {"Electron-builder YAML, resolved in the feed's folder",
         {.kind = Kind::electronYAML("Foo-mac")},
         FileKind::dmg,
         "files:\n  - url: Foo-mac.dmg\n    sha512: abc\n",
         "https://updates.example.test/foo/Foo-mac.dmg"},
        {"latest-release JSON",
         {.kind = Kind::githubLatestRelease(".zip")},
         FileKind::zip,
         R"({"assets":[{"name":"Foo.zip","browser_download_url":"https://dl.example.test/Foo.zip"}]})",
         "https://dl.example.test/Foo.zip"},
        {"version folders, resolved against the listing",
         {.kind = Kind::versionFolders("Foo-{v}.zip")},
         FileKind::zip,
         R"(<a href="1.2/">1.2</a>)",
         "https://updates.example.test/foo/1.2/Foo-1.2.zip"},
        {"releases JSON",
         {.kind = Kind::releasesJSON()},
         FileKind::zip,
         R"({"releases":[{"updateTo":{"url":"https://dl.example.test/Foo.zip"}}]})",
         "https://dl.example.test/Foo.zip"},
        {"an appcast with item details passes over an item too new for this Mac",
         {.kind = Kind::sparkle(), .readsItemDetails = true},
         FileKind::zip,
         appcast(appcastItem("2", "https://dl.example.test/new.zip",
                             "<sparkle:minimumSystemVersion>16.0</sparkle:minimumSystemVersion>") +
                 appcastItem("1", "https://dl.example.test/old.zip")),
         "https://dl.example.test/old.zip"},
        {"an appcast by build takes the highest build",
         {.kind = Kind::sparkle()},
         FileKind::zip,
         appcast(appcastItem("2", "https://dl.example.test/new.zip",
                             "<sparkle:minimumSystemVersion>16.0</sparkle:minimumSystemVersion>") +
                 appcastItem("1", "https://dl.example.test/old.zip")),
         "https://dl.example.test/new.zip"},
        {"the maker's property list",
         {.kind = Kind::barebonesPlist()},
         FileKind::dmg,
         R"(<plist version="1.0"><dict><key>SUFeedEntries</key><array><dict>
            <key>SUFeedEntryVersion</key><string>3</string>
            <key>SUFeedEntryDownloadURL</key><string>https://dl.example.test/Foo.dmg</string>
            </dict></array></dict></plist>)",
         "https://dl.example.test/Foo.dmg"},
    };
    for (const auto& c : cases) {
        // A new server for each case keeps bodies and recorded requests from carrying over.
        ScriptedFeedServer server;
        server.body = c.body;
        EXPECT_EQ(resolve(server, c.feed, c.fileKind), c.expected) << c.name;
    }
}

TEST(ResolveFeedDownload, OnlyASuccessfulAnswerIsRead) {
    const std::string body =
        R"({"releases":[{"updateTo":{"url":"https://dl.example.test/Foo.zip"}}]})";
    // Any status from 200 to 299 counts as success. Even 204 is accepted when a body comes with
    // it, because the status range is what is tested, not the meaning of the code.
    for (const int status : {200, 203, 299, 204}) {
        ScriptedFeedServer server;
        server.status = status;
        server.body = body;
        EXPECT_TRUE(resolve(server, {.kind = Kind::releasesJSON()})) << status;
    }
    // 199 and 300 sit just outside the accepted range. The body is the same valid one as above, so
    // only the status can explain the empty result.
    for (const int status : {0, 199, 300, 304, 404, 500}) {
        ScriptedFeedServer server;
        server.status = status;
        server.body = body;
        EXPECT_EQ(resolve(server, {.kind = Kind::releasesJSON()}), std::nullopt) << status;
    }
}

TEST(ResolveFeedDownload, JudgesTheAddressTheFeedNames) {
    // Used by the first two cases, which differ only in upgradesPlainHTTP, so that flag alone
    // turns a refusal into an https address. The ftp case shows that the flag rewrites http and
    // nothing else.
    const std::string plainHTTP = appcast(appcastItem("1", "http://dl.example.test/Foo.zip"));
    const struct {
        const char* name;
        Feed feed;
        std::string body;
        std::optional<std::string> expected;
    } cases[] = {
        {"an http address is refused",
         {.kind = Kind::sparkle(), .downloadHost = "dl.example.test"},
         plainHTTP,
         std::nullopt},
        {"an http address is upgraded when the feed says so",
         {.kind = Kind::sparkle(), .downloadHost = "dl.example.test", .upgradesPlainHTTP = true},
         plainHTTP,
         "https://dl.example.test/Foo.zip"},
        {"another host is refused",
         {.kind = Kind::sparkle(), .downloadHost = "dl.example.test"},
         appcast(appcastItem("1", "https://mirror.example.test/Foo.zip")),
         std::nullopt},
        {"the host compares without regard to case",
         {.kind = Kind::sparkle(), .downloadHost = "DL.example.test"},
         appcast(appcastItem("1", "HTTPS://dl.EXAMPLE.test/FOO.ZIP")),
         "https://dl.EXAMPLE.test/FOO.ZIP"},
        {"another file type is refused",
         {.kind = Kind::sparkle()},
         appcast(appcastItem("1", "https://dl.example.test/Foo.pkg")),
         std::nullopt},
        {"the upgrade leaves other schemes alone",
         {.kind = Kind::sparkle(), .upgradesPlainHTTP = true},
         appcast(appcastItem("1", "ftp://dl.example.test/Foo.zip")),
         std::nullopt},
        {"a feed that names nothing", {.kind = Kind::sparkle()}, appcast(""), std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptedFeedServer server;
        server.body = c.body;
        EXPECT_EQ(resolve(server, c.feed), c.expected) << c.name;
    }
}

// A failed fetch is kept apart from a feed that names nothing: the first reaches the caller as an
// exception with its code intact, the second as an empty optional.
TEST(ResolveFeedDownload, PassesOnTheFetchsError) {
    for (const auto code : {URLError::Code::cancelled, URLError::Code::unsupportedURL,
                            URLError::Code::dataLengthExceedsMaximum}) {
        ScriptedFeedServer server;
        server.error = code;
        try {
            resolve(server, {.kind = Kind::releasesJSON()});
            // Reached only if resolve() returns normally; without it, a swallowed error would let
            // the test pass.
            ADD_FAILURE() << "nothing was thrown";
        } catch (const URLError& error) {
            EXPECT_EQ(error.urlCode(), code);
        }
    }
}

TEST(ResolveFeedDownload, ABodyOverTheCapIsNotRead) {
    ScriptedFeedServer server; // a fetcher that ignored the request's cap
    server.body = R"({"releases":[{"updateTo":{"url":"https://dl.example.test/Foo.zip"}}]})";
    // Trailing spaces are legal after a JSON document, so the padded body would still parse. Its
    // length is the document plus the full cap, which is over the limit, and size is thus the only
    // ground for refusing it.
    server.body.append(static_cast<std::size_t>(kMaxFeedBodyBytes), ' ');
    EXPECT_EQ(resolve(server, {.kind = Kind::releasesJSON()}), std::nullopt);
}

// ---- Electron-builder YAML --------------------------------------------------------------

TEST(ElectronYAMLDownload, TakesTheFirstURLLineForTheAssetAndFileType) {
    const std::string base = "https://updates.example.test/foo/latest-mac.yml";
    // The reader goes line by line and settles on the first url line that holds the asset text and
    // has the right extension; the asset is matched by letter case, the extension is not. The
    // choice comes before the address is parsed, so the malformed "[bad" line yields nothing
    // although a good line follows it. One invalid UTF-8 byte rejects the whole body, even after a
    // usable line.
    const struct {
        const char* name;
        std::string body;
        FileKind kind;
        std::optional<std::string> expected;
    } cases[] = {
        {"an indented list entry: a bare name in the feed's folder",
         "version: 1.2.0\nfiles:\n  - url: Foo-1.2.0-arm64.dmg\n    sha512: xyz==\n    size: 123\n",
         FileKind::dmg, "https://updates.example.test/foo/Foo-1.2.0-arm64.dmg"},
        {"a zip entry first: a disk-image app passes over it",
         "files:\n  - url: Foo-arm64.zip\n  - url: Foo-arm64.dmg\n", FileKind::dmg,
         "https://updates.example.test/foo/Foo-arm64.dmg"},
        {"a zip entry first: a zip app takes it",
         "files:\n  - url: Foo-arm64.zip\n  - url: Foo-arm64.dmg\n", FileKind::zip,
         "https://updates.example.test/foo/Foo-arm64.zip"},
        {"the extension in capitals counts", "- url: Foo-arm64.DMG\n", FileKind::dmg,
         "https://updates.example.test/foo/Foo-arm64.DMG"},
        {"the asset must match in its letter case", "- url: foo-ARM64.dmg\n", FileKind::dmg,
         std::nullopt},
        {"single quotes", "\t- url: 'https://dl.example.test/Foo-arm64.dmg'\r\n", FileKind::dmg,
         "https://dl.example.test/Foo-arm64.dmg"},
        {"double quotes and spaces", "url:   \"Foo-arm64.zip\"  \n", FileKind::zip,
         "https://updates.example.test/foo/Foo-arm64.zip"},
        {"any url line counts, nesting aside", "a:\n  b:\n    c:\n      url: /x/Foo-arm64.zip\n",
         FileKind::zip, "https://updates.example.test/x/Foo-arm64.zip"},
        {"a url key not at the start of the line does not", "path: url: Foo-arm64.zip\n",
         FileKind::zip, std::nullopt},
        {"a deciding line that is no valid address ends the search",
         "- url: 'https://[bad/Foo-arm64.zip'\n- url: Foo-arm64.zip\n", FileKind::zip,
         std::nullopt},
        {"not UTF-8", "- url: Foo-arm64.zip\n\xff\n", FileKind::zip, std::nullopt},
        {"nothing for the asset", "- url: Other.zip\n", FileKind::zip, std::nullopt},
    };
    // The asset text "-arm64" is the same for every case, so a name without it, such as Other.zip,
    // is passed over.
    for (const auto& c : cases)
        EXPECT_EQ(electronYAMLDownload(c.body, "-arm64", c.kind, base), c.expected) << c.name;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
