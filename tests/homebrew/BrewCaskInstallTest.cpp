/*
 * Drives BrewRunner::installCask with scripted program runs, an in-memory package host and a
 * hand-moved clock, then checks the commands, notes, pauses and single closing event that result.
 * The fixture owns these doubles and builds a runner around them; a test scripts the answers,
 * starts the install, reads its event stream to the end and compares what the doubles recorded.
 * The install works while the test moves the clock, so answers must be in place before it starts.
 * Files are real but stay under a temporary home, with TMPDIR pointed there, so that leftovers can
 * be found.
 */
#include "homebrew/BrewRunner.h"

#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"
#include "fakes/TemporaryHome.h"
#include "homebrew/PackageInstallHelpers.h"
#include "homebrew/ScriptedBrew.h"
#include "services/LiveFileSystem.h"
#include "support/DomainError.h"
#include "support/TemporaryFiles.h"
#include "support/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using BrewRun = test::ScriptedBrew::Run;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Event = BrewRunner::Event;
using Policy = BrewRunner::CaskRecoveryPolicy;

// Scripted command lines start with this path and a space; brewCommands() strips that prefix and
// otherPrograms() uses it to leave brew out.
constexpr const char* kBrew = "/opt/homebrew/bin/brew";
constexpr const char* kPrompt = "Quorvane needs your Mac password to install Foo.";
// The runner expects this team on the package, and signedBy(kTeam) prints it as pkgutil would. The
// two must agree, or the successful Java installs here fail their signature check.
constexpr const char* kTeam = "JCDTMS22B4";
// Given to the runner and used again in cachedPackage(), so the tests look for the package in the
// folder the runner writes to.
constexpr const char* kCacheDir = "Quorvane";

// ---- what brew prints ------------------------------------------------------------------------

// The lines of a fixture of tests/homebrew/fixtures/brew-cask/ (its name without ".txt").
std::vector<std::string> brewFixture(const std::string& name) {
    // The path starts at the source tree, so the tests find their fixtures from any working
    // directory.
    std::ifstream in(std::string(QRVN_SOURCE_DIR) + "/tests/homebrew/fixtures/brew-cask/" + name +
                     ".txt");
    // A missing fixture fails the test but doesn't stop it: the function goes on and returns the
    // lines of an empty text, so later mismatches in the same test may just follow from this one.
    if (!in)
        ADD_FAILURE() << "no brew fixture " << name;
    std::ostringstream text;
    text << in.rdbuf();
    return splitLines(text.str());
}

// One run of `brew`; nothing: it cannot start.
struct BrewAnswer {
    static std::optional<BrewRun> succeeds(std::vector<std::string> lines = {}) {
        return BrewRun{std::move(lines), 0};
    }
    static std::optional<BrewRun> fails(std::vector<std::string> lines, std::int32_t status = 1) {
        return BrewRun{std::move(lines), status};
    }
    // scriptBrew() adds no run for this answer, so the command is left without a scripted result.
    // The table below expects -1 as the install's code when that happens on both tries.
    static std::optional<BrewRun> cannotStart() { return std::nullopt; }
};

// ---- notes and policies ----------------------------------------------------------------------

const std::string retryNote = "That didn’t work. Trying once more…";
// The notes are compared whole with what the runner sends, including the "…" character, so a
// change to the runner's wording has to be repeated here.
const std::string busyNote = "Homebrew is busy finishing another task. Waiting for it to finish…";
const std::string javaNote = "Homebrew couldn't install Java here, so this app is using "
                             "Adoptium's own Java installer instead…";

std::string leftoverNote(const std::string& token) {
    return "A leftover file is blocking the install. Trying again with brew install --cask "
           "--force " +
           token + "…";
}

// The middle of this sentence is the missingArtifactDescription that staleRecovery() puts in the
// policy. Change one and the other must follow.
std::string staleNote(const std::string& token) {
    return "Homebrew says " + token +
           " is already installed, but Foo.app is missing from Applications. Reinstalling it "
           "with brew reinstall --cask " +
           token + "…";
}

// Serves both as the policy's message callback and as the expected note. A match therefore shows
// that the runner sends the callback's text and passes the original cask first and the alternate
// second.
std::string alternateNote(const std::string& token, const std::string& alternate) {
    return "Trying " + alternate + " in place of " + token + "…";
}

// The answer is captured by value, so the check still works after this function has returned and
// the policy has been copied into an install.
Policy staleRecovery(bool appMissing) {
    Policy policy;
    policy.staleCaskroom = Policy::StaleCaskroomRecovery{
        .artifactMissing = [appMissing] { return appMissing; },
        .missingArtifactDescription = "Foo.app is missing from Applications",
    };
    return policy;
}

Policy alternates(std::vector<std::string> casks) {
    Policy policy;
    policy.versionFallback = Policy::VersionFallback{
        .alternateCasks = std::move(casks),
        .message = alternateNote,
    };
    return policy;
}

// The notes of an install: each line sent after a blank one.
std::vector<std::string> notesOf(const std::vector<Event>& events) {
    // The bound is written as i + 1 < size because size() - 1 would wrap around for an empty list.
    // The lines "", "x", "y" give just "x". A blank line followed by text within brew's own output
    // would count as a note too, so fixtures compared through this function must not contain one.
    std::vector<std::string> notes;
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        const auto* blank = events[i].as<Event::Output>();
        const auto* next = events[i + 1].as<Event::Output>();
        if (blank && blank->line.empty() && next && !next->line.empty())
            notes.push_back(next->line);
    }
    return notes;
}

// Keeps the order and drops events that aren't output, so the closing event has to be checked
// separately.
std::vector<std::string> linesOf(const std::vector<Event>& events) {
    std::vector<std::string> lines;
    for (const auto& e : events)
        if (const auto* output = e.as<Event::Output>())
            lines.push_back(output->line);
    return lines;
}

