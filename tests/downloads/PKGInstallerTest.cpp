/*
 * These tests run PKGInstaller from the version look-up through download, checksum, signature
 * check and installer, and compare the stream of events it sends. ScriptedHTTP answers by address
 * and a fake process runner by command line, while files are real ones under a temporary home and
 * time comes from a manual clock. A test arranges its answers first, calls install(), reads the
 * stream, and then looks at the recorded requests, the commands that ran and the files left
 * behind. The last test uses real shell processes, to see them end when the reader cancels.
 */
#include "downloads/PKGInstaller.h"
#include "fakes/StreamReading.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/ManualClock.h"
#include "fakes/ProcessTestHelpers.h"
#include "fakes/ScriptedProgramsRunner.h"
#include "fakes/TemporaryHome.h"
#include "homebrew/PackageInstallHelpers.h"
#include "services/LiveFileSystem.h"
#include "support/TemporaryFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using test::FakeProcessRunner;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Event = PKGInstaller::Event;
using Line = ProcessStreamEvent;

constexpr const char* kReason = "Quorvane needs your Mac password to install Java.";
constexpr const char* kBase = "https://api.adoptium.test";
constexpr const char* kCacheDir = "Quorvane";

// ScriptedHTTP finds answers by the whole address, so this has to match the installer's own
// address to the letter, including the order of the query's parts. Anything else gets a 404.
std::string lookUpURL(int version, const std::string& arch = "aarch64") {
    return std::string(kBase) + "/v3/assets/latest/" + std::to_string(version) +
           "/hotspot?architecture=" + arch + "&image_type=jdk&os=mac";
}

std::string packageURL(int version, const std::string& arch = "aarch64") {
    return "https://github.test/adoptium/temurin" + std::to_string(version) +
           "-binaries/releases/download/OpenJDK-jdk_" + arch + "_mac.pkg";
}

// A package of 3 MiB, so that progress with a known total is reported at 1, 2 and 3 MiB.
const std::string& packageBytes() {
    // Built once, on first use, and then shared. The pattern repeats every 251 bytes, and a 256
    // KiB piece is 100 bytes more than a multiple of that, so pieces written in the wrong order
    // would change the digest.
    static const std::string bytes = [] {
        std::string b(3 * 1024 * 1024, '\0');
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>(i * 31 % 251);
        return b;
    }();
    return bytes;
}

std::string digestOf(const std::string& bytes) {
    return sha256Hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Each raw string stops at a quotation mark that belongs to the JSON, and the arguments go in
// between unescaped. They must hold no quotation marks or backslashes.
std::string assetBody(int version, const std::string& arch, const std::string& checksum) {
    return R"([{"binary":{"installer":{"link":")" + packageURL(version, arch) +
           R"(","checksum":")" + checksum + R"(","name":"OpenJDK.pkg"}},"release_name":"jdk-)" +
           std::to_string(version) + R"("}])";
}

// Adoptium and the package host: answers by address, recorded requests, and look-ups that can
// be held until the test lets them go.
class ScriptedHTTP final : public HTTPFetching {
public:
    // By default a 200 with an empty body. A failure outranks status and body, because take()
    // throws it before either is used. With announcesLength off, a download reports no total and
    // an expected length of -1.
    struct Answer {
        int status = 200;
        std::string body{};
        std::optional<URLError::Code> failure{};
        bool announcesLength = true;
    };

    void on(const std::string& url, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[url] = std::move(answer);
    }
    // One address can be held at a time; a second call replaces the first. Only look-ups wait,
    // since download() doesn't ask take() to hold.
    void hold(const std::string& url) {
        std::lock_guard lock(mutex_);
        held_ = url;
    }
    // Clearing the address is what lets the waiting look-up go on; the notification only makes it
    // check again.
    void release() {
        std::lock_guard lock(mutex_);
        held_.reset();
        changed_.notify_all();
    }
    // Runs after the last progress report, with the file closed but download() not yet returned.
    // The mutex isn't held then, so the function may call back into this object.
    std::function<void()> duringDownload;

