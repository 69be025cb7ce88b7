/*
 * Checks how a download is judged resumable: Homebrew is asked for a cask's address, curl fetches
 * the headers behind it, and the Accept-Ranges line gives the answer. That answer is an optional
 * bool: true or false once headers have been read, and nothing when an earlier step fails. The
 * text steps are checked first with tables of inputs. The two programs are then run together
 * through a fake process runner that answers by whole command line, so the exact lines are part of
 * what is checked.
 */
#include "downloads/DownloadResumability.h"

#include "fakes/FakeProcessRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FakeProcessRunner;

// The fake is keyed by this exact line. With another argument or order it would find no answer,
// which counts as a brew that cannot start.
constexpr const char* kZedInfo = "/opt/homebrew/bin/brew info --cask --json=v2 zed";

// The address is pasted in without JSON escaping, so a caller must not pass a quote or a
// backslash.
std::string caskInfo(const std::string& url) {
    return R"({"formulae":[],"casks":[{"token":"zed","url":")" + url +
           R"(","artifacts":[{"app":["Zed.app"]}]}]})";
}

// With redirects, curl prints the headers of one response after another, so a later line overrides
// an earlier one: bytes on the 302 and none on the 200 give false. Empty text gives no answer,
// while headers that lack the line give false.
TEST(DownloadResumabilityHeaders, TheLastAcceptRangesHeaderDecides) {
    const struct {
        const char* name;
        std::string headers;
        std::optional<bool> expected;
    } cases[] = {
        {"bytes", "HTTP/2 200\r\naccept-ranges: bytes\r\ncontent-length: 12\r\n\r\n", true},
        {"any letter case", "HTTP/1.1 200 OK\r\nAccept-Ranges: BYTES\r\n\r\n", true},
        {"none", "HTTP/1.1 200 OK\r\nAccept-Ranges: none\r\n\r\n", false},
        {"NONE in capitals", "HTTP/1.1 200 OK\r\nACCEPT-RANGES:   NONE  \r\n\r\n", false},
        {"a redirect with bytes, then none",
         "HTTP/1.1 302 Found\r\nAccept-Ranges: bytes\r\nLocation: https://b.test/z\r\n\r\n"
         "HTTP/1.1 200 OK\r\nAccept-Ranges: none\r\n\r\n",
         false},
        {"a redirect without, then bytes",
         "HTTP/1.1 301 Moved\r\nLocation: https://b.test/z\r\n\r\n"
         "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n\r\n",
         true},
        {"an empty value is a unit other than none", "HTTP/1.1 200 OK\r\nAccept-Ranges:\r\n", true},
        {"headers without the header", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", false},
        {"the name inside another header's value does not count",
         "HTTP/1.1 200 OK\r\nX-Note: accept-ranges: bytes\r\n", false},
        {"line feeds only", "HTTP/1.1 200 OK\naccept-ranges: bytes\n", true},
        {"white space only is not empty", "\r\n", false},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadResumability::acceptsRanges(c.headers), c.expected) << c.name;
}

// The good line stands at the front, so the missing answer comes from size alone: the filler
// equals the cap and the two lines before it push the text over.
TEST(DownloadResumabilityHeaders, HeadersPastTheCapGiveNoAnswer) {
    std::string headers = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n";
    headers += std::string(DownloadResumability::kMaxHeaderBytes, 'x');
    EXPECT_EQ(DownloadResumability::acceptsRanges(headers), std::nullopt);
}

// Output of the wrong shape gives nothing rather than an exception. The 600 brackets are balanced,
// so that text is well-formed JSON and is refused just for its depth. The warning case shows that
// the whole output must parse, not a part of it.
TEST(DownloadResumabilityCaskInfo, TakesTheFirstCasksURL) {
    const struct {
        const char* name;
        std::string json;
        std::optional<std::string> expected;
    } cases[] = {
        {"one cask", caskInfo("https://dl.test/Zed.dmg"), "https://dl.test/Zed.dmg"},
        {"the first of two", R"({"casks":[{"url":"https://a.test/1"},{"url":"https://b.test/2"}]})",
         "https://a.test/1"},
        {"no casks", R"({"formulae":[{"name":"git"}],"casks":[]})", std::nullopt},
        {"casks missing", R"({"formulae":[]})", std::nullopt},
        {"casks not a list", R"({"casks":{"url":"https://a.test/1"}})", std::nullopt},
        {"first cask not an object", R"({"casks":["https://a.test/1"]})", std::nullopt},
        {"url missing", R"({"casks":[{"token":"zed"}]})", std::nullopt},
        {"url not a string", R"({"casks":[{"url":7}]})", std::nullopt},
        {"top level a list", R"([{"casks":[]}])", std::nullopt},
        {"a warning before the JSON", "Warning: x\n" + caskInfo("https://a.test/1"), std::nullopt},
        {"not JSON", "Error: Cask 'nope' is unavailable", std::nullopt},
        {"nested past the JSON reader's depth",
         R"({"casks":[{"url":"https://a.test/1","x":)" + std::string(600, '[') +
             std::string(600, ']') + "}]}",
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadResumability::downloadURLOfCaskInfo(c.json), c.expected) << c.name;
}

TEST(DownloadResumabilityCaskInfo, AnswerPastTheCapGivesNoAddress) {
    auto json = caskInfo("https://a.test/1");
    // Spaces before the closing brace keep the JSON valid, so length is the one reason to refuse
    // it.
    json.insert(json.size() - 1, std::string(DownloadResumability::kMaxCaskInfoBytes, ' '));
    EXPECT_EQ(DownloadResumability::downloadURLOfCaskInfo(json), std::nullopt);
}

TEST(DownloadResumabilityAddress, CurlIsGivenOnlyAnHttpOrHttpsAddress) {
    const struct {
        std::string address;
        bool fetchable;
    } cases[] = {
        {"https://dl.test/Zed.dmg", true},
        {"http://dl.test/Zed.dmg", true},
        {"-o/tmp/x", false},
        {"--config=/tmp/evil", false},
        {"file:///etc/passwd", false},
        {"ftp://dl.test/x", false},
        {"HTTPS://dl.test/x", false},
        {"https://", false},
        {"https:///path", false},
        {"https://dl.test/a b", false},
        {"https://dl.test/a\nb", false},
        {"https://dl.test/\x7f", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadResumability::isFetchableAddress(c.address), c.fetchable) << c.address;
}

class DownloadResumabilityRun : public ::testing::Test {
protected:
    std::shared_ptr<FakeProcessRunner> process = std::make_shared<FakeProcessRunner>();
    // Members are initialised in the order they are declared, so process has to come first. A test
    // that swaps the runner must build this object again too.
    DownloadResumability resumability{process};

    // Compares the executable alone, so a curl call with unexpected arguments is found as well.
    bool ranCurl() const {
        for (const auto& call : process->calls())
            if (call.executable == DownloadResumability::kCurlPath)
                return true;
        return false;
    }
};

TEST_F(DownloadResumabilityRun, AsksHomebrewThenCurlWithinTheirLimits) {
    process->on(kZedInfo, {0, caskInfo("https://dl.test/Zed.dmg"), ""});
    // curl's own 10 seconds end before the 20 that the runner allows it, so a slow server should
    // show up as an exit status and not as a passed time limit.
    process->on("/usr/bin/curl -sIL --max-time 10 https://dl.test/Zed.dmg",
                {0, "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n\r\n", ""});

    EXPECT_EQ(resumability.isResumable("zed"), true);
    const auto calls = process->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].environment, std::nullopt); // the caller's environment
    EXPECT_EQ(calls[1].environment, std::nullopt);
    EXPECT_EQ(process->timeLimits(), (std::vector<double>{60.0, 20.0}));
}

// In the last two cases brew succeeds but names an address that isFetchableAddress refuses, which
// shows that the check stands between the two programs.
TEST_F(DownloadResumabilityRun, NoAddressMeansNoCurl) {
    const struct {
        const char* name;
        std::optional<ProcessResult> brew; // nothing: brew cannot be started
        bool overTime = false;
    } cases[] = {
        {"an empty casks list", ProcessResult{0, R"({"formulae":[],"casks":[]})", ""}},
        {"an unknown cask", ProcessResult{1, "", "Error: Cask 'zed' is unavailable"}},
        {"Homebrew missing", std::nullopt},
        {"Homebrew past its time limit", std::nullopt, true},
        {"an address that is an option", ProcessResult{0, caskInfo("--output=/tmp/x"), ""}},
        {"a file address", ProcessResult{0, caskInfo("file:///etc/hosts"), ""}},
    };
    for (const auto& c : cases) {
        // A fresh runner drops the calls of the case before, which ranCurl would otherwise still
        // find.
        process = std::make_shared<FakeProcessRunner>();
        resumability = DownloadResumability{process};
        if (c.brew)
            process->on(kZedInfo, *c.brew);
        if (c.overTime)
            process->onTimeLimitPassed(kZedInfo);
        EXPECT_EQ(resumability.isResumable("zed"), std::nullopt) << c.name;
        EXPECT_FALSE(ranCurl()) << c.name;
    }
}

// The time-out case carries headers without a ranges line, which on their own would read as false.
// Exit status 28 turns that into no answer, so the status outweighs the text.
TEST_F(DownloadResumabilityRun, CurlThatFailsOrCannotStartGivesNoAnswer) {
    const struct {
        const char* name;
        std::optional<ProcessResult> curl;
        bool overTime = false;
    } cases[] = {
        {"no network", ProcessResult{6, "", ""}},
        {"its own time-out", ProcessResult{28, "HTTP/1.1 200 OK\r\n", ""}},
        {"curl missing", std::nullopt},
        {"past the time limit", std::nullopt, true},
    };
    const std::string curl = "/usr/bin/curl -sIL --max-time 10 https://dl.test/Zed.dmg";
    for (const auto& c : cases) {
        process = std::make_shared<FakeProcessRunner>();
        resumability = DownloadResumability{process};
        process->on(kZedInfo, {0, caskInfo("https://dl.test/Zed.dmg"), ""});
        if (c.curl)
            process->on(curl, *c.curl);
        if (c.overTime)
            process->onTimeLimitPassed(curl);
        EXPECT_EQ(resumability.isResumable("zed"), std::nullopt) << c.name;
    }
}

// Besides options, the empty token and tokens with blanks or shell characters are refused. The
// empty call list shows that this happens before brew is started.
TEST_F(DownloadResumabilityRun, ATokenThatCouldBeAnOptionIsNeverPassedToHomebrew) {
    for (const std::string token : {"--debug", "-v", "", "zed; rm -rf /", "a b"}) {
        EXPECT_EQ(resumability.caskDownloadURL(token), std::nullopt) << token;
    }
    EXPECT_TRUE(process->calls().empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