// ---- the package host ------------------------------------------------------------------------

// Serves packages by address; every download is recorded.
class PackageHost final : public HTTPFetching {
public:
    // By default a 200 with an empty body. A set failure wins over the status and the body:
    // download() throws it before looking at either.
    struct Answer {
        int status = 200;
        std::string body{};
        std::optional<URLError::Code> failure{};
    };

    // A second answer for the same address replaces the first. The lock is needed because
    // download() is called from the install's own work while the test may be using the host.
    void on(const std::string& url, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[url] = std::move(answer);
    }
    // Returns a copy made under the lock, so the caller can go through it while further requests
    // arrive.
    std::vector<URLRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest& request,
                                                           std::stop_token) override {
        // The Java install is expected to go through download() alone. A plain fetch or a speed
        // sample fails as an unsupported address, so a change of route shows up in the test.
        throw URLError(URLError::Code::unsupportedURL, request.url);
    }

    std::pair<fs::path, URLResponse> download(const URLRequest& request, std::int64_t maximumBytes,
                                              const DownloadProgress& progress,
                                              std::stop_token) override {
        // An address nobody registered answers 404 with an empty body instead of throwing, so it
        // is up to the caller to check the status.
        Answer answer{.status = 404};
        {
            // The lock covers only the recording and the copy of the answer. The progress callback
            // below then runs without it, and may take its time or call requests(). The request is
            // recorded first, so one that fails is still counted.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (auto it = answers_.find(request.url); it != answers_.end())
                answer = it->second;
        }
        if (answer.failure)
            throw URLError(*answer.failure);
        const auto size = static_cast<std::int64_t>(answer.body.size());
        // The limit is inclusive: a body of exactly maximumBytes passes. The check comes before
        // the temporary file is made, so a refused body leaves nothing on disk.
        if (size > maximumBytes)
            throw URLError(URLError::Code::dataLengthExceedsMaximum);
        // The caller takes over this file and has to move or remove it. The prefix is the one that
        // TheFallbackEndsTheInstallOnceWhateverGoesWrong searches for to find forgotten downloads.
        const auto file = makeTemporaryFile("qrvn-download-", ".tmp");
        std::ofstream out(file, std::ios::binary);
        constexpr std::int64_t piece = 512 * 1024;
        // Progress is reported after each piece with the running total. The 2 MiB package gives
        // four calls, at 524288, 1048576, 1572864 and 2097152 bytes; an empty body gives none and
        // leaves an empty file.
        for (std::int64_t written = 0; written < size;) {
            const auto count = std::min(piece, size - written);
            out.write(answer.body.data() + written, count);
            written += count;
            progress(written, size);
        }
        // The stream is closed as the function returns, which writes out what it still buffers, so
        // the caller gets a complete file.
        return {file, URLResponse{.url = request.url,
                                  .statusCode = answer.status,
                                  .headers = {},
                                  .expectedContentLength = size}};
    }

    SampleResult sample(const URLRequest&, std::int64_t, double, std::stop_token) override {
        throw URLError(URLError::Code::unsupportedURL);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<URLRequest> requests_;
};

const std::string& packageBytes() { // 2 MiB: progress at 1 MiB and 2 MiB
    static const std::string bytes = [] {
        std::string b(2 * 1024 * 1024, '\0');
        // The pattern runs 0, 7, 14 and so on up to 252, then 6, and repeats after 253 bytes. A
        // 512 KiB piece isn't a multiple of 253 (72 bytes remain), so the four pieces start at
        // different points of the pattern, and a piece lost, repeated or swapped would change the
        // digest.
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>(i * 7 % 253);
        return b;
    }();
    return bytes;
}

