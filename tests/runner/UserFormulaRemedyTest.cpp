/*
 * Drives SetupRemediationRunner through the installation of a package whose name the user typed,
 * with a scripted brew in place of the real program. The fixture gives the runner a TypedNameBrew,
 * which records the arguments and password session of each call and passes the call on to
 * ScriptedBrew. A test scripts the replies for exact command lines, starts a run, reads its event
 * stream, and compares the events, the commands and the telemetry. The full path is an installed
 * check, a look-up with info, the install, and a second installed check that decides the outcome.
 */
#include "runner/SetupRemediationRunner.h"

#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"
#include "fakes/TelemetryRecorder.h"
#include "fakes/TemporaryHome.h"
#include "fakes/UserPackageRequested.h"
#include "homebrew/ScriptedBrew.h"
#include "services/LiveFileSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using BrewRun = test::ScriptedBrew::Run;
using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Form = UserPackageInput::InputForm;

constexpr const char* kBrew = "/opt/homebrew/bin/brew";
constexpr const char* kSearch = "https://packages.example/search";

// Builds the full command line under which a reply is scripted and a call is later found. It must
// match the runner's command word for word, "--" included.
std::string brew(const std::string& arguments) {
    return std::string(kBrew) + " " + arguments;
}

// The scripted `brew`, seen through the argument lists it is given. When `dialogShown` is set,
// an install run behaves as if the password dialog had come up: the session's "prompted"
// marker appears beside its askpass program.
class TypedNameBrew final : public ProcessRunning {
public:
    explicit TypedNameBrew(std::shared_ptr<test::ScriptedBrew> brew) : brew_(std::move(brew)) {}
    // Set this before a run starts: streamLines reads it without taking the lock.
    bool dialogShown = false;

    ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::optional<Environment>& environment) override {
        // Recorded before the call is passed on, so the arguments are kept even when the scripted
        // run hangs or fails.
        record(executable, arguments, environment);
        return brew_->run(executable, arguments, environment);
    }
    EventStream<ProcessStreamEvent>
    streamLines(const std::string& executable, const std::vector<std::string>& arguments,
                const std::optional<Environment>& environment,
                std::shared_ptr<LiveProcessCancellation> cancellation) override {
        record(executable, arguments, environment);
        // Just an install that was given an askpass program leaves the marker; list and info calls
        // don't. The marker is an empty file next to that program: for SUDO_ASKPASS=dir/helper it
        // is dir/prompted. It is written before any scripted output, so it is there when the
        // runner judges how the install ended.
        if (dialogShown && !arguments.empty() && arguments[0] == "install" && environment &&
            environment->count("SUDO_ASKPASS"))
            std::ofstream(std::filesystem::path(environment->at("SUDO_ASKPASS")).parent_path() /
                          "prompted");
        return brew_->streamLines(executable, arguments, environment, std::move(cancellation));
    }

    // Returns a copy made under the lock, so a test can go through it while a run may still be
    // recording.
    std::vector<std::vector<std::string>> argumentLists() const {
        std::lock_guard lock(mutex_);
        return arguments_;
    }
    // The password session's folder the install was given; empty when none.
    std::filesystem::path sessionFolder() const {
        std::lock_guard lock(mutex_);
        return session_;
    }

private:
    // Shared by both ways of starting a process, so each call is also checked to use the
    // configured brew path.
    void record(const std::string& executable, const std::vector<std::string>& arguments,
                const std::optional<Environment>& environment) {
        EXPECT_EQ(executable, kBrew);
        std::lock_guard lock(mutex_);
        arguments_.push_back(arguments);
        // Calls without SUDO_ASKPASS leave the folder as it was, so the checks that follow an
        // install don't erase it. A later install replaces it.
        if (environment && environment->count("SUDO_ASKPASS"))
            session_ = std::filesystem::path(environment->at("SUDO_ASKPASS")).parent_path();
    }

    std::shared_ptr<test::ScriptedBrew> brew_;
    // Guards arguments_ and session_, which a run writes and the test reads. It is mutable so that
    // the const getters can lock it.
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> arguments_;
    std::filesystem::path session_;
};

