// The main of the simulated-Mac tests. Inside a simulated Mac it runs the selected tests of the
// suites of that Mac's scenario. Outside one (run by hand) it runs itself again through
// simmac/enter, once for each selected test, in the scenario of the test's suite. Listing the
// tests needs no Mac.

#include "SimMac.h"

#include "composition/CompositionRoot.h"
#include "probing/SystemProfiler.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn in runInside, so that a child gets this process's environment, including
// what main sets just before.
extern char** environ;

namespace qrvn::test {
namespace {

// The suites register from static initialisers in other source files, whose order is not fixed. A
// static inside the function is built on the first call, so the map exists whichever initialiser
// runs first.
std::map<std::string, std::string>& scenarios() {
    static std::map<std::string, std::string> bySuite;
    return bySuite;
}

// Empty text gives no pieces and a separator at the end adds none, but two separators in a row
// give an empty piece between them.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::stringstream stream(text);
    for (std::string piece; std::getline(stream, piece, separator);)
        pieces.push_back(piece);
    return pieces;
}

// Google Test's wildcard match: '*' any text, '?' one character.
bool wildcardMatch(const char* pattern, const char* text) {
    // With the pattern used up, only text that is used up too is a match, so the pattern has to
    // cover the whole name and not just its start.
    if (*pattern == '\0')
        return *text == '\0';
    // The star either stands for nothing, and the rest of the pattern goes on here, or takes one
    // more character and is tried again.
    if (*pattern == '*')
        return wildcardMatch(pattern + 1, text) || (*text && wildcardMatch(pattern, text + 1));
    return *text && (*pattern == '?' || *pattern == *text) && wildcardMatch(pattern + 1, text + 1);
}

// An empty pattern list matches no name. filterSelects relies on this: a filter without a negative
// part then excludes nothing.
bool anyMatch(const std::string& patterns, const std::string& name) {
    for (const auto& pattern : split(patterns, ':'))
        if (wildcardMatch(pattern.c_str(), name.c_str()))
            return true;
    return false;
}

// Whether a Google Test filter ("positive-negative") selects the test named `name`.
bool filterSelects(const std::string& filter, const std::string& name) {
    // The first dash parts the two lists. "Foo.*-Foo.Slow" selects the tests of Foo but for Slow,
    // and "-Foo.Slow" has an empty positive part, which becomes "*". Without a dash, substr takes
    // the whole filter as positive.
    const auto dash = filter.find('-');
    std::string positive = filter.substr(0, dash);
    if (positive.empty())
        positive = "*";
    const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
    return anyMatch(positive, name) && !anyMatch(negative, name);
}

bool disabled(const std::string& suite, const std::string& test) {
    // Searching backwards from position 0 can only find the prefix at the very start, so these are
    // tests for "starts with".
    return suite.rfind("DISABLED_", 0) == 0 || test.rfind("DISABLED_", 0) == 0;
}

// `name` is the full "Suite.Test", the form that a --gtest_filter argument takes, so it can be
// passed on to the inner run unchanged.
struct SelectedTest {
    std::string name, scenario;
};

// The tests that `filter` selects, disabled ones only when they are to run.
std::vector<SelectedTest> selectedTests(const std::string& filter) {
    std::vector<SelectedTest> selected;
    const auto* unit = ::testing::UnitTest::GetInstance();
    // The walk goes over the total counts and applies the filter itself, because Google Test works
    // out its own selection only once RUN_ALL_TESTS has begun.
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const auto* suite = unit->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); ++j) {
            const std::string test = suite->GetTestInfo(j)->name();
            if (disabled(suite->name(), test) && !GTEST_FLAG_GET(also_run_disabled_tests))
                continue;
            if (filterSelects(filter, std::string(suite->name()) + "." + test))
                selected.push_back(
                    {std::string(suite->name()) + "." + test, simMacScenarioOf(suite->name())});
        }
    }
    return selected;
}

// Inside the simulated Mac: leave out the suites of other scenarios.
void keepOnlySuitesOf(const std::string& scenario) {
    std::set<std::string> others;
    const auto* unit = ::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const std::string suite = unit->GetTestSuite(i)->name();
        // A suite that registered no scenario counts as one of the default scenario, so it stays
        // in a new-mac run and is left out of the others.
        if (simMacScenarioOf(suite) != scenario)
            others.insert(suite + ".*");
    }
    if (others.empty())
        return;
    std::string filter = GTEST_FLAG_GET(filter);
    // A Google Test filter has a single dash, after which patterns are joined by colons. With A
    // and B to leave out, "*" becomes "*-A.*:B.*", while "*-X.Slow" becomes "*-X.Slow:A.*:B.*".
    filter += filter.find('-') == std::string::npos ? "-" : ":";
    bool first = true;
    for (const auto& pattern : others) {
        filter += (first ? "" : ":") + pattern;
        first = false;
    }
    GTEST_FLAG_SET(filter, filter);
}

std::string selfPath(const char* argv0) {
    std::vector<char> buffer(4096);
    const auto length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // readlink writes no terminating zero, so the string is built from the returned length. When
    // the link cannot be read, the name the program was started with has to do.
    return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : argv0;
}