// The length comes from size(), not from a closing NUL, because the package bytes contain zeros.
std::string digestOf(const std::string& bytes) {
    return sha256Hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The policy's asset, the host's answer and the expected "GET" line all take the address from
// here, so they can't drift apart. Names under .test are reserved and don't resolve on the public
// internet.
std::string packageURL(const std::string& arch) {
    return "https://github.test/adoptium/temurin21-binaries/releases/download/OpenJDK21U-jdk_" +
           arch + "_mac.pkg";
}

// The exit status is 0 whatever the team, so a wrong team can be noticed only from the name in
// parentheses on the installer certificate's line.
BrewRun signedBy(const std::string& team) {
    return {{"Package \"temurin-21.pkg\":",
             "   Status: signed by a developer certificate issued by Apple",
             "   Certificate Chain:",
             "    1. Developer ID Installer: Eclipse Foundation, Inc. (" + team + ")",
             "    2. Developer ID Certification Authority"},
            0};
}

// ---- the fixture -----------------------------------------------------------------------------

class BrewCaskInstallTest : public ::testing::Test {
protected:
    // Password sessions and downloads land in a temporary folder of the test's own, where
    // leftovers can be seen.
    void SetUp() override {
        // The old value is copied before setenv() runs, since the pointer from getenv() may not
        // outlive a change to the environment. An empty optional records that the variable wasn't
        // set at all.
        if (const char* old = std::getenv("TMPDIR"))
            savedTemporaryDirectory_ = old;
        fs::create_directory(temporaryDirectory());
        // Sets the mode to 0700 whatever the umask gave, so only the owner can enter the folder.
        fs::permissions(temporaryDirectory(), fs::perms::owner_all);
        setenv("TMPDIR", temporaryDirectory().c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole process, so the next test would inherit a path to a
        // deleted folder without this. A variable that was unset is removed again, not set to an
        // empty text.
        if (savedTemporaryDirectory_)
            setenv("TMPDIR", savedTemporaryDirectory_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    fs::path temporaryDirectory() const { return home.path() / "tmp"; }

    // Copies the fixture's current members, so a test that replaces programs or http must do so
    // before calling this. Both fs and the executor's fs are set here, and a test that swaps the
    // file system has to change both. There is no Adoptium client, because the package look-up
    // comes from the policy's callback, and timing stays at its defaults, on which the expected
    // pauses rest.
    BrewRunner runner() const {
        return BrewRunner{
            .brewPath = kBrew,
            .process = programs,
            .http = http,
            .fs = files,
            .executor = PrivilegedExecutor{.fs = files},
            .adoptium = nullptr,
            .timing = {},
            .isAdministrator = true,
            .clock = clock,
            .architecture = Architecture::appleSilicon,
            .vendorTeamIdentifier = kTeam,
            .cacheDirName = kCacheDir,
        };
    }

    // Reads the install to its end, letting each expected pause pass on the clock first.
    std::vector<Event> install(const std::string& token, const Policy& policy,
                               const std::vector<double>& pauses = {},
                               const BrewRunner& with = BrewRunner{}) {
        // The default argument is a runner without a process, which means "use the fixture's own".
        // Choosing here, at call time, picks up doubles that were replaced just before.
        const auto chosen = with.process ? with : runner();
        auto stream = chosen.installCask(token, kPrompt, policy);
        for (double pause : pauses) {
            // The wait must come before the advance: time moved before the install has gone to
            // sleep would not count towards its pause, and reading to the end could then hang. A
            // missing pause is reported and the reading goes on. A pause that isn't listed gets no
            // advance.
            EXPECT_TRUE(clock->waitForSleeperDueIn(pause)) << "no pause of " << pause << " s";
            clock->advance(pause);
        }
        return test::readAll(stream);
    }

    // `brew` answers the commands in order, each with its answer.
    void scriptBrew(const std::vector<std::string>& commands,
                    const std::vector<std::optional<BrewRun>>& answers) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the install
        // would then run with nothing scripted.
        ASSERT_EQ(commands.size(), answers.size());
        // Answers are queued by command: two "install --cask foo" entries become one queue of two
        // runs, used in order. The order between different commands isn't fixed here; comparing
        // brewCommands() afterwards checks it. An answer that cannot start adds nothing to the
        // queue, so it can't hold a place in front of a later answer to the same command.
        std::map<std::string, std::vector<BrewRun>> runs;
        for (std::size_t i = 0; i < commands.size(); ++i)
            if (answers[i])
                runs[commands[i]].push_back(*answers[i]);
        for (auto& [command, each] : runs)
            programs->on(std::string(kBrew) + " " + command, std::move(each));
    }
    // The `brew` commands that ran, without the program: "install --cask foo".
    std::vector<std::string> brewCommands() const {
        std::vector<std::string> commands;
        // The space after the path is part of the prefix, and the + 1 in the next line removes it
        // as well.
        for (const auto& call : programs->callsOf(std::string(kBrew) + " "))
            commands.push_back(call.commandLine.substr(std::string(kBrew).size() + 1));
        return commands;
    }
    // The command lines of the other programs that ran.
    std::vector<std::string> otherPrograms() const {
        std::vector<std::string> lines;
        for (const auto& call : programs->calls())
            if (!hasPrefix(call.commandLine, std::string(kBrew) + " "))
                lines.push_back(call.commandLine);
        return lines;
    }

    // The password-session folders left in the temporary folder.
    std::vector<std::string> sessionsLeft() const {
        // Sees only folders directly in the test's TMPDIR whose names start with "bkw-priv-", so
        // it depends on SetUp() having run before the install made its session.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(temporaryDirectory()))
            if (hasPrefix(entry.path().filename().string(), "bkw-priv-"))
                left.push_back(entry.path().filename().string());
        return left;
    }

    // The name joins the policy's cacheFilePrefix, the version and the architecture, for example
    // temurin-21-aarch64.pkg. The version is fixed at 21, so this fits only tests that install
    // temurin@21.
    fs::path cachedPackage(const std::string& arch) const {
        return home.path() / "Library" / "Caches" / kCacheDir / ("temurin-21-" + arch + ".pkg");
    }

    // The Java remedy's policy: the look-up gives the package for the architecture asked for,
    // with its digest unless another checksum is given, or throws `lookUpFailure_`.
    Policy javaPolicy(std::optional<std::string> checksum = std::nullopt) {
        Policy policy;
        policy.pkgFallback = Policy::PKGFallback{
            .cacheFilePrefix = "temurin",
            .lookupMessage =
                [](const std::string& version, const std::string& arch) {
                    return "Looking up Java " + version + " for " + arch + " at Adoptium…";
                },
            .timeoutMessage = "Adoptium didn't answer in time. Try again in a moment.",
            .versionFromCaskName =
                [](const std::string& token) {
                    // "temurin@21" gives "21"; a name without "@", such as "temurin", gives "25".
                    const auto at = token.find('@');
                    return at == std::string::npos ? std::string("25") : token.substr(at + 1);
                },
            .resolveAsset =
                [this, checksum](const std::string& version, const std::string& arch,
                                 std::stop_token) {
                    {
                        // The look-up runs as part of the install while the test may read
                        // lookUps(), hence the lock. It is recorded before a failure is thrown, so
                        // failed look-ups are counted too. The callback keeps a pointer to the
                        // fixture, so the policy must not be used after the fixture is gone.
                        std::lock_guard lock(mutex_);
                        lookUps_.push_back(version + " " + arch);
                    }
                    // Read when the look-up happens, not when the policy is made, so a test may
                    // set the failure after calling javaPolicy().
                    if (lookUpFailure_)
                        std::rethrow_exception(lookUpFailure_);
                    return Policy::PKGFallback::Asset{
                        .downloadURL = packageURL(arch),
                        .checksum = checksum.value_or(digestOf(packageBytes())),
                    };
                },
        };
        return policy;
    }
    // The host serves the package (or another answer); pkgutil finds the vendor's signature.
    void offerPackage(const std::string& arch, PackageHost::Answer answer = {}) {
        // The package is filled in only for a plain 200, so an answer that is a failure or a 404
        // goes out as given. An empty body with status 200 can't be offered through this helper.
        if (answer.body.empty() && answer.status == 200 && !answer.failure)
            answer.body = packageBytes();
        http->on(packageURL(arch), std::move(answer));
        // Scripts the vendor's signature for whatever answer the host gives. A test that wants
        // another signer must register it after this call.
        programs->on("/usr/sbin/pkgutil --check-signature " + cachedPackage(arch).string(),
                     {signedBy(kTeam)});
    }
    // The whole command line has to match, including the cached package's path and the target, so
    // a change to the installer's arguments shows up as a command without an answer.
    void installerAnswers(const std::string& arch, BrewRun run) {
        programs->on("/usr/bin/sudo -A /usr/sbin/installer -pkg " + cachedPackage(arch).string() +
                         " -target /",
                     {std::move(run)});
    }
    // Both ways of getting administrator rights count as installer runs, sudo and the osascript
    // prompt; the pkgutil check doesn't.
    std::vector<std::string> installerRuns() const {
        std::vector<std::string> runs;
        for (const auto& line : otherPrograms())
            if (hasPrefix(line, "/usr/bin/sudo ") || hasPrefix(line, "/usr/bin/osascript "))
                runs.push_back(line);
        return runs;
    }
    std::vector<std::string> lookUps() const {
        std::lock_guard lock(mutex_);
        return lookUps_;
    }

    // Members are built in this order and destroyed in reverse. The clock has to stand before
    // programs, whose initializer uses it, and the temporary home outlives the doubles declared
    // after it.
    test::TemporaryHome home;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::ScriptedBrew> programs = std::make_shared<test::ScriptedBrew>(clock);
    std::shared_ptr<PackageHost> http = std::make_shared<PackageHost>();
    std::shared_ptr<FileSystemOperating> files = std::make_shared<LiveFileSystem>();
    std::exception_ptr lookUpFailure_;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lookUps_;
    std::optional<std::string> savedTemporaryDirectory_;
};

// ---- the recoveries --------------------------------------------------------------------------

TEST_F(BrewCaskInstallTest, RecoversAsThePolicyAllowsAndEndsOnce) {
    struct Case {
        const char* name;
        Policy policy;
        std::vector<std::optional<BrewRun>> answers;
        std::vector<std::string> commands;
        std::vector<std::string> notes;
        std::vector<double> pauses;
        Event last;
    };
    const auto leftover = brewFixture("leftover-app-blocks-install");
    const auto reset = brewFixture("download-connection-reset");
    const auto licence = brewFixture("xcode-licence-not-agreed");
    const auto checksum = brewFixture("checksum-differs");
    const auto stale = brewFixture("already-installed-app-gone");
    const auto locked = brewFixture("another-brew-holds-the-cask");
    const std::string plain = "install --cask foo";
    const std::string forced = "install --cask --force foo";
    // In each row answers[i] belongs to commands[i], and pauses lists the waits in the order they
    // come due. The exit codes 3, 4, 5 and 7 differ from the usual 1 so that the last event shows
    // whose code was passed on: with alternates ending in 3 and then 4, completed(4) proves it was
    // the last one's.
    const Case cases[] = {
        {"installed at the first try",
         Policy::none(),
         {BrewAnswer::succeeds({"==> Installing Cask foo"})},
         {plain},
         {},
         {},
         Event::completed(0)},
        {"a leftover app: one forced install",
         Policy::none(),
         {BrewAnswer::fails(leftover), BrewAnswer::succeeds()},
         {plain, forced},
         {leftoverNote("foo")},
         {},
         Event::completed(0)},
        {"a leftover after the forced install: no second force and no retry",
         Policy::none(),
         {BrewAnswer::fails(leftover), BrewAnswer::fails(leftover, 3)},
         {plain, forced},
         {leftoverNote("foo")},
         {},
         Event::completed(3)},
        {"unclassified: one retry after 2 s, whose code ends the install",
         Policy::none(),
         {BrewAnswer::fails(reset), BrewAnswer::fails(reset, 7)},
         {plain, plain},
         {retryNote},
         {2.0},
         Event::completed(7)},
        {"portable Ruby could not be downloaded: the retry waits 15 s",
         Policy::none(),
         {BrewAnswer::fails(brewFixture("portable-ruby-download-failed")), BrewAnswer::succeeds()},
         {plain, plain},
         {retryNote},
         {15.0},
         Event::completed(0)},
        {"brew cannot start: one retry, then -1",
         Policy::none(),
         {BrewAnswer::cannotStart(), BrewAnswer::cannotStart()},
         {plain, plain},
         {retryNote},
         {2.0},
         Event::completed(-1)},
        {"the Xcode licence is not agreed: no retry",
         Policy::none(),
         {BrewAnswer::fails(licence)},
         {plain},
         {},
         {},
         Event::completed(1)},
        {"a different checksum: no retry, the alternates in order with the last one's code",
         alternates({"foo@beta", "foo@legacy"}),
         {BrewAnswer::fails(checksum), BrewAnswer::fails(reset, 3), BrewAnswer::fails(reset, 4)},
         {plain, "install --cask foo@beta", "install --cask foo@legacy"},
         {alternateNote("foo", "foo@beta"), alternateNote("foo", "foo@legacy")},
         {},
         Event::completed(4)},
        {"an alternate that installs ends the install",
         alternates({"foo@beta", "foo@legacy"}),
         {BrewAnswer::fails(licence), BrewAnswer::succeeds()},
         {plain, "install --cask foo@beta"},
         {alternateNote("foo", "foo@beta")},
         {},
         Event::completed(0)},
        {"the retry fails too: then the alternates",
         alternates({"foo@beta"}),
         {BrewAnswer::fails(reset), BrewAnswer::fails(reset), BrewAnswer::fails(reset, 5)},
         {plain, plain, "install --cask foo@beta"},
         {retryNote, alternateNote("foo", "foo@beta")},
         {2.0},
         Event::completed(5)},
        {"another brew holds the cask: the lock wait runs it again",
         Policy::none(),
         {BrewAnswer::fails(locked), BrewAnswer::succeeds()},
         {plain, plain},
         {busyNote},
         {3.0},
         Event::completed(0)},
        {"the run after the lock wait fails otherwise: the alternates, without a retry pause",
         alternates({"foo@beta"}),
         {BrewAnswer::fails(locked), BrewAnswer::fails(reset), BrewAnswer::fails(reset, 5)},
         {plain, plain, "install --cask foo@beta"},
         {busyNote, alternateNote("foo", "foo@beta")},
         {3.0},
         Event::completed(5)},
        {"sudo cannot ask and there is no package fallback: canceled",
         Policy::none(),
         {BrewAnswer::fails(brewFixture("sudo-cannot-ask"))},
         {plain},
         {},
         {},
         Event::canceled()},
        {"the password dialog was dismissed: canceled, no alternates",
         alternates({"foo@beta"}),
         {BrewAnswer::fails(brewFixture("password-dialog-dismissed"))},
         {plain},
         {},
         {},
         Event::canceled()},
        {"the retry meets a dismissed dialog: canceled",
         Policy::none(),
         {BrewAnswer::fails(reset), BrewAnswer::fails(brewFixture("password-dialog-dismissed"))},
         {plain, plain},
         {retryNote},
         {2.0},
         Event::canceled()},
        {"installed according to Homebrew, app gone: reinstalled",
         staleRecovery(true),
         {BrewAnswer::succeeds(stale), BrewAnswer::succeeds()},
         {plain, "reinstall --cask foo"},
         {staleNote("foo")},
         {},
         Event::completed(0)},
        {"installed according to Homebrew, app there: done",
         staleRecovery(false),
         {BrewAnswer::succeeds(stale)},
         {plain},
         {},
         {},
         Event::completed(0)},
        {"installed according to Homebrew, no stale recovery asked for: done",
         Policy::none(),
         {BrewAnswer::succeeds(stale)},
         {plain},
         {},
         {},
         Event::completed(0)},
        {"the reinstall meets a leftover: the forced install follows",
         staleRecovery(true),
         {BrewAnswer::succeeds(stale), BrewAnswer::fails(leftover), BrewAnswer::succeeds()},
         {plain, "reinstall --cask foo", forced},
         {staleNote("foo"), leftoverNote("foo")},
         {},
         Event::completed(0)},
    };
    for (const auto& c : cases) {
        // A new script for each row keeps the recorded calls and unused answers of one row out of
        // the next. It has to be set before install(), which builds its runner from this member.
        // The clock is shared and simply runs on.
        programs = std::make_shared<test::ScriptedBrew>(clock);
        scriptBrew(c.commands, c.answers);

        const auto events = install("foo", c.policy, c.pauses);

        EXPECT_EQ(brewCommands(), c.commands) << c.name;
        EXPECT_EQ(notesOf(events), c.notes) << c.name;
        // Must stop the test here, because back() on an empty list is undefined.
        ASSERT_FALSE(events.empty()) << c.name;
        EXPECT_EQ(events.back(), c.last) << c.name;
        // Together with the check of the last event, a count of one means that nothing follows the
        // closing event and that no recovery step closed the stream before the next one ran.
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const Event& e) { return e.isTerminal(); }),
                  1)
            << c.name;
        EXPECT_THAT(sessionsLeft(), IsEmpty()) << c.name;
    }
}