    std::vector<std::string> urls() const {
        std::lock_guard lock(mutex_);
        return urls_;
    }
    std::vector<URLRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest& request,
                                                           std::stop_token) override {
        // The stop token is ignored, so a held look-up goes on only after release(), after a hold
        // on another address when it next checks, or when the wait in take() runs out.
        const auto answer = take(request, true);
        return {{answer.body.begin(), answer.body.end()},
                URLResponse{.url = request.url, .statusCode = answer.status, .headers = {}}};
    }

    std::pair<std::filesystem::path, URLResponse> download(const URLRequest& request,
                                                           std::int64_t maximumBytes,
                                                           const DownloadProgress& progress,
                                                           std::stop_token) override {
        const auto answer = take(request, false);
        // The limit is recorded for the test to read and not enforced: a longer body would still
        // be written whole.
        maximumBytes_ = maximumBytes;
        const auto file = makeTemporaryFile("qrvn-download-", ".tmp");
        std::ofstream out(file, std::ios::binary);
        const std::int64_t size = static_cast<std::int64_t>(answer.body.size());
        const std::optional<std::int64_t> total =
            answer.announcesLength ? std::optional(size) : std::nullopt;
        constexpr std::int64_t piece = 256 * 1024;
        // A 3 MiB body makes twelve calls to progress, one for each 256 KiB. A body that is no
        // multiple of that ends with a shorter piece, and an empty one reports nothing.
        for (std::int64_t written = 0; written < size;) {
            const auto count = std::min(piece, size - written);
            out.write(answer.body.data() + written, count);
            written += count;
            progress(written, total);
        }
        // Closing flushes the stream, so the file is complete before the hook runs and before the
        // installer gets its path.
        out.close();
        if (duringDownload)
            duringDownload();
        return {file, URLResponse{.url = request.url,
                                  .statusCode = answer.status,
                                  .headers = {},
                                  .expectedContentLength = total.value_or(-1)}};
    }

    SampleResult sample(const URLRequest&, std::int64_t, double, std::stop_token) override {
        throw URLError(URLError::Code::unsupportedURL);
    }

    std::int64_t maximumBytes() const { return maximumBytes_; }

private:
    Answer take(const URLRequest& request, bool mayHold) {
        std::unique_lock lock(mutex_);
        // Recorded before any waiting or failing, so that urls() also shows requests that were
        // held, failed or had no answer.
        urls_.push_back(request.url);
        requests_.push_back(request);
        // The wait gives up the mutex, which lets release() get in. An empty held_ differs from
        // every address, so a look-up that isn't held passes at once. After ten seconds it goes on
        // regardless, so a forgotten release() can't hang the test run.
        if (mayHold)
            changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ != request.url; });
        // Looked up after the wait, so an answer set during a hold still counts.
        const auto it = answers_.find(request.url);
        if (it == answers_.end())
            return Answer{.status = 404};
        if (it->second.failure)
            throw URLError(*it->second.failure);
        return it->second;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Answer> answers_;
    std::optional<std::string> held_;
    std::vector<std::string> urls_;
    std::vector<URLRequest> requests_;
    std::int64_t maximumBytes_ = 0;
};

using test::readAll;

// Most tests care about the steps and not about how often progress was reported. Together with
// progressOf this splits the events in two, each part in its original order.
std::vector<Event> withoutProgress(const std::vector<Event>& events) {
    std::vector<Event> kept;
    for (const auto& e : events)
        if (!e.as<Event::Downloading>())
            kept.push_back(e);
    return kept;
}

std::vector<Event> progressOf(const std::vector<Event>& events) {
    std::vector<Event> kept;
    for (const auto& e : events)
        if (e.as<Event::Downloading>())
            kept.push_back(e);
    return kept;
}

// The team and the kind of certificate appear only in the first certificate's line. A test can
// therefore change the signer alone, while the status and notarization lines go on looking good.
std::string signedOutput(const std::string& team, const std::string& kind = "Installer") {
    return "Package \"temurin.pkg\":\n"
           "   Status: signed by a developer certificate issued by Apple for distribution\n"
           "   Notarization: trusted by the Apple notary service\n"
           "   Certificate Chain:\n"
           "    1. Developer ID " +
           kind + ": Eclipse Foundation, Inc. (" + team +
           ")\n"
           "       Expires: 2027-08-02 22:17:09 +0000\n"
           "    2. Developer ID Certification Authority\n"
           "    3. Apple Root CA\n";
}

