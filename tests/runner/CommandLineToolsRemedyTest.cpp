// The Command Line Tools install on fakes: the health check, the script, the listing and its
// second try, the rules that judge the root install, the path without a tools package, and
// cancellation.

#include "runner/CommandLineToolsRemedy.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"
#include "fakes/TemporaryHome.h"
#include "model/CommandLineToolsFailure.h"
#include "runner/SetupRemediationRunner.h"
#include "services/LiveFileSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Line = ProcessStreamEvent;
using ::testing::HasSubstr;

constexpr const char* kTools = "/Library/Developer/CommandLineTools";
// While this file exists, softwareupdate also lists the Command Line Tools, so the install touches
// it before asking for the list. Removing it falls to the install script, or to /bin/rm when no
// package was offered.
constexpr const char* kMarker = "/tmp/.com.apple.dt.CommandLineTools.installondemand.in-progress";
constexpr const char* kInstallPrompt =
    "Enter your Mac password to install Apple's Command Line Tools.";
constexpr const char* kLabel = "Command Line Tools for Xcode-16.4";

// Imitates the listing of softwareupdate. The text after "* Label: " is what the install must pick
// out and pass on unchanged, so a test can hand in a label with quotes.
std::string listingOffering(const std::string& label) {
    return "Software Update Tool\n\nFinding available software\nSoftware Update found the "
           "following new or updated software:\n* Label: " +
           label +
           "\n\tTitle: Command Line Tools for Xcode, Version: 16.4, Size: 751292KiB, "
           "Recommended: YES, \n";
}
// Has no "* Label: " line, which leads the install to ask a second time.
const std::string kNothingListed =
    "Software Update Tool\n\nFinding available software\n\nNo new software available.\n";

// The live file system, with the tools folder present or not, that keeps the password
// dialog's scripts it writes (the dialog's text is in the password program).
class ToolsFileSystem final : public test::FaultInjectingFileSystem {
public:
    explicit ToolsFileSystem(bool toolsPresent)
        : FaultInjectingFileSystem(std::make_shared<LiveFileSystem>(),
                                   [](std::string_view, const std::string&) {}),
          toolsPresent_(toolsPresent) {}
    // Answers for the tools folder by flag, so the tests don't depend on what the Mac has
    // installed; other paths go on to the base class.
    bool fileExists(const std::string& path) const override {
        if (path == kTools)
            return toolsPresent_;
        return FaultInjectingFileSystem::fileExists(path);
    }
    // Collects the text and then still writes it. Where the text went isn't kept, so a test can
    // look for words but not for a file.
    void writeString(const std::string& text, const Location& location, bool atomically) override {
        {
            // The lock covers the shared string and is released before the slower disk write.
            std::lock_guard lock(mutex_);
            written_ += text;
        }
        FaultInjectingFileSystem::writeString(text, location, atomically);
    }
    std::string written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }

private:
    bool toolsPresent_;
    mutable std::mutex mutex_;
    // Grows over the object's life. A test that checks one round's prompt therefore starts that
    // round with a new object.
    std::string written_;
};

// Samples of the catalogue that the test decides; records each request.
class FakeCatalog final : public HTTPFetching {
public:
    // By default the catalogue sends bytes, meaning Apple's server can be reached; a test replaces
    // this to return nothing or to throw.
    std::function<SampleResult()> answer = [] { return SampleResult{1024, 0.2}; };

    std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest&,
                                                           std::stop_token) override {
        throw std::logic_error("not used");
    }
    std::pair<std::filesystem::path, URLResponse>
    download(const URLRequest&, std::int64_t, const DownloadProgress&, std::stop_token) override {
        throw std::logic_error("not used");
    }
    SampleResult sample(const URLRequest& request, std::int64_t byteLimit, double timeLimit,
                        std::stop_token) override {
        // Recorded before answering, so a request whose answer throws still counts.
        requests.push_back({request, byteLimit, timeLimit});
        return answer();
    }
    struct Request {
        URLRequest request;
        std::int64_t byteLimit;
        double timeLimit;
    };
    std::vector<Request> requests;
};

std::vector<std::string> commandLines(const test::FakeProcessRunner& process) {
    std::vector<std::string> lines;
    for (const auto& call : process.calls())
        lines.push_back(call.commandLine());
    return lines;
}

using test::outputLines;