TEST_F(BrewCaskInstallTest, PassesHomebrewsLinesOnAsTheyCameWithEachNoteAfterABlankLine) {
    const auto leftover = brewFixture("leftover-app-blocks-install");
    scriptBrew({"install --cask foo", "install --cask --force foo"},
               {BrewAnswer::fails(leftover), BrewAnswer::succeeds({"foo was installed"})});

    const auto events = install("foo", Policy::none());

    // The order is the first run's lines unchanged, the blank line, the note, and then the second
    // run's line straight after it. The blank line goes before a note, not after it.
    std::vector<std::string> expected = leftover;
    expected.push_back("");
    expected.push_back(leftoverNote("foo"));
    expected.push_back("foo was installed");
    EXPECT_EQ(linesOf(events), expected);
}

TEST_F(BrewCaskInstallTest, EveryCommandRunsInOnePasswordSessionThatIsGoneAtTheEnd) {
    scriptBrew(
        {"install --cask foo", "install --cask foo"},
        {BrewAnswer::fails(brewFixture("download-connection-reset")), BrewAnswer::succeeds()});

    const auto events = install("foo", Policy::none(), {2.0});

    ASSERT_EQ(events.back(), Event::completed(0));
    // A retry gives two runs to compare. Their recorded environments still name the session folder
    // after the install has removed it.
    const auto runs = programs->callsOf(std::string(kBrew) + " ");
    ASSERT_EQ(runs.size(), 2u);
    std::optional<std::string> session;
    for (const auto& run : runs) {
        ASSERT_TRUE(run.environment);
        const auto& environment = *run.environment;
        ASSERT_TRUE(environment.count("SUDO_ASKPASS"));
        const auto folder = fs::path(environment.at("SUDO_ASKPASS")).parent_path();
        EXPECT_TRUE(hasPrefix(folder.filename().string(), "bkw-priv-"));
        // The session's folder comes first in PATH, so a program placed there is found before one
        // of the same name elsewhere.
        EXPECT_TRUE(hasPrefix(environment.at("PATH"), folder.string() + ":"));
        // On the first run session is still empty, so the folder is compared with itself and
        // passes; on the second it is compared with the first run's folder.
        EXPECT_EQ(session.value_or(folder.string()), folder.string()) << "one session for all";
        session = folder.string();
    }
    EXPECT_FALSE(fs::exists(*session));
}