// Turns a program's output into the events its run would send, with the exit status last. "a\nb"
// with status 1 gives line a, line b, exited 1. A newline at the very end adds no empty line, and
// an empty text gives the exit alone.
std::vector<ProcessStreamEvent> linesOf(const std::string& text, int status) {
    std::vector<ProcessStreamEvent> events;
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        events.push_back(Line::line(text.substr(start, end - start)));
        start = end + 1;
    }
    events.push_back(Line::exited(status));
    return events;
}

class PKGInstallerTest : public ::testing::Test {
protected:
    // Downloads land in a temporary folder of the test's own, where leftovers can be seen.
    void SetUp() override {
        // Copied into a string before setenv runs, because the pointer from getenv may not survive
        // a change to the environment.
        if (const char* old = std::getenv("TMPDIR"))
            savedTemporaryDirectory_ = old;
        fs::create_directory(temporaryDirectory());
        fs::permissions(temporaryDirectory(), fs::perms::owner_all);
        setenv("TMPDIR", temporaryDirectory().c_str(), 1);
    }
    void TearDown() override {
        // A variable that was unset before must be unset again, since an empty TMPDIR isn't the
        // same as none.
        if (savedTemporaryDirectory_)
            setenv("TMPDIR", savedTemporaryDirectory_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    fs::path temporaryDirectory() const { return home.path() / "tmp"; }

    // Each call gives a new installer that shares the fixture's fakes. A test can therefore change
    // fields on its own copy, such as the processor, and still read the calls and requests here.
    // The eight seconds run on the manual clock, so they pass only when a test advances it.
    PKGInstaller installer() const {
        return PKGInstaller{
            .process = process,
            .http = http,
            .fs = files,
            .adoptium = AdoptiumAPI{.http = http, .baseAddress = kBase},
            .slowResponseAfter = Seconds(8),
            .isAdministrator = true,
            .architecture = Architecture::appleSilicon,
            .cacheDirName = kCacheDir,
            .vendorTeamIdentifier = "JCDTMS22B4",
            .clock = clock,
        };
    }

    // The scripted pkgutil and installer commands contain this path, so it has to equal the one
    // the installer chooses, or their answers won't be found.
    fs::path packagePath(int version, const std::string& arch = "aarch64") const {
        return home.path() / "Library" / "Caches" / kCacheDir /
               ("temurin-" + std::to_string(version) + "-" + arch + ".pkg");
    }

    // Adoptium has a package for the version (with the served file's checksum, unless another
    // is given) and the host serves it.
    void offer(int version, const std::string& arch = "aarch64",
               std::optional<std::string> checksum = std::nullopt,
               ScriptedHTTP::Answer package = {.body = packageBytes()}) {
        // The digest is taken from package.body, so this has to come before the next statement,
        // which moves the package away.
        http->on(lookUpURL(version, arch),
                 {.body = assetBody(version, arch, checksum.value_or(digestOf(package.body)))});
        http->on(packageURL(version, arch), std::move(package));
    }
    void noPackage(int version, const std::string& arch = "aarch64") {
        http->on(lookUpURL(version, arch), {.body = "[]"});
    }
    // pkgutil's verdict on the package, and the installer's answer.
    void signedBy(const std::string& team, int version = 25, const std::string& arch = "aarch64") {
        // The answer is tied to the full command, so version and processor must be the same as
        // those given to offer().
        process->onStream("/usr/sbin/pkgutil --check-signature " +
                              packagePath(version, arch).string(),
                          linesOf(signedOutput(team), 0));
    }
    void installerAnswers(std::vector<ProcessStreamEvent> events, int version = 25,
                          const std::string& arch = "aarch64") {
        process->onStream("/usr/bin/sudo -A /usr/sbin/installer -pkg " +
                              packagePath(version, arch).string() + " -target /",
                          std::move(events));
    }
    // Looks for both ways of starting the installer: sudo for an administrator and osascript for
    // other users. A pkgutil call doesn't count.
    bool installerRan() const {
        for (const auto& call : process->calls())
            if (call.executable == "/usr/bin/sudo" || call.executable == "/usr/bin/osascript")
                return true;
        return false;
    }

    test::TemporaryHome home;
    std::shared_ptr<FakeProcessRunner> process = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<ScriptedHTTP> http = std::make_shared<ScriptedHTTP>();
    std::shared_ptr<FileSystemOperating> files = std::make_shared<LiveFileSystem>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();

private:
    std::optional<std::string> savedTemporaryDirectory_;
};

TEST_F(PKGInstallerTest, FallsBackToTheNewestVersionWithAPackageAndInstallsIt) {
    // An empty list from Adoptium means that there is no package, so the search moves on. The
    // single fellBack event names the first version wanted and the one found, 27 and 25, and says
    // nothing of 26.
    noPackage(27);
    noPackage(26);
    offer(25);
    signedBy("JCDTMS22B4");
    installerAnswers({Line::line("installer: The install was successful."), Line::exited(0)});

    auto stream = installer().install({27, 26, 25}, kReason);
    const auto events = readAll(stream);

    EXPECT_THAT(withoutProgress(events),
                ElementsAre(Event::fetching(), Event::fellBack(27, 25), Event::verifying(),
                            Event::installing(), Event::completed()));
    // The fake reports every 256 KiB, but an event is sent only once per MiB, so twelve calls
    // become three events.
    EXPECT_THAT(progressOf(events), ElementsAre(Event::downloading(1 << 20, 3 << 20),
                                                Event::downloading(2 << 20, 3 << 20),
                                                Event::downloading(3 << 20, 3 << 20)));
    EXPECT_THAT(http->urls(),
                ElementsAre(lookUpURL(27), lookUpURL(26), lookUpURL(25), packageURL(25)));
    // The package is fetched after all the look-ups, so the last recorded request is the download.
    const auto download = http->requests().back();
    EXPECT_EQ(download.timeoutInterval, 20);
    EXPECT_EQ(http->maximumBytes(), PKGInstaller::maximumPackageBytes);
    // The signature was checked before the installer ran, on the package in the cache folder.
    const auto calls = process->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].commandLine(),
              "/usr/sbin/pkgutil --check-signature " + packagePath(25).string());
    EXPECT_EQ(calls[1].commandLine(), "/usr/bin/sudo -A /usr/sbin/installer -pkg " +
                                          packagePath(25).string() + " -target /");
    // The package goes once it is installed, while the cache folder stays.
    EXPECT_FALSE(fs::exists(packagePath(25)));
    EXPECT_TRUE(fs::is_directory(packagePath(25).parent_path()));
}

