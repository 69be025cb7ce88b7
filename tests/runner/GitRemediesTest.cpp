// The Git configuration and the GitHub sign-in remedies, on scripted programs.

#include "runner/SetupRemediationRunner.h"

#include "configuration/GitGlobalConfig.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using P = ProcessStreamEvent;
using test::FakeProcessRunner;

// The fake matches a command by its words joined with spaces, executable first. Such a key does
// not show where one argument ends and the next begins; a test that cares must compare the
// arguments themselves.
constexpr const char* kLogin =
    "/bin/zsh -lc gh auth login --web --git-protocol https --hostname github.com --skip-ssh-key";
// Only the exit status of this command carries the answer, as gh's own output goes to /dev/null.
// In the cases below 0 means signed in and 1 means not.
constexpr const char* kStatus = "/bin/zsh -lc gh auth status >/dev/null 2>&1";
constexpr const char* kSetupGit = "/bin/zsh -lc gh auth setup-git";
constexpr const char* kDevicePage = "https://github.com/login/device";
// Closes a sign-in that the status check confirmed. It is followed by completed(0), even where the
// later credential set-up failed.
constexpr const char* kSignedIn =
    "Signed in to GitHub. Git won't ask for a password when you send your work to GitHub.";
// Closes a sign-in that the status check refused, followed by completed(1). A canceled sign-in
// gets neither this line nor the one above.
constexpr const char* kNotFinished =
    "GitHub sign-in isn't finished. To finish later, type gh auth login in a terminal.";

// The process is shared, not handed over, so a test can still read its recorded calls after the
// run. The host is part of the login command and of the device page, so a test for another host
// has to change it after this call.
Runner runnerWith(std::shared_ptr<FakeProcessRunner> process) {
    Runner runner;
    runner.process = std::move(process);
    runner.githubHost = "github.com";
    return runner;
}

// Reads up to the end of the stream, so it suits only programs scripted to end. The tests with a
// hanging login drive the stream themselves.
std::vector<Event> run(const Runner& runner, const SetupRemediation& remedy) {
    auto stream = runner.run(remedy, "");
    return test::readAll(stream);
}

// Keeps the order of the calls. Comparing the whole vector therefore checks three things at once:
// what ran, in which order, and that nothing else was started.
std::vector<std::string> commandLines(const FakeProcessRunner& process) {
    std::vector<std::string> lines;
    for (const auto& call : process.calls())
        lines.push_back(call.commandLine());
    return lines;
}

// ---- Git ------------------------------------------------------------------------------------

TEST(ConfigureGitRemedyTest, PassesTheIdentityAsParametersAndReportsWhereItSaved) {
    // In zsh -lc script zsh A B, the word after the script becomes $0 and the following ones $1
    // and $2. The name and address thus reach the script as data. Pasted into its text, the
    // apostrophe in O'Brien would open a quote and $(id) would run a command.
    auto process = std::make_shared<FakeProcessRunner>();
    const auto script = gitGlobalConfigScript();
    process->onStream("/bin/zsh -lc " + script + " zsh O'Brien $(id)@example.com", {P::exited(0)});
    EXPECT_EQ(
        run(runnerWith(process), SetupRemediation::configureGit("O'Brien", "$(id)@example.com")),
        (std::vector<Event>{Event::output("Saving your Git name and email…"),
                            Event::output("Saved in ~/.gitconfig, with a list of files for "
                                          "Git to ignore in ~/.config/git/ignore."),
                            Event::completed(0)}));
    // Stops the test here if nothing was started, since the next check indexes the first call.
    ASSERT_EQ(process->calls().size(), 1u);
    // The scripted key above would look the same if name and address were one argument. Comparing
    // the vector proves five separate arguments, with the address unquoted and unchanged.
    EXPECT_EQ(process->calls()[0].arguments,
              (std::vector<std::string>{"-lc", script, "zsh", "O'Brien", "$(id)@example.com"}));
    // Searching for Brien without the O' would also find a name whose apostrophe had been escaped.
    EXPECT_EQ(script.find("Brien"), std::string::npos) << "the identity is never script text";
}

// A non-zero exit drops the line about where the identity was saved, and the shell's status is
// passed on unchanged: 255 stays 255. A shell that cannot start at all has no status and ends with
// -1 instead.
TEST(ConfigureGitRemedyTest, AFailingLineEndsWithItsStatusAndOutput) {
    auto process = std::make_shared<FakeProcessRunner>();
    process->onStream("/bin/zsh -lc " + gitGlobalConfigScript() + " zsh A a@example.com",
                      {P::line("error: could not lock config file /Users/x/.gitconfig: Permission "
                               "denied"),
                       P::exited(255)});
    EXPECT_EQ(run(runnerWith(process), SetupRemediation::configureGit("A", "a@example.com")),
              (std::vector<Event>{Event::output("Saving your Git name and email…"),
                                  Event::output("error: could not lock config file "
                                                "/Users/x/.gitconfig: Permission denied"),
                                  Event::completed(255)}));
    // No shell at all.
    EXPECT_EQ(run(runnerWith(std::make_shared<FakeProcessRunner>()),
                  SetupRemediation::configureGit("A", "a@example.com"))
                  .back(),
              Event::completed(-1));
}