TEST_F(BrewCaskInstallTest, APasswordSessionThatCannotBePreparedEndsBeforeAnyBrewRuns) {
    auto failing = std::make_shared<test::FaultInjectingFileSystem>(
        files, [](std::string_view operation, const std::string& path) {
            // Only writes inside a session folder fail. The other operations go through to the
            // real file system, so the folder itself can be made, and the check at the end shows
            // that it is removed again.
            if (operation == "writeString" && contains(path, "bkw-priv-"))
                throw PlatformError(ENOSPC, "The disk is full.");
        });
    auto withFailingDisk = runner();
    // The runner and its executor each hold their own pointer, so replacing only one would leave
    // the other on the working file system.
    withFailingDisk.fs = failing;
    withFailingDisk.executor.fs = failing;

    const auto events = install("foo", Policy::none(), {}, withFailingDisk);

    // The list is exact: one explanation and one closing event, with no retry note and no
    // alternates.
    EXPECT_THAT(
        events,
        ElementsAre(
            Event::output("Couldn't get ready to ask for your Mac password: The disk is full."),
            Event::completed(-1)));
    EXPECT_THAT(brewCommands(), IsEmpty());
    EXPECT_THAT(sessionsLeft(), IsEmpty());
}

// ---- a reader who walks away -----------------------------------------------------------------