TEST_F(PKGInstallerTest, LooksUpAndNamesThePackageByTheMacsProcessor) {
    offer(25, "x64");
    signedBy("JCDTMS22B4", 25, "x64");
    installerAnswers({Line::exited(0)}, 25, "x64");
    // The architecture alone is changed. It has to show in the look-up's address and in the name
    // of the package file, for which "x64" stands in both.
    auto intel = installer();
    intel.architecture = Architecture::intel;

    auto stream = intel.install({25}, kReason);
    EXPECT_EQ(readAll(stream).back(), Event::completed());
    EXPECT_EQ(http->urls().front(), lookUpURL(25, "x64"));
    // The arguments to sudo are -A, the installer's path, -pkg and the package, so the package is
    // at index 3.
    EXPECT_EQ(process->calls().back().arguments[3], packagePath(25, "x64").string());
}

TEST_F(PKGInstallerTest, WithoutAdministratorRightsInstallsThroughTheSystemsPrompt) {
    offer(25);
    signedBy("JCDTMS22B4");
    // The script comes from the same helper that the installer's command is compared with. This
    // checks that path and reason are passed on and that osascript is run, not what the script
    // says.
    process->onStream("/usr/bin/osascript -e " +
                          adminPromptInstallScript(packagePath(25).string(), kReason),
                      {Line::exited(0)});
    auto standard = installer();
    standard.isAdministrator = false;

    auto stream = standard.install({25}, kReason);
    EXPECT_EQ(readAll(stream).back(), Event::completed());
    EXPECT_EQ(process->calls().back().executable, "/usr/bin/osascript");
}

TEST_F(PKGInstallerTest, EndsWithOneErrorWhenNoWantedVersionHasAPackage) {
    for (int version : {27, 26, 25, 21})
        noPackage(version);
    const std::string sentence =
        "Adoptium, where this app gets Java, doesn't have a Java installer for this Mac yet "
        "(checked %s). A new Java release usually gets one within a day or two. Try again later.";
    // The label names the first and last versions asked for, or the one version if there is just
    // one. Each call fills in a fresh copy of the sentence, so the placeholder is there to be
    // found again.
    auto expected = [&](const std::string& label) {
        std::string text = sentence;
        return Event::error(text.replace(text.find("%s"), 2, label));
    };

    auto several = installer().install({27, 26, 25}, kReason);
    EXPECT_THAT(readAll(several),
                ElementsAre(Event::fetching(), expected("Java 27 down to Java 25")));
    auto one = installer().install({21}, kReason);
    EXPECT_THAT(readAll(one), ElementsAre(Event::fetching(), expected("Java 21")));
    EXPECT_FALSE(installerRan());
}