class UserFormulaRemedyTest : public ::testing::Test {
protected:
    // The file system is the live one because the password session's folder and its marker have to
    // exist on disk. The clock is manual and is the same one the scripted brew uses.
    UserFormulaRemedyTest() {
        runner.brewPath = kBrew;
        runner.process = programs;
        runner.fs = std::make_shared<LiveFileSystem>();
        runner.clock = clock;
        runner.packageSearchAddress = kSearch;
    }

    // `name` is not installed before the install; `afterwards` says whether it is then.
    void notInstalledBefore(const std::string& name, bool afterwards) {
        // Two replies are given in order: exit code 1 for the check before the install, then 0 or
        // 1 for the check after it.
        scripted->on(brew("list --versions -- " + name), {{{}, 1}, {{}, afterwards ? 0 : 1}});
        // The cask check has to fail too, or the name would count as installed.
        scripted->on(brew("list --cask -- " + name), {{{}, 1}});
    }
    // Scripts a look-up that finds one formula and no cask. With no installer package in the
    // reply, the runner doesn't announce a password request.
    void knownPackage(const std::string& name) {
        scripted->on(brew("info --json=v2 -- " + name), {{{R"({"formulae":[{}],"casks":[]})"}, 0}});
    }

    // Reads the stream to its end before returning, so the caller gets the complete list of
    // events. A run that hangs needs its own stream instead, as in the test that cancels.
    std::vector<Event> install(const std::string& name, Form form = Form::bare) {
        auto stream = runner.run(SetupRemediation::installUserFormula(name, form), "reason");
        return test::readAll(stream);
    }
    std::vector<std::string> commandLines() const {
        std::vector<std::string> lines;
        for (const auto& call : scripted->calls())
            lines.push_back(call.commandLine);
        return lines;
    }

    // Members are built in this order and destroyed in reverse. The clock must come before
    // scripted, and scripted before programs, since each is passed to the next. The runner comes
    // last, so it is destroyed while the things it was given still exist.
    test::TemporaryHome home;
    test::TelemetryRecorder telemetry;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::ScriptedBrew> scripted = std::make_shared<test::ScriptedBrew>(clock);
    std::shared_ptr<TypedNameBrew> programs = std::make_shared<TypedNameBrew>(scripted);
    Runner runner;
};

// Whether the path is gone, or goes within 5 s.
bool goneSoon(const std::filesystem::path& path) {
    // Uses real time, not the manual clock, because the folder is removed on a real disk. The path
    // is checked once more after the loop, so a removal right at the deadline still counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !std::filesystem::exists(path);
}

// Exit code 0 from the first check ends the run. The exact list of commands shows that neither the
// cask check, the look-up nor the install followed, and without an install there is no password
// session.
TEST_F(UserFormulaRemedyTest, AnInstalledPackageIsLeftAloneWithoutALookUp) {
    scripted->on(brew("list --versions -- wget"), {{{"wget 1.25.0"}, 0}});
    EXPECT_THAT(install("wget", Form::withBrewPrefix),
                ElementsAre(Event::output("wget is already installed. Nothing to do."),
                            Event::completed(0)));
    EXPECT_THAT(commandLines(), ElementsAre(brew("list --versions -- wget")));
    EXPECT_TRUE(programs->sessionFolder().empty());
    EXPECT_EQ(telemetry.only("user_package_requested"),
              test::userPackageRequested("wget", "with_brew_prefix", "already_installed", false));
}