class CleanupCountingTest : public BrewCaskInstallTest {
protected:
    // Counts the removals of password-session folders; the install's end shows when the task
    // has let go of its copy of the file system.
    BrewRunner countingRunner() {
        // The callback only counts and throws nothing, so the removals still take place on the
        // real file system.
        counting = std::make_shared<test::FaultInjectingFileSystem>(
            files, [this](std::string_view operation, const std::string& path) {
                if (operation == "removeItem" &&
                    hasPrefix(fs::path(path).filename().string(), "bkw-priv-"))
                    ++sessionRemovals;
            });
        auto counted = runner();
        counted.fs = counting;
        counted.executor.fs = counting;
        return counted;
    }
    bool taskEnded() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Each holder of the file system adds to the count: the fixture, the runner's two fields
        // and the install's copies. It falls to 1 when only the fixture is left. The wait uses
        // real time because the install ends on its own schedule, not on the manual clock, and
        // gives up after 10 seconds.
        while (counting.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return counting.use_count() == 1;
    }

    std::shared_ptr<test::FaultInjectingFileSystem> counting;
    // Atomic because the removal is counted from within the install's work while the test thread
    // reads the number.
    std::atomic<int> sessionRemovals = 0;
};

TEST_F(CleanupCountingTest, WalkingAwayDuringTheFirstInstallStopsBrewAndCleansUpOnce) {
    programs->on(std::string(kBrew) + " install --cask foo",
                 {BrewRun{{"==> Downloading https://dl.foo-maker.test/Foo.zip"}, 0, true}});
    {
        auto stream = countingRunner().installCask("foo", kPrompt, Policy::none());
        // Waiting for this line makes sure brew has started before the stream is cancelled;
        // without it the cancel could come before any command ran.
        ASSERT_EQ(stream.nextFor(std::chrono::seconds(10)),
                  Event::output("==> Downloading https://dl.foo-maker.test/Foo.zip"));
        stream.cancel();
    }
    // The counters mean something only after this, since the clean-up may still be going on when
    // cancel() returns.
    ASSERT_TRUE(taskEnded());
    EXPECT_EQ(brewCommands(), std::vector<std::string>{"install --cask foo"});
    EXPECT_EQ(sessionRemovals, 1);
    EXPECT_THAT(sessionsLeft(), IsEmpty());
}

TEST_F(CleanupCountingTest, WalkingAwayDuringTheRetryPauseEndsThePauseWithoutARetry) {
    scriptBrew({"install --cask foo"},
               {BrewAnswer::fails(brewFixture("download-connection-reset"))});
    {
        auto stream = countingRunner().installCask("foo", kPrompt, Policy::none());
        // The clock isn't advanced after this, so the pause can't run out by itself: only the
        // cancel can end it. The single command below shows that no retry followed.
        ASSERT_TRUE(clock->waitForSleeperDueIn(2.0));
        stream.cancel();
    }
    ASSERT_TRUE(taskEnded());
    EXPECT_EQ(brewCommands(), std::vector<std::string>{"install --cask foo"});
    EXPECT_EQ(sessionRemovals, 1);
}

// The counterpart to the two cancelled installs: removing the session at the normal end must not
// be repeated when the stream is destroyed.
TEST_F(CleanupCountingTest, AFinishedInstallCleansUpOnce) {
    scriptBrew({"install --cask foo"}, {BrewAnswer::succeeds()});
    {
        auto stream = countingRunner().installCask("foo", kPrompt, Policy::none());
        EXPECT_EQ(test::readAll(stream).back(), Event::completed(0));
    }
    ASSERT_TRUE(taskEnded());
    EXPECT_EQ(sessionRemovals, 1);
}

// ---- Java from Adoptium's package ------------------------------------------------------------