// Runs the install on a fake process runner, catalogue and clock, but with real files for the
// password session. A test chooses the state of the tools, scripts the commands, calls install,
// then inspects the events, command lines and written text.
class CommandLineToolsInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Commands without a script of their own, such as touch, succeed silently. A test then
        // scripts just the commands it's about.
        process->fallback([](const test::FakeProcessRunner::Call&) { return ProcessResult{}; });
        useTools(false);
    }
    // Replaces the file system and hands it to the runner in one go; the new object also starts
    // with an empty record of written text.
    void useTools(bool present) {
        files = std::make_shared<ToolsFileSystem>(present);
        runner.fs = files;
    }
    // The whole script is part of the key. An install that chose another label or quoted it
    // differently would miss the scripted answer.
    std::string sudoCommandLine(const std::string& label = kLabel) const {
        return "/usr/bin/sudo -A /bin/bash -c " + commandLineToolsInstallScript(label);
    }
    // The tools folder is there, but the compiler look-up fails as after a macOS upgrade.
    void damageTools() {
        // Presence and a failing look-up together make the damaged state; without the folder the
        // check would report absent and not ask xcrun.
        useTools(true);
        process->onStream("/usr/bin/xcrun --find clang",
                          {Line::line("xcrun: error: invalid active developer path "
                                      "(/Library/Developer/CommandLineTools), missing xcrun"),
                           Line::exited(1)});
    }
    void offer(const std::string& label = kLabel) {
        process->on("/usr/sbin/softwareupdate -l", {0, listingOffering(label), ""});
    }
    // Calls the install directly instead of through run, so that step is in the test's hands and
    // can be cancelled from another thread.
    std::vector<Event> install(const std::string& prompt = kInstallPrompt) {
        auto [stream, continuation] = Runner::Stream::make();
        runner.installCommandLineTools(prompt, continuation, step);
        return test::readAll(stream);
    }
    // The password session's folder, from the environment sudo was given.
    fs::path sessionFolder() const {
        // Takes the first sudo call, so a test that uses this in a loop needs a new process runner
        // per case. An empty path means that sudo hasn't been started, which some tests wait on or
        // check for.
        for (const auto& call : process->calls())
            if (call.executable == "/usr/bin/sudo" && call.environment)
                return fs::path(call.environment->at("SUDO_ASKPASS")).parent_path();
        return {};
    }

    test::TemporaryHome home;
    std::shared_ptr<test::FakeProcessRunner> process = std::make_shared<test::FakeProcessRunner>();
    std::shared_ptr<ToolsFileSystem> files;
    std::shared_ptr<FakeCatalog> catalog = std::make_shared<FakeCatalog>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<CancellableProcess> step = std::make_shared<CancellableProcess>();
    // Last, because its initialisers read process, catalog and clock above. fs is filled in by
    // SetUp.
    Runner runner{.process = process, .http = catalog, .clock = clock};
};

// The final status comes from the compiler look-up first: it gives 0 even if softwareupdate
// failed, 3 if softwareupdate reported 0 but clang is missing, and 1 otherwise. SU_EXIT has to be
// saved at once, because the rm that follows overwrites $?. DEVELOPER_DIR makes the look-up
// independent of whether the switch worked.
TEST(CommandLineToolsInstallScriptTest, IsSevenLinesWithTheLabelAsOneShellWord) {
    EXPECT_EQ(commandLineToolsInstallScript("Command Line Tools for Xcode-16.4"),
              "/usr/sbin/softwareupdate -i 'Command Line Tools for Xcode-16.4' --verbose\n"
              "SU_EXIT=$?\n"
              "/bin/rm -f /tmp/.com.apple.dt.CommandLineTools.installondemand.in-progress\n"
              "/usr/bin/xcode-select --switch /Library/Developer/CommandLineTools 2>/dev/null || "
              "true\n"
              "if DEVELOPER_DIR=/Library/Developer/CommandLineTools /usr/bin/xcrun --find clang "
              ">/dev/null 2>&1; then exit 0; fi\n"
              "if [ \"$SU_EXIT\" -eq 0 ]; then exit 3; fi\n"
              "exit 1");
    // Quotes, dollars and backquotes in a label never reach the shell as syntax.
    EXPECT_THAT(commandLineToolsInstallScript("Tools 'beta' $(id) `id`"),
                ::testing::StartsWith("/usr/sbin/softwareupdate -i 'Tools '\\''beta'\\'' $(id) "
                                      "`id`' --verbose\n"));
}