TEST_F(PKGInstallerTest, AnErrorOtherThanNoPackageEndsTheSearchAtOnce) {
    http->on(lookUpURL(27), {.status = 500, .body = "oops"});
    // Version 26 could be installed, so a search that went on after the server error would show up
    // as a second address and further events.
    offer(26);

    auto stream = installer().install({27, 26, 25}, kReason);
    EXPECT_THAT(readAll(stream),
                ElementsAre(Event::fetching(),
                            Event::error(URLError(URLError::Code::badServerResponse).description() +
                                         " (pkg: n/a)")));
    EXPECT_THAT(http->urls(), ElementsAre(lookUpURL(27)));
}

TEST_F(PKGInstallerTest, ReportsFailuresOfTheLookUpAndTheDownload) {
    // The cases share one ScriptedHTTP, and on() replaces the whole answer for an address. Each
    // arrange therefore sets every address its run will reach: the second case calls offer(25)
    // first, which clears the time-out that the first left on the look-up.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Event last;
    };
    const std::string timedOut = PKGInstaller::timedOutText;
    // The unreadable checksum has 63 digits, one short of a SHA-256 in hexadecimal. The refused
    // download's checksum does match its body "denied", so the status 403 alone has to stop it.
    const Case cases[] = {
        {"look-up timed out",
         [&] { http->on(lookUpURL(25), {.failure = URLError::Code::timedOut}); },
         Event::error(timedOut)},
        {"download timed out",
         [&] {
             offer(25);
             http->on(packageURL(25), {.failure = URLError::Code::timedOut});
         },
         Event::error(timedOut)},
        {"look-up cancelled",
         [&] { http->on(lookUpURL(25), {.failure = URLError::Code::cancelled}); },
         Event::canceled()},
        {"checksum Adoptium cannot have meant", [&] { offer(25, "aarch64", std::string(63, 'a')); },
         Event::error("Adoptium sent a checksum this app can't read, so the download can't be "
                      "checked. Try again later. (pkg: n/a)")},
        {"download refused",
         [&] { offer(25, "aarch64", std::nullopt, {.status = 403, .body = "denied"}); },
         Event::error("The Java download from Adoptium didn't work. Check that you're online, "
                      "then try again. (pkg: n/a)")},
    };
    for (const auto& c : cases) {
        c.arrange();
        auto stream = installer().install({25}, kReason);
        const auto events = readAll(stream);
        ASSERT_FALSE(events.empty()) << c.name;
        EXPECT_EQ(events.back(), c.last) << c.name;
        // Exactly one event may end a run. With the check above, that one is also the last.
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const Event& e) { return e.isTerminal(); }),
                  1)
            << c.name;
        // These runs end before there is a package to check, which is also why their messages say
        // "n/a" for it.
        EXPECT_FALSE(std::any_of(events.begin(), events.end(), [](const Event& e) {
            return e == Event::verifying();
        })) << c.name;
        EXPECT_FALSE(installerRan()) << c.name;
        EXPECT_FALSE(fs::exists(packagePath(25))) << c.name;
    }
    // The refused download's temporary file went too.
    for (const auto& entry : fs::directory_iterator(temporaryDirectory()))
        EXPECT_EQ(entry.path().filename().string().rfind("qrvn-download-", 0), std::string::npos)
            << entry.path();
}