// The identity is checked before a program is started, and a refusal ends with 1, not with the -1
// of a shell that cannot start. Refused are line breaks, an embedded NUL, an empty name and a
// leading dash, which Git would take for an option.
TEST(ConfigureGitRemedyTest, ANameOrAddressGitCouldMisreadRunsNothing) {
    // The last address is built with an explicit length of 5. From the literal alone the string
    // would end at the NUL, leaving the harmless a@b and nothing to refuse.
    for (const auto& [name, email] :
         std::vector<std::pair<std::string, std::string>>{{"Ada\nEvil", "a@example.com"},
                                                          {"Ada", "a@example.com\r"},
                                                          {"--global", "a@example.com"},
                                                          {"Ada", "-x"},
                                                          {"", "a@example.com"},
                                                          {"Ada", std::string("a@b\0c", 5)}}) {
        auto process = std::make_shared<FakeProcessRunner>();
        const auto events = run(runnerWith(process), SetupRemediation::configureGit(name, email));
        // Calling back() on an empty vector is undefined, so an empty result must end the test
        // first.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), Event::completed(1)) << name;
        // A refusal has to come before the start, as a script that ran and then failed could
        // already have changed the configuration.
        EXPECT_TRUE(process->calls().empty()) << name;
    }
}

// ---- the GitHub sign-in: what is read from gh's lines ----------------------------------------

struct DeviceFlowCase {
    const char* name;
    // What gh prints, without its end: the loop below appends an exit with status 0.
    std::vector<std::string> lines;
    std::vector<Event> browserEvents; // the openBrowser events sent, in order
};