// simmac/enter running this program with its arguments; with `only`, for that one test.
std::vector<std::string> enterCommand(const std::string& scenario, const std::string& self,
                                      const std::vector<std::string>& arguments,
                                      const std::string& only = "") {
    // The arguments after "--" are the program to run inside and its own arguments. The loop
    // starts at the second argument because `self` takes the place of the first, so `arguments`
    // must hold at least the program name. With `only` set, a filter given by the caller is
    // dropped and replaced by the one for that test; otherwise all arguments pass unchanged.
    std::vector<std::string> command{QRVN_SIMMAC_ENTER, "--scenario", scenario, "--", self};
    for (auto argument = arguments.begin() + 1; argument != arguments.end(); ++argument)
        if (only.empty() || argument->rfind("--gtest_filter=", 0) != 0)
            command.push_back(*argument);
    if (!only.empty())
        command.push_back("--gtest_filter=" + only);
    return command;
}

// The pointers lead into the strings' own buffers, so the vector must outlive the result and stay
// unchanged while it is used. The null at the end is what execv and posix_spawn need to find the
// end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// The command is taken by value because `argv` needs writable strings that live until the child
// has been started.
int runInside(std::vector<std::string> command) {
    auto argv = pointers(command);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return 1;
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so only that error repeats it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that was ended by a signal has no exit status and counts as a plain failure, 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

// The result serves only to initialise the static constant in QRVN_SIMMAC_SCENARIO, which is how
// the call comes to run before main. A second registration of a suite replaces the first.
bool registerSimMacScenario(const char* suite, const char* scenario) {
    scenarios()[suite] = scenario;
    return true;
}

std::string simMacScenarioOf(const std::string& suite) {
    // A parameterised suite has a longer name than the one registered. "Prefix/Suite/0" is tried
    // as "Prefix", "Suite" and "0", and the first piece that is registered decides.
    for (const auto& piece : split(suite, '/')) {
        const auto found = scenarios().find(piece);
        if (found != scenarios().end())
            return found->second;
    }
    return kDefaultSimMacScenario;
}

std::string currentSimMacScenario() {
    const char* scenario = std::getenv("SIMMAC_SCENARIO");
    // The variable alone is not enough: the session file must exist too, so a SIMMAC_SCENARIO set
    // by hand on the host does not make main believe it is inside.
    if (!scenario || !*scenario || access("/var/simmac/session.env", F_OK) != 0)
        return "";
    return scenario;
}

// A file that is missing or cannot be opened reads as empty text, without an error, so callers
// that need the file must check for that.
std::string readTextFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Missing parent folders are made and an existing file is replaced. The unnamed stream closes at
// the end of the statement, so the text is written out when the function returns.
void writeTextFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

SystemProfile liveSystemProfile() {
    const auto& services = AppServices::live();
    return SystemProfiler{ShellRunner{services.processRunner}, services.fs, services.accountRecord}
        .profile();
}

} // namespace qrvn::test

int main(int argc, char** argv) {
    using namespace qrvn::test;
    // The copy has to be made before InitGoogleTest, which takes the flags it knows out of argv.
    // Without it the run inside the Mac would lose --gtest_filter and the like.
    const std::vector<std::string> arguments(argv, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);
    qrvn::composeApplication();

    // --qrvn_simmac_list=FILE writes "<test> <scenario>" lines, from which CTest registers each
    // test to run through simmac/enter (tests/simmac/SimMacTests.cmake).
    const std::string listFlag = "--qrvn_simmac_list=";
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(listFlag, 0) == 0) {
            // The path is what follows the flag in the same argument. Every test is listed
            // whatever filter was given, except disabled ones unless they are asked for.
            std::ofstream list(argv[i] + listFlag.size());
            for (const auto& test : selectedTests("*"))
                list << test.name << ' ' << test.scenario << '\n';
            return list ? 0 : 1;
        }

    // This check comes before anything is started, since the run inside is this same program and
    // would otherwise enter a Mac again and again.
    const auto inside = currentSimMacScenario();
    if (!inside.empty()) {
        keepOnlySuitesOf(inside);
        return RUN_ALL_TESTS();
    }
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    // The simulated internet's authority, trusted inside (CTest sets it too).
    setenv("SIMMAC_INTERNET_CA", QRVN_SIMMAC_INTERNET_TLS "/ca.pem", 0);
    // Every test gets a simulated Mac of its own, so that no test sees what another changed.
    const auto selected = selectedTests(GTEST_FLAG_GET(filter));
    // With nothing to run there is no Mac to enter, and Google Test itself reports the empty
    // selection.
    if (selected.empty())
        return RUN_ALL_TESTS();
    const auto self = selfPath(argv[0]);
    // For a single test no parent is needed, so execv puts the entering command in the place of
    // this process and its exit status goes straight to the caller. The arguments go along
    // unchanged, as their filter already selects just this test. Code after execv is reached only
    // when it fails.
    if (selected.size() == 1) {
        auto command = enterCommand(selected.front().scenario, self, arguments);
        auto argvInside = pointers(command);
        execv(argvInside[0], argvInside.data());
        std::perror(QRVN_SIMMAC_ENTER);
        return 1;
    }
    int status = 0;
    // A failing test does not stop the loop. The exit status is that of the last run that failed,
    // or 0 when none did.
    for (const auto& test : selected) {
        std::printf("[ simulated Mac %s: %s ]\n", test.scenario.c_str(), test.name.c_str());
        // The child writes to the same output, so the heading must leave this process's buffer
        // first or it could appear after the test's own lines.
        std::fflush(stdout);
        if (const int result = runInside(enterCommand(test.scenario, self, arguments, test.name));
            result != 0)
            status = result;
    }
    return status;
}