TEST_F(PKGInstallerTest, APackageThatFailsItsSafetyCheckIsNeverInstalledAndIsRemoved) {
    struct Case {
        const char* name;
        std::string served;
        std::string checksum;
        std::vector<ProcessStreamEvent> pkgutil;
        std::string check;
    };
    // The first two cases keep a good signature, so only the checksum can reject them; one served
    // file is a single byte short. The others keep the right checksum and fail at pkgutil. Among
    // them, a non-zero exit counts as failure even when the output names the right team.
    const std::string& whole = packageBytes();
    const std::string digest = digestOf(whole);
    const auto vendorSigned = linesOf(signedOutput("JCDTMS22B4"), 0);
    const Case cases[] = {
        {"another digest", whole, digestOf("another package"), vendorSigned, "checksum mismatch"},
        {"a truncated download", whole.substr(0, whole.size() - 1), digest, vendorSigned,
         "checksum mismatch"},
        {"unsigned", whole, digest, linesOf("Package \"temurin.pkg\":\n   Status: no signature", 1),
         "signature check"},
        {"another team", whole, digest, linesOf(signedOutput("OTHERTEAM1"), 0), "signature check"},
        {"an application certificate", whole, digest,
         linesOf(signedOutput("JCDTMS22B4", "Application"), 0), "signature check"},
        {"pkgutil fails though it names the team", whole, digest,
         linesOf(signedOutput("JCDTMS22B4"), 1), "signature check"},
        {"pkgutil cannot start",
         whole,
         digest,
         {Line::failedToStart("No such file")},
         "signature check"},
    };
    for (const auto& c : cases) {
        offer(25, "aarch64", c.checksum, {.body = c.served});
        process->onStream("/usr/sbin/pkgutil --check-signature " + packagePath(25).string(),
                          c.pkgutil);
        // The installer is set to succeed, so a run that got past a failed check would end in
        // completed() and not in an error that looks right.
        installerAnswers({Line::exited(0)});

        auto stream = installer().install({25}, kReason);
        // Verifying is announced before the checksum is compared, so it appears in all cases. The
        // message still names the package's path, although the file is gone once the run is over.
        const auto events = withoutProgress(readAll(stream));
        EXPECT_THAT(events, ElementsAre(Event::fetching(), Event::verifying(),
                                        Event::error(
                                            "The Java download didn't pass its safety check, so "
                                            "it wasn't installed. Try again. (" +
                                            c.check + ") (pkg: " + packagePath(25).string() + ")")))
            << c.name;
        EXPECT_FALSE(installerRan()) << c.name;
        EXPECT_FALSE(fs::exists(packagePath(25))) << c.name;
    }
}

TEST_F(PKGInstallerTest, ReplacesAPackageThatAnEarlierRunLeftBehind) {
    offer(25);
    signedBy("JCDTMS22B4");
    installerAnswers({Line::exited(0)});
    // The file helper is given a path relative to the home, hence the conversion. The old content
    // wouldn't match the checksum, so the run can complete only if the new download takes its
    // place.
    home.write(packagePath(25).lexically_relative(home.path()), "stale package");

    auto stream = installer().install({25}, kReason);
    EXPECT_EQ(readAll(stream).back(), Event::completed());
    EXPECT_FALSE(fs::exists(packagePath(25)));
}

TEST_F(PKGInstallerTest, ADownloadWithoutALengthReportsProgressWithoutATotal) {
    // The final reading carries no total either, although the full size is known by then.
    offer(25, "aarch64", std::nullopt, {.body = packageBytes(), .announcesLength = false});
    signedBy("JCDTMS22B4");
    installerAnswers({Line::exited(0)});

    auto stream = installer().install({25}, kReason);
    // Under the 5 MiB step without a total: only the final reading, after the download.
    EXPECT_THAT(progressOf(readAll(stream)),
                ElementsAre(Event::downloading(3 << 20, std::nullopt)));
}

TEST_F(PKGInstallerTest, MapsTheInstallersOutcome) {
    struct Case {
        const char* name;
        std::vector<ProcessStreamEvent> installer;
        Event last;
    };
    // The first two cases both exit with 1, so the output has to tell them apart: sudo's line
    // about the password means that the user backed out, and any other line becomes the error's
    // text. Without a line the exit code is used, here 70.
    const Case cases[] = {
        {"password not given",
         {Line::line("sudo: a password is required"), Line::exited(1)},
         Event::canceled()},
        {"installer failed",
         {Line::line("installer: Error - not enough space."), Line::exited(1)},
         Event::error("installer: Error - not enough space.")},
        {"installer silent",
         {Line::exited(70)},
         Event::error("The installer stopped with error code 70.")},
    };
    for (const auto& c : cases) {
        offer(25);
        signedBy("JCDTMS22B4");
        installerAnswers(c.installer);
        auto stream = installer().install({25}, kReason);
        const auto events = readAll(stream);
        EXPECT_EQ(events.back(), c.last) << c.name;
        // The installer's own output lines must not appear as events, so the outcome comes
        // straight after installing().
        EXPECT_EQ(events[events.size() - 2], Event::installing()) << c.name;
        EXPECT_FALSE(fs::exists(packagePath(25))) << c.name;
    }
}