// A code counts only on a line that also holds the word code, in any case, and only in capitals.
// The first one found is kept, so ABCD-1234 survives a later ZZZZ-9999. The page opens as soon as
// a line names it, with whatever code is known by then, and only once. If the page comes first,
// the event carries no code.
TEST(GitHubSignInRemedyTest, OpensTheDevicePageOnceWithTheCodeReadBeforeIt) {
    const std::string codeLine = "! First copy your one-time code: ABCD-1234";
    const std::string pageLine =
        "Open this URL to continue in your web browser: https://github.com/login/device";
    // The last case expects no browser at all. Its githubXcom line would match if the dot of the
    // host were read as a pattern for one arbitrary character.
    const std::vector<DeviceFlowCase> cases{
        {"code, then page", {codeLine, pageLine}, {Event::openBrowser(kDevicePage, "ABCD-1234")}},
        {"page first: no code", {pageLine, codeLine}, {Event::openBrowser(kDevicePage, {})}},
        {"a prompt, then the page line, carry the code read before",
         {codeLine, "Press Enter to open your web browser", pageLine},
         {Event::openBrowser(kDevicePage, "ABCD-1234")}},
        {"code and page on one line",
         {"Enter the code WXYZ-0987 at https://github.com/login/device"},
         {Event::openBrowser(kDevicePage, "WXYZ-0987")}},
        {"a text of that form without the word code is no code",
         {"Token prefix QRST-5678 noted", pageLine},
         {Event::openBrowser(kDevicePage, {})}},
        {"the word in any case",
         {"Your CODE is EFGH-5678", pageLine},
         {Event::openBrowser(kDevicePage, "EFGH-5678")}},
        {"a later code does not replace the first",
         {codeLine, "another code: ZZZZ-9999", pageLine},
         {Event::openBrowser(kDevicePage, "ABCD-1234")}},
        {"lower-case letters are no code",
         {"your code: abcd-1234", pageLine},
         {Event::openBrowser(kDevicePage, {})}},
        {"the page twice opens once",
         {codeLine, pageLine, pageLine},
         {Event::openBrowser(kDevicePage, "ABCD-1234")}},
        {"another host, a plain http page or any dot are not the page",
         {codeLine, "https://github.example/login/device", "http://github.com/login/device",
          "https://githubXcom/login/device"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case keeps one case's scripts and recorded calls out of the next.
        auto process = std::make_shared<FakeProcessRunner>();
        std::vector<P> login;
        for (const auto& line : c.lines)
            login.push_back(P::line(line));
        // The zero exits here and below lead each case to the signed-in ending, which supplies the
        // second of the two extra output lines counted at the end. Status check and set-up print
        // nothing, or their lines would be counted too.
        login.push_back(P::exited(0));
        process->onStream(kLogin, login);
        process->onStream(kStatus, {P::exited(0)});
        process->onStream(kSetupGit, {P::exited(0)});
        const auto events = run(runnerWith(process), SetupRemediation::githubAuth());
        std::vector<Event> browser;
        std::size_t outputs = 0;
        // as<T>() gives null for an event of another kind, so each event is counted under its own
        // kind only. For three lines from gh, 3 + 2 = 5 outputs are expected. Where the browser
        // event stands among the lines is left to the next test.
        for (const auto& event : events) {
            if (event.as<Event::OpenBrowser>())
                browser.push_back(event);
            if (event.as<Event::Output>())
                ++outputs;
        }
        EXPECT_EQ(browser, c.browserEvents);
        // Every line of gh is shown, between the starting line and the signed-in line.
        EXPECT_EQ(outputs, c.lines.size() + 2);
    }
}

// Compares the full sequence, so the place of the browser event is fixed: directly after the line
// naming the page and before gh's next line. A reader has then already been shown the code when
// the page opens.
TEST(GitHubSignInRemedyTest, TheBrowserFollowsTheLineThatNamesThePage) {
    auto process = std::make_shared<FakeProcessRunner>();
    process->onStream(kLogin, {P::line("! First copy your one-time code: ABCD-1234"),
                               P::line("Open this URL to continue in your web browser: "
                                       "https://github.com/login/device"),
                               P::line("✓ Authentication complete."), P::exited(0)});
    process->onStream(kStatus, {P::exited(0)});
    process->onStream(kSetupGit, {P::exited(0)});
    EXPECT_EQ(run(runnerWith(process), SetupRemediation::githubAuth()),
              (std::vector<Event>{
                  Event::output("Starting GitHub sign-in…"),
                  Event::output("! First copy your one-time code: ABCD-1234"),
                  Event::output("Open this URL to continue in your web browser: "
                                "https://github.com/login/device"),
                  Event::openBrowser(kDevicePage, "ABCD-1234"),
                  Event::output("✓ Authentication complete."),
                  Event::output(kSignedIn),
                  Event::completed(0),
              }));
    // The credential set-up comes last because it depends on the status check having confirmed the
    // sign-in. Both run silently here and leave no trace in the events above.
    EXPECT_EQ(commandLines(*process), (std::vector<std::string>{kLogin, kStatus, kSetupGit}));
}

// Both pages are printed, github.com first. Only the one on the configured host may open, and it
// must still carry the code read two lines earlier.
TEST(GitHubSignInRemedyTest, TheDevicePageFollowsTheHostSetting) {
    auto process = std::make_shared<FakeProcessRunner>();
    process->onStream("/bin/zsh -lc gh auth login --web --git-protocol https --hostname "
                      "git.example.com --skip-ssh-key",
                      {P::line("code: ABCD-1234"), P::line("https://github.com/login/device"),
                       P::line("https://git.example.com/login/device"), P::exited(0)});
    // Refusing the sign-in here means the credential set-up needs no script in this test.
    process->onStream(kStatus, {P::exited(1)});
    auto runner = runnerWith(process);
    runner.githubHost = "git.example.com";
    const auto events = run(runner, SetupRemediation::githubAuth());
    EXPECT_NE(std::find(events.begin(), events.end(),
                        Event::openBrowser("https://git.example.com/login/device", "ABCD-1234")),
              events.end());
    // Finding the right page does not rule out that the other one was opened as well; the count of
    // one does.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const Event& e) { return e.as<Event::OpenBrowser>() != nullptr; }),
              1);
}

// ---- the GitHub sign-in: only the status check decides -------------------------------------

struct OutcomeCase {
    const char* name;
    std::vector<P> login;
    // The exit status at the end of this list decides the ending. Lines before it are relayed to
    // the user.
    std::vector<P> status;
    // Left empty where the check refuses the sign-in, because the set-up is then not reached.
    std::vector<P> setupGit;
    std::vector<Event> ending; // the events after gh's own lines
    // Tells whether the set-up was started, not whether it worked: the case where it fails has
    // true here as well.
    bool setsUpGit;
};

// The exit status of gh's login is ignored both ways: 1 can end in completed(0), and 0 in
// completed(1). A refusing status is not passed on either, so 127 from the check still becomes 1.
// A failed credential set-up shows its line but takes nothing back.
TEST(GitHubSignInRemedyTest, OnlyTheStatusCheckDecidesTheOutcome) {
    const std::vector<OutcomeCase> cases{
        {"gh failed, yet signed in",
         {P::exited(1)},
         {P::exited(0)},
         {P::exited(0)},
         {Event::output(kSignedIn), Event::completed(0)},
         true},
        {"gh succeeded, yet not signed in",
         {P::exited(0)},
         {P::exited(1)},
         {},
         {Event::output(kNotFinished), Event::completed(1)},
         false},
        {"gh did not start; the status check still decides",
         {P::failedToStart("No such file or directory")},
         {P::exited(1)},
         {},
         {Event::output("Couldn't start: No such file or directory"), Event::output(kNotFinished),
          Event::completed(1)},
         false},
        {"the credential set-up failed: still signed in",
         {P::exited(0)},
         {P::exited(0)},
         {P::line("failed to set up git credential helper"), P::exited(1)},
         {Event::output("failed to set up git credential helper"), Event::output(kSignedIn),
          Event::completed(0)},
         true},
        {"the status check prints: shown as it is",
         {P::exited(0)},
         {P::line("zsh: command not found: gh"), P::exited(127)},
         {},
         {Event::output("zsh: command not found: gh"), Event::output(kNotFinished),
          Event::completed(1)},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto process = std::make_shared<FakeProcessRunner>();
        process->onStream(kLogin, c.login);
        process->onStream(kStatus, c.status);
        process->onStream(kSetupGit, c.setupGit);
        auto events = run(runnerWith(process), SetupRemediation::githubAuth());
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), Event::output("Starting GitHub sign-in…"));
        // Skips the starting line, which the front() check has covered. All that remains must
        // equal the expected ending, so a stray or repeated event fails the case.
        EXPECT_EQ(std::vector<Event>(events.begin() + 1, events.end()), c.ending);
        const auto lines = commandLines(*process);
        EXPECT_EQ(std::find(lines.begin(), lines.end(), kSetupGit) != lines.end(), c.setsUpGit);
    }
}