TEST(CommandLineToolsDiskSentenceTest, QuotesTheFirstRequiredTotal) {
    const std::string generic = "Apple's installer needs more free disk space to install the "
                                "Command Line Tools. Free up some space, then try again.";
    // The number is taken as it was printed, so 12,5 keeps its comma, while 3.25GB gains a space.
    // Letter case doesn't matter, and of two totals the first counts: 3.25, not 9. A total in
    // words, like twelve, gives the general sentence.
    const struct {
        const char* output;
        std::string sentence;
    } cases[] = {
        {"Not enough free disk space\na total of 12,5 GB is required",
         "Apple's installer needs 12,5 GB of free space to install the Command Line Tools, and "
         "this Mac doesn't have that much free. Free up some space, then try again."},
        {"NOT ENOUGH FREE DISK SPACE: A TOTAL OF 3.25GB IS REQUIRED; a total of 9 GB is required",
         "Apple's installer needs 3.25 GB of free space to install the Command Line Tools, and "
         "this Mac doesn't have that much free. Free up some space, then try again."},
        {"Not enough free disk space", generic},
        {"a total of twelve GB is required", generic},
        {"", generic},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandLineToolsDiskSpaceSentence(c.output), c.sentence) << c.output;
}

TEST_F(CommandLineToolsInstallTest, HealthCheckReadsTheFolderThenTheCompilerLookUp) {
    // Damaged needs an actual failed look-up, such as status 1 with the developer path error or a
    // silent 72. A pending licence and a look-up that can't start count as healthy, so neither
    // leads to a reinstall.
    const struct {
        const char* name;
        bool folder;
        std::vector<ProcessStreamEvent> lookUp;
        CommandLineToolsHealth health;
    } cases[] = {
        {"no folder", false, {Line::exited(1)}, CommandLineToolsHealth::absent},
        {"compiler found",
         true,
         {Line::line("/Library/Developer/CommandLineTools/usr/bin/clang"), Line::exited(0)},
         CommandLineToolsHealth::healthy},
        {"upgrade damage",
         true,
         {Line::line("xcrun: error: invalid active developer path"), Line::exited(1)},
         CommandLineToolsHealth::damaged},
        {"silent failure", true, {Line::exited(72)}, CommandLineToolsHealth::damaged},
        {"licence pending",
         true,
         {Line::line("You have not agreed to the Xcode License agreements."), Line::exited(69)},
         CommandLineToolsHealth::healthy},
        {"look-up cannot start",
         true,
         {Line::failedToStart("No such file or directory")},
         CommandLineToolsHealth::healthy},
    };
    for (const auto& c : cases) {
        useTools(c.folder);
        process->onStream("/usr/bin/xcrun --find clang", c.lookUp);
        EXPECT_EQ(runner.checkCommandLineToolsHealth(), c.health) << c.name;
    }
    // The record spans the whole loop: six cases, less the one without a folder, give five
    // look-ups.
    const auto calls = process->calls();
    ASSERT_FALSE(calls.empty());
    ASSERT_TRUE(calls.back().environment);
    // Without this variable xcrun would search whichever developer directory is selected, perhaps
    // Xcode's, and say nothing about the tools folder.
    EXPECT_EQ(calls.back().environment->at("DEVELOPER_DIR"), kTools);
    EXPECT_EQ(calls.size(), 5u); // no look-up without the folder
}