// ---- the slow-response notice, on the manual clock ----------------------------------------

TEST_F(PKGInstallerTest, ALookUpSlowerThanTheLimitSendsOneNoticeBeforeItEnds) {
    noPackage(27);
    offer(26);
    signedBy("JCDTMS22B4", 26);
    installerAnswers({Line::exited(0)}, 26);
    // Set before install(), or the look-up could be answered before the hold is in place.
    http->hold(lookUpURL(27));

    auto stream = installer().install({27, 26}, kReason);
    // The timer has to be waiting on the clock before time moves, or the 7.9 seconds wouldn't
    // count towards its limit.
    ASSERT_TRUE(clock->waitForSleeperDueIn(8.0));
    clock->advance(7.9);
    EXPECT_EQ(stream.next(), Event::fetching());
    // At 7.9 of 8 seconds there must be no notice yet. This waits 50 real milliseconds for one
    // that comes too early; the next 0.1 reaches the limit.
    EXPECT_FALSE(stream.nextFor(std::chrono::milliseconds(50)));
    clock->advance(0.1);
    EXPECT_EQ(stream.nextFor(std::chrono::seconds(10)), Event::slowResponse());
    // Thirty more seconds while the look-up is still held must not bring a second notice; the list
    // below would show it.
    clock->advance(30.0);
    http->release();

    // The fetching and slow-response events were already taken from the stream, so the rest begins
    // with the fallback.
    EXPECT_THAT(withoutProgress(readAll(stream)),
                ElementsAre(Event::fellBack(27, 26), Event::verifying(), Event::installing(),
                            Event::completed()));
}

TEST_F(PKGInstallerTest, AFastLookUpSendsNoNoticeEvenWhenTheDownloadTakesLong) {
    offer(25);
    signedBy("JCDTMS22B4");
    installerAnswers({Line::exited(0)});
    // Sixty seconds pass during the download, far beyond the limit of eight. A timer that outlived
    // the look-up would fire here and send its notice.
    http->duringDownload = [this] { clock->advance(60.0); };

    auto stream = installer().install({25}, kReason);
    const auto events = readAll(stream);
    EXPECT_EQ(events.back(), Event::completed());
    EXPECT_FALSE(std::any_of(events.begin(), events.end(),
                             [](const Event& e) { return e == Event::slowResponse(); }));
}

// ---- a reader who walks away ----------------------------------------------------------------

TEST_F(PKGInstallerTest, StoppingTheReaderDuringTheInstallerStopsItsProcesses) {
    offer(25);
    test::PidFile pids;
    auto programs = std::make_shared<test::ScriptedProgramsRunner>();
    // The output goes to printf as an argument, so a percent sign in it would do no harm. It
    // stands in single quotes and so must contain none itself.
    programs->on("/usr/sbin/pkgutil", "printf '%s' '" + signedOutput("JCDTMS22B4") + "'");
    programs->on("/usr/bin/sudo", "echo \"sudo $$\" >> " + pids.path() +
                                      "; /bin/bash -c \"echo installer \\$\\$ >> " + pids.path() +
                                      "; exec sleep 30\"");
    auto live = installer();
    live.process = programs;

    auto stream = live.install({25}, kReason);
    // Reads on until the installer has started. If the stream ends or stays silent for ten seconds
    // the loop stops too, and the check after it fails for want of process numbers.
    for (auto event = stream.nextFor(std::chrono::seconds(10));
         event && *event != Event::installing(); event = stream.nextFor(std::chrono::seconds(10))) {
    }
    // Both processes must be running before the cancel, or the test wouldn't show that the child
    // is stopped along with its parent.
    ASSERT_TRUE(pids.waitForLines(2));
    stream.cancel();
    EXPECT_TRUE(test::processesEnd(pids.pids()));
    // The run ends and takes its package with it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The package is removed in the run's own time after the cancel, so this polls for up to ten
    // seconds and leaves the verdict to the check below.
    while (fs::exists(packagePath(25)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(fs::exists(packagePath(25)));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