TEST_F(BrewCaskInstallTest, TemurinWhoseSudoCannotAskIsInstalledFromAdoptiumsPackage) {
    const auto refused = brewFixture("sudo-cannot-ask");
    scriptBrew({"install --cask temurin@21"}, {BrewAnswer::fails(refused)});
    offerPackage("aarch64");
    installerAnswers("aarch64", {{"installer: The install was successful."}, 0});

    const auto events = install("temurin@21", javaPolicy());

    // The full list pins the order: look-up, download, save, check, and only then the installer.
    // The host reports progress four times, at every 512 KiB, but just two "Downloaded" lines are
    // expected, at 1.0 and 2.0 MB.
    std::vector<std::string> expected = refused;
    for (const std::string& line :
         {std::string(), javaNote, std::string("Looking up Java 21 for aarch64 at Adoptium…"),
          "GET " + packageURL("aarch64"), std::string("Downloaded 1.0 MB of 2.0 MB"),
          std::string("Downloaded 2.0 MB of 2.0 MB"),
          "Saved to " + cachedPackage("aarch64").string(),
          std::string("Checking that the download is genuine…"),
          std::string("Installing. macOS will ask for your Mac password…"),
          std::string("Installer completed.")})
        expected.push_back(line);
    EXPECT_EQ(linesOf(events), expected);
    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_EQ(brewCommands(), std::vector<std::string>{"install --cask temurin@21"});
    EXPECT_THAT(lookUps(), ElementsAre("21 aarch64"));
    EXPECT_EQ(http->requests().at(0).timeoutInterval, 20);
    // Checked, then installed; the package stays cached; no password session is left.
    EXPECT_THAT(
        otherPrograms(),
        ElementsAre("/usr/sbin/pkgutil --check-signature " + cachedPackage("aarch64").string(),
                    "/usr/bin/sudo " +
                        joined(sudoInstallerArguments(cachedPackage("aarch64").string()), " ")));
    // home.contents() is given a path relative to the home folder, hence the conversion. Equal
    // bytes show that the package was stored whole and is still cached after the installer ran.
    EXPECT_EQ(home.contents(cachedPackage("aarch64").lexically_relative(home.path())),
              packageBytes());
    EXPECT_THAT(sessionsLeft(), IsEmpty());
}

TEST_F(BrewCaskInstallTest,
       ThePackageIsForThisMacsProcessorAndNonAdministratorsGetTheSystemPrompt) {
    struct Case {
        Architecture architecture;
        bool administrator;
        std::string arch;
        std::string installer;
    };
    const Case cases[] = {
        {Architecture::appleSilicon, true, "aarch64", "/usr/bin/sudo"},
        {Architecture::intel, true, "x64", "/usr/bin/sudo"},
        {Architecture::intel, false, "x64", "/usr/bin/osascript"},
    };
    for (const auto& c : cases) {
        programs = std::make_shared<test::ScriptedBrew>(clock);
        scriptBrew({"install --cask temurin@21"},
                   {BrewAnswer::fails(brewFixture("sudo-cannot-ask"))});
        offerPackage(c.arch);
        installerAnswers(c.arch, {{}, 0});
        // Both the sudo and the osascript command have an answer in every row, so the one that
        // runs is the runner's own choice from isAdministrator and not forced by the script.
        programs->on("/usr/bin/osascript -e " +
                         adminPromptInstallScript(cachedPackage(c.arch).string(), kPrompt),
                     {BrewRun{{}, 0}});
        // Built after programs was replaced, since the runner keeps the pointer it is given here.
        auto mac = runner();
        mac.architecture = c.architecture;
        mac.isAdministrator = c.administrator;

        const auto events = install("temurin@21", javaPolicy(), {}, mac);

        EXPECT_EQ(events.back(), Event::completed(0)) << c.arch;
        // The look-ups and the host's requests pile up over the rows, so the last entry is the one
        // that belongs to this row.
        EXPECT_EQ(lookUps().back(), "21 " + c.arch);
        EXPECT_EQ(http->requests().back().url, packageURL(c.arch));
        ASSERT_EQ(installerRuns().size(), 1u) << c.arch;
        EXPECT_TRUE(hasPrefix(installerRuns().front(), c.installer + " ")) << c.arch;
        EXPECT_TRUE(fs::exists(cachedPackage(c.arch))) << c.arch;
    }
}