TEST_F(CommandLineToolsInstallTest, HealthCheckCountsALookUpPastFifteenSecondsAsHealthy) {
    useTools(true);
    // The look-up would end with 1 once stopped, and a silent failure counts as damaged. Healthy
    // at the end therefore has to come from the time limit and not from the status.
    process->onHangingStream("/usr/bin/xcrun --find clang", {}, 1);
    auto health =
        std::async(std::launch::async, [&] { return runner.checkCommandLineToolsHealth(); });
    // The clock may move only once the other thread sleeps on it; an earlier advance would pass
    // before the limit had been set.
    ASSERT_TRUE(clock->waitForSleeperDueIn(15.0));
    // Stops 0.1 s short of the limit, and the next step brings the total to 15.1 s. The 50 ms wait
    // between them is real time, in which an early result would show.
    clock->advance(14.9);
    EXPECT_EQ(health.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    clock->advance(0.2);
    ASSERT_EQ(health.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(health.get(), CommandLineToolsHealth::healthy);
}

TEST_F(CommandLineToolsInstallTest, InstallsTheOfferedToolsAsRoot) {
    process->on("/usr/sbin/softwareupdate -l", {0, listingOffering(kLabel), ""});
    process->onStream(sudoCommandLine(),
                      {Line::line("Downloading Command Line Tools for Xcode"), Line::exited(0)});
    const auto events = install();
    EXPECT_EQ(events, (std::vector<Event>{
                          Event::output("Checking with Apple for the Command Line Tools…"),
                          Event::output("Found: Command Line Tools for Xcode-16.4"),
                          Event::output("Installing Apple's Command Line Tools… macOS will ask "
                                        "once for your Mac password. The download usually takes "
                                        "2 to 4 minutes and can take up to 10, so keep this "
                                        "window open."),
                          Event::output("Downloading Command Line Tools for Xcode"),
                          Event::output("Command Line Tools installed."),
                          Event::completionField("clt_path", "install"),
                          Event::completed(0),
                      }));
    // No rm follows on this path, because the script run by sudo removes the marker itself.
    EXPECT_EQ(commandLines(*process),
              (std::vector<std::string>{"/usr/bin/touch " + std::string(kMarker),
                                        "/usr/sbin/softwareupdate -l", sudoCommandLine()}));
    // The password session leads PATH, lies over the application's environment, shows the
    // handed-in prompt, and is gone when the stream ends.
    const auto environment = *process->calls().back().environment;
    EXPECT_EQ(environment.at("PATH").substr(0, environment.at("PATH").find(':')),
              sessionFolder().string());
    EXPECT_EQ(environment.at("HOME"), home.path().string());
    // The searched words stop before the apostrophe of "Apple's", so the match doesn't depend on
    // how the script quotes it.
    EXPECT_THAT(files->written(), HasSubstr("password to install Apple"));
    EXPECT_THAT(sessionFolder().filename().string(), ::testing::StartsWith("bkw-priv-"));
    EXPECT_FALSE(fs::exists(sessionFolder()));
}

TEST_F(CommandLineToolsInstallTest, ListsOnceMoreWhenTheFirstListingNamesNoTools) {
    int listings = 0;
    // A plain script would give the same listing each time, so the fallback counts. It replaces
    // the one from SetUp and therefore has to let the other commands succeed too.
    process->fallback([&](const test::FakeProcessRunner::Call& call) {
        if (call.executable != "/usr/sbin/softwareupdate")
            return ProcessResult{};
        return ++listings == 1 ? ProcessResult{0, kNothingListed, ""}
                               : ProcessResult{0, listingOffering("Command Line Tools 'x'"), ""};
    });
    process->onStream(sudoCommandLine("Command Line Tools 'x'"), {Line::exited(0)});
    const auto events = install();
    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_EQ(commandLines(*process),
              (std::vector<std::string>{
                  "/usr/bin/touch " + std::string(kMarker), "/usr/sbin/softwareupdate -l",
                  "/usr/sbin/softwareupdate -l", sudoCommandLine("Command Line Tools 'x'")}));
}

TEST_F(CommandLineToolsInstallTest, JudgesTheRootInstallByItsStatusAndWords) {
    const std::string didNotFinish =
        "The Command Line Tools didn’t finish installing. To install them yourself, paste "
        "xcode-select --install into a terminal and press Return.";
    // Status 0 is a success whatever was printed. On a failure, disk-space words win even over
    // status 3, and a download error turns a reinstall's 3 into 1. A remaining 3 is passed on,
    // with a line of its own for a reinstall. A stream without an exit status ends with -1, and a
    // dismissed dialog ends as canceled.
    const struct {
        const char* name;
        bool reinstall;
        std::vector<ProcessStreamEvent> run;
        std::vector<Event> ending;
    } cases[] = {
        {"reinstall over damaged tools",
         true,
         {Line::exited(0)},
         {Event::output("Command Line Tools installed."),
          Event::completionField("clt_path", "reinstall_over_damaged"), Event::completed(0)}},
        {"success whatever the words",
         false,
         {Line::line("Not enough free disk space"), Line::line("user canceled"), Line::exited(0)},
         {Event::output("Command Line Tools installed."),
          Event::completionField("clt_path", "install"), Event::completed(0)}},
        {"disk space, decimal comma",
         false,
         {Line::line("Not enough free disk space to install"),
          Line::line("a total of 12,5 GB is required"), Line::exited(1)},
         {Event::output("Apple's installer needs 12,5 GB of free space to install the Command "
                        "Line Tools, and this Mac doesn't have that much free. Free up some "
                        "space, then try again."),
          Event::completed(1)}},
        {"disk space wins over status 3 on a reinstall",
         true,
         {Line::line("NOT ENOUGH FREE DISK SPACE"), Line::exited(3)},
         {Event::output("Apple's installer needs more free disk space to install the Command "
                        "Line Tools. Free up some space, then try again."),
          Event::completed(1)}},
        {"status 3 on a reinstall",
         true,
         {Line::exited(3)},
         {Event::output("The old tools folder needs removing first"), Event::completed(3)}},
        {"status 3 on a reinstall after a download error",
         true,
         {Line::line("Error downloading Command Line Tools"), Line::exited(3)},
         {Event::output(didNotFinish), Event::completed(1)}},
        {"status 3 on a fresh install",
         false,
         {Line::exited(3)},
         {Event::output(didNotFinish), Event::completed(3)}},
        {"download error",
         false,
         {Line::line("error downloading: the network connection was lost"), Line::exited(1)},
         {Event::output(didNotFinish), Event::completed(1)}},
        {"no exit status",
         false,
         {Line::line("Installing")},
         {Event::output(didNotFinish), Event::completed(-1)}},
        {"dialog dismissed",
         false,
         {Line::line("0:120: execution error: User canceled. (-128)"),
          Line::line("sudo: no password was provided"), Line::exited(1)},
         {Event::canceled()}},
        {"sudo cannot start",
         false,
         {Line::failedToStart("No such file or directory")},
         {Event::output("Couldn't start the install: No such file or directory"),
          Event::completed(-1)}},
    };
    for (const auto& c : cases) {
        // New per case, so that sessionFolder finds this case's sudo call and earlier scripts are
        // gone.
        process = std::make_shared<test::FakeProcessRunner>();
        process->fallback([](const test::FakeProcessRunner::Call&) { return ProcessResult{}; });
        runner.process = process;
        // Has to follow the new process runner, because damageTools scripts the look-up on it.
        // Both branches also start a new record of written text.
        c.reinstall ? damageTools() : useTools(false);
        offer();
        process->onStream(sudoCommandLine(), c.run);
        const auto events = install();
        // Guards the subtraction below, which would step before the start of a shorter list.
        ASSERT_GE(events.size(), c.ending.size()) << c.name;
        EXPECT_EQ(
            std::vector<Event>(events.end() - static_cast<long>(c.ending.size()), events.end()),
            c.ending)
            << c.name;
        // Damaged tools are reinstalled with the reinstall prompt, whatever was handed in.
        EXPECT_THAT(files->written(), HasSubstr(c.reinstall ? "password to reinstall Apple"
                                                            : "password to install Apple"))
            << c.name;
        // An empty path doesn't exist either, so without this check the next one would pass when
        // sudo was never started.
        EXPECT_FALSE(sessionFolder().empty()) << c.name;
        EXPECT_FALSE(fs::exists(sessionFolder())) << c.name;
    }
}

TEST_F(CommandLineToolsInstallTest, ASessionThatCannotBePreparedStartsNoInstall) {
    files = std::make_shared<ToolsFileSystem>(false);
    // Fails the writes and lets other calls through to files, so the install gets as far as the
    // listing and breaks when it writes the password session.
    runner.fs = std::make_shared<test::FaultInjectingFileSystem>(
        files, [](std::string_view operation, const std::string&) {
            if (operation == "writeString")
                throw PlatformError(ENOSPC, "The disk is full.");
        });
    offer();
    const auto events = install();
    EXPECT_EQ(std::vector<Event>(events.end() - 2, events.end()),
              (std::vector<Event>{Event::output("Couldn't start the install: The disk is full."),
                                  Event::completed(-1)}));
    EXPECT_EQ(sessionFolder(), fs::path());
}

TEST_F(CommandLineToolsInstallTest, WithoutAToolsPackageSaysWhyAndRemovesTheMarker) {
    // Grown past the limit of 700 that the excerpt is given. Its labels name Safari, so it still
    // offers no tools.
    std::string longListing = kNothingListed;
    while (longListing.size() < 900)
        longListing += "* Label: Safari18.6-18.6\n\tTitle: Safari, Version: 18.6, Size: 1KiB,\n";
    // The size in the sentence is worked out from KiB in steps of 1024: 6434940 / 1024 / 1024 is
    // 6.137, shown as about 6.1 GB.
    const std::string macOSListing =
        "Software Update found the following new or updated software:\n* Label: macOS 15.6-1\n"
        "\tTitle: macOS 15.6, Version: 15.6, Size: 6434940KiB, Recommended: YES, Action: "
        "restart,\n";
    const std::string didNotOffer =
        "Apple’s software update didn’t offer a Command Line Tools package. This can happen when "
        "the connection drops partway through. Try again, or download the tools directly from "
        "Apple instead.";
    const std::string unreachable =
        "Your Mac couldn't reach Apple's update server. Check that you're online, then try "
        "again. School and work networks sometimes block this server. If you're on one, "
        "download the tools from Apple's website instead (the link below shows how).";
    // What's listed decides first: a macOS update explains the absence and the catalogue isn't
    // asked. Otherwise a sample is taken, and a reply, even with 0 bytes, blames the offer, while
    // an exception blames the connection.
    const struct {
        const char* name;
        std::string listing;
        std::function<SampleResult()> catalog;
        std::string sentence;
        bool sampled;
    } cases[] = {
        {"macOS update first", macOSListing, nullptr,
         "Your Mac needs a macOS update before Apple will provide the Command Line Tools. Apple "
         "offered macOS 15.6 (about 6.1 GB), which restarts your Mac. Open System Settings › "
         "General › Software Update, install it, then open this app again.",
         false},
        {"catalogue sends bytes", longListing,
         [] {
             return SampleResult{1024, 0.1};
         },
         didNotOffer, true},
        {"catalogue answers without a body", kNothingListed,
         [] {
             return SampleResult{0, 10};
         },
         didNotOffer, true},
        {"catalogue silent", kNothingListed,
         []() -> SampleResult { throw URLError(URLError::Code::timedOut); }, unreachable, true},
        {"catalogue out of reach", kNothingListed,
         []() -> SampleResult { throw URLError(URLError::Code::cannotConnectToHost); }, unreachable,
         true},
    };
    for (const auto& c : cases) {
        process = std::make_shared<test::FakeProcessRunner>();
        process->fallback([](const test::FakeProcessRunner::Call&) { return ProcessResult{}; });
        runner.process = process;
        catalog->requests.clear();
        // The macOS case has no answer of its own, and an empty function must not replace the
        // callable one.
        if (c.catalog)
            catalog->answer = c.catalog;
        process->on("/usr/sbin/softwareupdate -l", {0, c.listing, ""});
        const auto lines = outputLines(install());
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "Checking with Apple for the Command Line Tools…",
                             "Apple's software update listed:",
                             softwareUpdateListingExcerpt(c.listing + "\n", 700), c.sentence}))
            << c.name;
        // The failure screen reads the cause back from these lines.
        std::string joined;
        for (const auto& line : lines)
            joined += line + "\n";
        EXPECT_TRUE(CommandLineToolsFailure::classify(joined)) << c.name;
        // The marker is removed by a command of its own here, since the script that would do it
        // wasn't run.
        EXPECT_EQ(commandLines(*process),
                  (std::vector<std::string>{
                      "/usr/bin/touch " + std::string(kMarker), "/usr/sbin/softwareupdate -l",
                      "/usr/sbin/softwareupdate -l", "/bin/rm -f " + std::string(kMarker)}))
            << c.name;
        ASSERT_EQ(catalog->requests.size(), c.sampled ? 1u : 0u) << c.name;
        if (c.sampled) {
            const auto& sample = catalog->requests.front();
            EXPECT_EQ(sample.request.url, CommandLineToolsFailure::softwareUpdateCatalogURL());
            EXPECT_EQ(sample.byteLimit, 1024);
            EXPECT_EQ(sample.timeLimit, 10.0);
            // Both ends of a byte range are included, so 0-1023 is 1024 bytes, the same as the
            // byte limit.
            EXPECT_THAT(
                sample.request.headers,
                ::testing::Contains(std::pair<std::string, std::string>("Range", "bytes=0-1023")));
        }
    }
    EXPECT_THAT(softwareUpdateListingExcerpt(longListing, 700),
                ::testing::StartsWith("…(truncated)\n"));
}