// The login prints one line and then stays running until it is stopped. A stop must end the
// sign-in as canceled without asking for the status, unlike a wait that runs out of time, which
// the next test covers.
TEST(GitHubSignInRemedyTest, AStoppedSignInStopsGhAndChecksNothing) {
    auto process = std::make_shared<FakeProcessRunner>();
    process->onHangingStream(kLogin, {P::line("! First copy your one-time code: ABCD-1234")});
    const auto runner = runnerWith(process);
    // Named, not bound: a lambda below captures them.
    auto made = Runner::Stream::make();
    auto& stream = made.first;
    auto& continuation = made.second;
    std::stop_source task;
    // Runs the procedure on a second thread, because it returns only after the stop while this
    // thread has to read the line that triggers it. The lambda holds references to the locals
    // above, so the thread must end before they do.
    std::thread signIn([&] { runner.signInToGitHub(continuation, task.get_token()); });
    // The user cancels while gh waits for the browser.
    const auto events = test::readStoppingAt(
        stream, Event::output("! First copy your one-time code: ABCD-1234"), task);
    // Joined before the first ASSERT: a failed one returns from the test, and destroying a thread
    // that is still joinable terminates the program. The join also means the calls are complete
    // when they are read below.
    signIn.join();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::canceled());
    // Neither the status check nor Git's credential set-up ran.
    EXPECT_EQ(commandLines(*process), std::vector<std::string>{kLogin});
}

// When the time is up only gh's login is given up, not the remedy. The user may have finished in
// the browser meanwhile, so the status check still runs and picks the ending.
TEST(GitHubSignInRemedyTest, AWaitPastTheCodesLifetimeEndsAndTheStatusDecides) {
    auto process = std::make_shared<FakeProcessRunner>();
    process->onHangingStream(kLogin, {P::line("! First copy your one-time code: ABCD-1234")});
    process->onStream(kStatus, {P::exited(1)});
    auto clock = std::make_shared<test::ManualClock>();
    auto runner = runnerWith(process);
    runner.clock = clock;
    auto stream = runner.run(SetupRemediation::githubAuth(), "");
    // Time may move only once the sign-in is asleep on this clock. Advanced earlier, the 1200
    // seconds would have passed before the wait began, and its deadline would lie another 1200
    // ahead.
    ASSERT_TRUE(clock->waitForSleeperDueIn(1200));
    clock->advance(1200);
    const auto events = test::readAll(stream);
    // The size is unsigned, so with fewer than two events size() - 2 would wrap round to a huge
    // index.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], Event::output(kNotFinished));
    EXPECT_EQ(events.back(), Event::completed(1));
    EXPECT_EQ(commandLines(*process), (std::vector<std::string>{kLogin, kStatus}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