TEST_F(BrewCaskInstallTest, TheFallbackEndsTheInstallOnceWhateverGoesWrong) {
    struct Case {
        const char* name;
        // Gets the policy by reference, as one row replaces it to give a different checksum.
        std::function<void(Policy&)> arrange;
        std::vector<std::string> lastLines;
        Event last;
        bool installerRuns;
    };
    const std::string didntWork = "The direct Java install didn't work: ";
    const std::string timeout = "Adoptium didn't answer in time. Try again in a moment.";
    // The rows share one home folder, and rows without an installer run must find no cached
    // package at the end. Rows that reach the installer may leave one there, so they belong after
    // the others.
    const Case cases[] = {
        {"the look-up timed out",
         [&](Policy&) {
             lookUpFailure_ = std::make_exception_ptr(URLError(URLError::Code::timedOut));
         },
         {timeout},
         Event::completed(1),
         false},
        {"the look-up was cancelled",
         [&](Policy&) {
             lookUpFailure_ = std::make_exception_ptr(URLError(URLError::Code::cancelled));
         },
         {"Looking up Java 21 for aarch64 at Adoptium…"},
         Event::canceled(),
         false},
        {"the version is no number",
         [&](Policy&) {
             lookUpFailure_ = std::make_exception_ptr(
                 DomainError("BrewRunner.PKG", 1, "That Java version isn't a number."));
         },
         {didntWork + "That Java version isn't a number."},
         Event::completed(1),
         false},
        {"the download timed out",
         [&](Policy&) { offerPackage("aarch64", {.failure = URLError::Code::timedOut}); },
         {"GET " + packageURL("aarch64"), timeout},
         Event::completed(1),
         false},
        {"the download was refused",
         [&](Policy&) { offerPackage("aarch64", {.status = 404, .body = "Not Found"}); },
         {didntWork + "The Java download from Adoptium didn't work. Check that you're online, "
                      "then try again."},
         Event::completed(1),
         false},
        {"the checksum differs only in letter case",
         [&](Policy& policy) {
             // The same digest in capitals, for unchanged bytes. The expected mismatch shows that
             // checksums are compared exactly as text, letter case included.
             policy = javaPolicy(uppercased(digestOf(packageBytes())));
             offerPackage("aarch64");
         },
         {"Checking that the download is genuine…",
          didntWork + "The download didn't pass its safety check, so it wasn't installed. Try "
                      "again. (checksum mismatch)"},
         Event::completed(1),
         false},
        {"another team signed the package",
         [&](Policy&) {
             offerPackage("aarch64");
             // Has to come after offerPackage(), which scripts the expected signer for the same
             // command.
             programs->on("/usr/sbin/pkgutil --check-signature " +
                              cachedPackage("aarch64").string(),
                          {signedBy("OTHERTEAM1")});
         },
         {"Checking that the download is genuine…",
          didntWork + "The download didn't pass its safety check, so it wasn't installed. Try "
                      "again. (signature check)"},
         Event::completed(1),
         false},
        {"the installer failed",
         [&](Policy&) {
             offerPackage("aarch64");
             installerAnswers("aarch64", {{"installer: Error - not enough space."}, 1});
         },
         {"Installing. macOS will ask for your Mac password…",
          "The installer didn't finish: installer: Error - not enough space."},
         Event::completed(1),
         true},
        {"the password was not given",
         [&](Policy&) {
             offerPackage("aarch64");
             // This row and the one before both end with status 1. The output alone makes the
             // difference between completed(1) and canceled(), and a cancelled install adds no
             // explanation.
             installerAnswers("aarch64", {{"sudo: a password is required"}, 1});
         },
         {"Installing. macOS will ask for your Mac password…"},
         Event::canceled(),
         true},
    };
    for (const auto& c : cases) {
        programs = std::make_shared<test::ScriptedBrew>(clock);
        // A new host and no look-up failure, so that nothing arranged for one row reaches the
        // next. The row's arrange() runs after these resets and after the policy is made, or they
        // would undo its changes.
        http = std::make_shared<PackageHost>();
        lookUpFailure_ = nullptr;
        scriptBrew({"install --cask temurin@21"},
                   {BrewAnswer::fails(brewFixture("sudo-cannot-ask"))});
        auto policy = javaPolicy();
        c.arrange(policy);

        const auto events = install("temurin@21", policy);

        // One more than the lines, for the closing event. A stream that is too short stops the
        // test here, before the subtraction below could step in front of the first line.
        ASSERT_GE(events.size(), c.lastLines.size() + 1) << c.name;
        const auto lines = linesOf(events);
        EXPECT_EQ(std::vector<std::string>(lines.end() - c.lastLines.size(), lines.end()),
                  c.lastLines)
            << c.name;
        EXPECT_EQ(events.back(), c.last) << c.name;
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const Event& e) { return e.isTerminal(); }),
                  1)
            << c.name;
        EXPECT_EQ(!installerRuns().empty(), c.installerRuns) << c.name;
        // A package that failed its checks is not kept; no download is left behind.
        if (!c.installerRuns) {
            EXPECT_FALSE(fs::exists(cachedPackage("aarch64"))) << c.name;
        }
        // Downloads go through the test's TMPDIR, so one that was neither moved to the cache nor
        // removed is still listed here.
        for (const auto& entry : fs::directory_iterator(temporaryDirectory()))
            EXPECT_FALSE(hasPrefix(entry.path().filename().string(), "qrvn-download-"))
                << c.name << ": " << entry.path();
        EXPECT_THAT(sessionsLeft(), IsEmpty()) << c.name;
    }
}

TEST_F(BrewCaskInstallTest, AFallbackReplacesThePackageAnEarlierOneCached) {
    scriptBrew({"install --cask temurin@21"}, {BrewAnswer::fails(brewFixture("sudo-cannot-ask"))});
    offerPackage("aarch64");
    installerAnswers("aarch64", {{}, 0});
    // Written before the install so that the cache path is already taken. The final comparison
    // fails if the old file is kept or the new bytes are added to it.
    home.write(cachedPackage("aarch64").lexically_relative(home.path()), "an older package");

    const auto events = install("temurin@21", javaPolicy());

    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_EQ(home.contents(cachedPackage("aarch64").lexically_relative(home.path())),
              packageBytes());
}

// ---- the two readings of Homebrew's output ---------------------------------------------------

TEST(BrewCaskOutputTest, TellsAStaleInstallAndASudoWithoutTerminalFromTheLowerCasedOutput) {
    struct Case {
        const char* output;
        bool alreadyInstalled;
        bool needsTerminal;
    };
    // A stale install needs both phrases, "not upgrading" and "already installed"; either one
    // alone isn't enough. In the same way "a password is required" doesn't count as a missing
    // terminal by itself, because sudo also prints it when the password simply wasn't given.
    const Case cases[] = {
        {"warning: not upgrading foo, the latest version is already installed", true, false},
        {"warning: foo is already installed", false, false},
        {"warning: not upgrading foo", false, false},
        {"sudo: a terminal is required to read the password\nsudo: a password is required", false,
         true},
        {"sudo: a password is required", false, false},
        // Callers lower-case; the readings themselves do not.
        {"Warning: Not upgrading foo, the latest version is already installed", false, false},
        {"", false, false},
    };
    // Both readings are applied to every text, so each row also checks that one doesn't answer for
    // the other.
    for (const auto& c : cases) {
        EXPECT_EQ(BrewRunner::saysAlreadyInstalled(c.output), c.alreadyInstalled) << c.output;
        EXPECT_EQ(BrewRunner::needsTerminalPassword(c.output), c.needsTerminal) << c.output;
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