TEST_F(CommandLineToolsInstallTest, ACancelDuringTheListingStartsNothingMore) {
    // The listing runs until the test has cancelled the step, then ends without a label.
    std::promise<void> listingStarted;
    // Two signals fix the order: the test learns that the listing is running, cancels the step,
    // and then lets the listing return. The cancel thus falls inside the listing, without sleeps.
    std::promise<void> cancelled;
    auto cancelledSeen = cancelled.get_future().share();
    process->fallback([&](const test::FakeProcessRunner::Call& call) {
        if (call.executable == "/usr/sbin/softwareupdate") {
            // A promise takes a value once, so a second listing would throw here.
            listingStarted.set_value();
            cancelledSeen.wait_for(std::chrono::seconds(10));
            return ProcessResult{0, kNothingListed, ""};
        }
        return ProcessResult{};
    });
    auto events = std::async(std::launch::async, [&] { return install(); });
    ASSERT_EQ(listingStarted.get_future().wait_for(std::chrono::seconds(10)),
              std::future_status::ready);
    step->cancel();
    // After the cancel, not before: otherwise the install could go on to the second listing.
    cancelled.set_value();
    ASSERT_EQ(events.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(events.get().back(), Event::canceled());
    EXPECT_EQ(commandLines(*process),
              (std::vector<std::string>{"/usr/bin/touch " + std::string(kMarker),
                                        "/usr/sbin/softwareupdate -l"}));
    EXPECT_TRUE(catalog->requests.empty());
}

TEST_F(CommandLineToolsInstallTest, ACancelDuringTheRootInstallEndsCanceledAndCleansUp) {
    offer();
    // The install runs until the step's cancel stops it, and then exits 0.
    process->onHangingStream(sudoCommandLine(), {Line::line("Downloading")}, 0);
    auto events = std::async(std::launch::async, [&] { return install(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until sudo has been recorded, so the cancel meets the root install and not an earlier
    // step. The limit is in real time, as the manual clock doesn't advance here.
    while (sessionFolder().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    step->cancel();
    ASSERT_EQ(events.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The stopped install reports 0, which would otherwise count as a success; the cancel outranks
    // it.
    EXPECT_EQ(events.get().back(), Event::canceled());
    EXPECT_FALSE(fs::exists(sessionFolder()));
}

TEST_F(CommandLineToolsInstallTest, RunDispatchesBothRemediesWithTheirPrompts) {
    const struct {
        SetupRemediation remedy;
        const char* prompt;
    } cases[] = {
        {SetupRemediation::installCommandLineTools(), "password to install Apple"},
        {SetupRemediation::reinstallCommandLineTools(), "password to reinstall Apple"},
    };
    for (const auto& c : cases) {
        useTools(false);
        offer();
        process->onStream(sudoCommandLine(), {Line::exited(0)});
        // Goes through run, so the prompt comes from the choice of remedy and not from the test.
        auto stream = runner.run(c.remedy, "a reason these remedies never show");
        const auto events = test::readAll(stream);
        // Without tools before, even a reinstall reports an install.
        EXPECT_EQ(std::vector<Event>(events.end() - 2, events.end()),
                  (std::vector<Event>{Event::completionField("clt_path", "install"),
                                      Event::completed(0)}));
        EXPECT_THAT(files->written(), HasSubstr(c.prompt));
        // The reason handed to run is a searchable phrase, to show that these remedies use their
        // own prompts.
        EXPECT_THAT(files->written(), ::testing::Not(HasSubstr("never show")));
    }
}

TEST_F(CommandLineToolsInstallTest, WorkingToolsOnlySwitchTheDeveloperDirectory) {
    useTools(true);
    // The folder and a successful look-up make the tools healthy, so the install has nothing to
    // fetch and takes the shorter path.
    process->onStream(
        "/usr/bin/xcrun --find clang",
        {Line::line("/Library/Developer/CommandLineTools/usr/bin/clang"), Line::exited(0)});
    const auto lines = outputLines(install());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Pointing macOS at the Command Line Tools (xcode-select --switch "
                             "/Library/Developer/CommandLineTools)…");
    // Checks the commands rather than the lines: neither a listing nor the marker for it is wanted
    // here.
    for (const auto& line : commandLines(*process)) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr("softwareupdate")));
        EXPECT_THAT(line, ::testing::Not(HasSubstr("/usr/bin/touch")));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