// When info fails, the second output line depends on Homebrew's error. If it holds a "Did you
// mean" sentence, just that sentence is shown, without the error text before it. Otherwise the
// user is pointed to the search address.
TEST_F(UserFormulaRemedyTest, AnUnknownNameEndsWithHomebrewsSuggestionOrTheSearchAddress) {
    struct Case {
        const char* name;
        std::vector<std::string> infoLines;
        std::string secondLine;
    };
    const Case cases[] = {
        {"no suggestion",
         {"Error: No formulae or casks found for wgot."},
         std::string("Check the spelling, or search for it at ") + kSearch + ", then try again."},
        {"Homebrew's suggestion",
         {"Error: No available formula with the name \"wgot\". Did you mean wget?"},
         "Did you mean wget?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that its single expected event isn't mixed up with the
        // one from the case before.
        test::TelemetryRecorder recorder;
        scripted->on(brew("list --versions -- wgot"), {{{}, 1}});
        scripted->on(brew("list --cask -- wgot"), {{{}, 1}});
        scripted->on(brew("info --json=v2 -- wgot"), {{c.infoLines, 1}});
        EXPECT_THAT(install("wgot"),
                    ElementsAre(Event::output("Homebrew has no package called wgot."),
                                Event::output(c.secondLine), Event::completed(1)));
        EXPECT_EQ(recorder.only("user_package_requested"),
                  test::userPackageRequested("wgot", "bare", "no_such_package", false));
    }
    // Looks at the calls of both cases together: a failed look-up must never lead to an install.
    EXPECT_THAT(commandLines(), Not(Contains(brew("install -- wgot"))));
}

// For a name with a tap, the install runs without a look-up first. The password notice depends on
// what the look-up returns, so it can't appear here.
TEST_F(UserFormulaRemedyTest, ATapQualifiedNameSkipsTheLookUpAndThePasswordLine) {
    const std::string name = "acme/tools/widget";
    notInstalledBefore(name, true);
    scripted->on(brew("install -- " + name), {{{"==> Tapping acme/tools"}, 0}});
    const auto lines = test::outputLines(install(name));
    EXPECT_THAT(lines,
                ElementsAre("Installing acme/tools/widget with Homebrew…", "==> Tapping acme/tools",
                            "Checked: acme/tools/widget is installed."));
    // The spaces around "info" make it match as a separate argument and not as part of a package
    // name.
    for (const auto& line : commandLines())
        EXPECT_EQ(line.find(" info "), std::string::npos) << line;
    EXPECT_EQ(telemetry.only("user_package_requested"),
              test::userPackageRequested(name, "bare", "installed", false));
}

// The reply holds a cask with a "pkg" artifact, and that is what brings up the password line. It
// comes before the install's own output, so the user is told before a dialog can appear.
TEST_F(UserFormulaRemedyTest, APackageWithAnInstallerPackageSaysItAsksForThePassword) {
    notInstalledBefore("tunnel", true);
    scripted->on(brew("info --json=v2 -- tunnel"),
                 {{{R"({"formulae":[],"casks":[{"artifacts":[{"pkg":["Tunnel.pkg"]}]}]})"}, 0}});
    scripted->on(brew("install -- tunnel"), {{{}, 0}});
    EXPECT_THAT(test::outputLines(install("tunnel")),
                ElementsAre("Installing tunnel with Homebrew…",
                            "This package asks for your Mac password.",
                            "Checked: tunnel is installed."));
}

// The exit code of the install doesn't settle the result. If the second check finds jq, the run
// completes with 0 even after a failed install, and if it doesn't, a reported success becomes
// verify_failed. A cancellation needs both signs: the "prompted" marker and sudo's words about a
// canceled user. With one of them missing, the same failure is install_failed.
TEST_F(UserFormulaRemedyTest, TheCheckAfterwardsDecidesTheOutcome) {
    struct Case {
        const char* name;
        BrewRun install;
        bool dialogShown;
        bool installedAfterwards;
        std::vector<Event> tail; // after Homebrew's lines
        // Empty means that no telemetry may be sent, as after a dismissed dialog. The last
        // argument of userPackageRequested follows whether the dialog was shown.
        std::optional<JSONProperties> event;
    };
    const Case cases[] = {
        {"installed",
         {{"==> Pouring jq"}, 0},
         false,
         true,
         {Event::output("Checked: jq is installed."), Event::completed(0)},
         test::userPackageRequested("jq", "bare", "installed", false)},
        {"success that left nothing",
         {{"==> Pouring jq"}, 0},
         false,
         false,
         {Event::output("Homebrew reported success, but jq doesn't appear to be installed."),
          Event::completed(1)},
         test::userPackageRequested("jq", "bare", "verify_failed", false)},
        {"a failure that installed it anyway",
         {{"Error: post-install step failed"}, 1},
         false,
         true,
         {Event::output("Checked: jq is installed."), Event::completed(0)},
         test::userPackageRequested("jq", "bare", "installed", false)},
        {"dialog dismissed",
         {{"sudo: user canceled"}, 1},
         true,
         false,
         {Event::canceled()},
         std::nullopt},
        {"no dialog, yet the words of a dismissed one",
         {{"sudo: user canceled"}, 1},
         false,
         false,
         {Event::completed(1)},
         test::userPackageRequested("jq", "bare", "install_failed", false)},
        {"dialog shown, other failure",
         {{"Error: disk full"}, 1},
         true,
         false,
         {Event::completed(1)},
         test::userPackageRequested("jq", "bare", "install_failed", true)},
        {"dialog shown, installed",
         {{"==> Pouring jq"}, 0},
         true,
         true,
         {Event::output("Checked: jq is installed."), Event::completed(0)},
         test::userPackageRequested("jq", "bare", "installed", true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TelemetryRecorder recorder;
        programs->dialogShown = c.dialogShown;
        notInstalledBefore("jq", c.installedAfterwards);
        knownPackage("jq");
        scripted->on(brew("install -- jq"), {c.install});
        const auto events = install("jq");
        // Builds the whole expected sequence: the opening line, Homebrew's lines unchanged and in
        // order, then the tail of the case. The look-up reports a plain formula, so no password
        // line stands between them.
        std::vector<Event> expected{Event::output("Installing jq with Homebrew…")};
        for (const auto& line : c.install.lines)
            expected.push_back(Event::output(line));
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_THAT(events, ElementsAreArray(expected));
        const auto sent = recorder.events();
        if (c.event) {
            // An ASSERT, because the next lines index sent[0] and must not run on an empty list.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].name, "user_package_requested");
            EXPECT_EQ(sent[0].data, *c.event);
        } else {
            EXPECT_THAT(sent, IsEmpty());
        }
        // The install ran with a password session, removed right after the stream's end.
        const auto session = programs->sessionFolder();
        // rfind with position 0 matches at the very start or not at all, so this tests for the
        // prefix.
        EXPECT_EQ(session.filename().string().rfind("bkw-priv-", 0), 0u) << session;
        // The folder may outlive the last event for a moment, so the test waits for it to go
        // instead of checking once.
        EXPECT_TRUE(goneSoon(session)) << session;
    }
}

// Mixes ordinary names with ones that look like options or shell syntax. Names the runner refuses
// start no process and add no argument list, so the checks below apply to the lists of those that
// got through.
TEST_F(UserFormulaRemedyTest, ATypedNameIsOnlyEverOnePackageArgumentAfterTheSeparator) {
    for (const std::string name : {"ripgrep", "node@22", "-x", "a;b", "$(id)", "--force", "x y"}) {
        SCOPED_TRACE(name);
        notInstalledBefore(name, false);
        knownPackage(name);
        scripted->on(brew("install -- " + name), {{{}, 1}});
        install(name);
    }
    const auto lists = programs->argumentLists();
    // Without this, a runner that started nothing would pass, as the loop below would have nothing
    // to check.
    ASSERT_FALSE(lists.empty());
    for (const auto& arguments : lists) {
        // For list --versions -- ripgrep, the distance from the separator to the end is 2: the
        // separator itself and the name. A name split at a space would give 3.
        const auto separator = std::find(arguments.begin(), arguments.end(), "--");
        ASSERT_NE(separator, arguments.end()) << ::testing::PrintToString(arguments);
        // Exactly one argument follows "--", and nothing before it came from the name.
        EXPECT_EQ(arguments.end() - separator, 2) << ::testing::PrintToString(arguments);
        // The words before the separator must come from this fixed set. A new option in the
        // runner's brew commands has to be added here as well.
        for (auto word = arguments.begin(); word != separator; ++word)
            EXPECT_THAT((std::vector<std::string>{"list", "--versions", "--cask", "info",
                                                  "--json=v2", "install"}),
                        Contains(*word));
    }
}

// A refused name is repeated in quotes in the message, and the run ends with code 1 before any
// process starts, the installed check included. A whole typed command such as "brew install jq" is
// refused as well. No telemetry is sent, so the refused text isn't reported.
TEST_F(UserFormulaRemedyTest, ANameTheFieldWouldRefuseRunsNothing) {
    for (const std::string name : {"-x", "a;b", "$(id)", "--force", "x y", "", "brew install jq"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(install(name), ElementsAre(Event::output("\"" + name +
                                                             "\" isn't a package name, so "
                                                             "nothing was installed."),
                                               Event::completed(1)));
    }
    EXPECT_THAT(scripted->calls(), IsEmpty());
    EXPECT_THAT(telemetry.events(), IsEmpty());
}

TEST_F(UserFormulaRemedyTest, WithoutHomebrewTheStepEndsAtOnce) {
    // With no brew path the run ends with -1, which sets it apart from the 1 of a failed install.
    runner.brewPath.reset();
    auto stream = runner.run(SetupRemediation::installUserFormula("jq", Form::bare), "reason");
    bool ended = false;
    std::vector<Event> events;
    // A wait of zero takes just what is already in the stream. The events and the end must
    // therefore have been put there before run returned; a runner that reported them later would
    // fail here.
    while (auto event = stream.nextFor(std::chrono::nanoseconds(0), &ended))
        events.push_back(*event);
    EXPECT_TRUE(ended); // before run returned
    EXPECT_THAT(events,
                ElementsAre(Event::output("Homebrew isn't installed yet, so this step can't run. "
                                          "Install Homebrew first."),
                            Event::completed(-1)));
    EXPECT_THAT(scripted->calls(), IsEmpty());
    EXPECT_THAT(telemetry.events(), IsEmpty());
}

TEST_F(UserFormulaRemedyTest, AReaderWhoLeavesStopsHomebrewAndNothingIsReported) {
    notInstalledBefore("jq", false);
    knownPackage("jq");
    // This run prints one line and then hangs, so it can't end unless it is stopped.
    scripted->on(brew("install -- jq"), {{{"==> Downloading jq"}, 0, /*hangs=*/true}});
    auto stream = runner.run(SetupRemediation::installUserFormula("jq", Form::bare), "reason");
    // Reads on until Homebrew's own line arrives, which proves that the install is running when
    // the stream is canceled. Canceling sooner could end the run before there was a process to
    // stop. The 10 s limit makes a silent runner fail the test instead of blocking it.
    for (;;) {
        auto event = stream.nextFor(std::chrono::seconds(10));
        ASSERT_TRUE(event);
        if (*event == Event::output("==> Downloading jq"))
            break;
    }
    stream.cancel();
    // Stopping takes effect some time after cancel returns, so this polls up to 200 times at 10
    // ms, about 2 s in all, and goes on as soon as the stop is seen.
    for (int i = 0; i < 200 && scripted->stoppedRuns() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(scripted->stoppedRuns(), 1);
    EXPECT_THAT(telemetry.events(), IsEmpty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
