/*
 * Checks the questions that are answered without changing anything: is a package installed, what
 * does `brew info` say about a name, does a cask need an installer package, is a Temurin JDK on
 * disk, and does a start-up file call `brew shellenv`. Tests that start brew first script an exact
 * command line on the rig, then query a runner that shares the rig's fakes, so the recorded calls
 * can be read afterwards. The JDK test fills the in-memory file system instead. The JSON and
 * shellenv checks take plain text and need no rig. Most tests are tables whose row name is traced
 * on failure.
 */
#include "homebrew/BrewRunner.h"

#include "homebrew/BrewRunnerRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::BrewRunnerRig;
using BrewRun = test::ScriptedBrew::Run;
using Lookup = BrewRunner::PackageLookup;

// ---- installedVersions ---------------------------------------------------------------------

TEST(BrewInstalledVersionsTest, AsksForAFormulaThenForACask) {
    struct Case {
        const char* name;
        std::vector<BrewRun> formula; // empty: brew cannot start
        std::vector<BrewRun> cask;
        bool installed;
        // Counts starts of brew, including those that fail. A formula found at once costs 1; every
        // other row needs the cask question too and costs 2.
        std::size_t brewRuns;
    };
    // The formula row also scripts a failing cask query. Its count of 1 shows that the second
    // question isn't asked once the first has exited with 0.
    const Case cases[] = {
        {"a formula", {{{"wget 1.24.5"}, 0}}, {{{}, 1}}, true, 1},
        {"a cask only",
         {{{"Error: No such keg: /opt/homebrew/Cellar/iterm2"}, 1}},
         {{{}, 0}},
         true,
         2},
        {"neither", {{{}, 1}}, {{{}, 1}}, false, 2},
        {"brew missing", {}, {}, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrewRunnerRig rig;
        // A command that was not scripted acts as a brew that cannot start, so an empty list must
        // skip the registration.
        if (!c.formula.empty())
            rig.programs->on(rig.command("list --versions -- iterm2"), c.formula);
        if (!c.cask.empty())
            rig.programs->on(rig.command("list --cask -- iterm2"), c.cask);
        EXPECT_EQ(rig.runner().installedVersions("iterm2"), c.installed);
        EXPECT_EQ(rig.programs->calls().size(), c.brewRuns);
    }
}

// ---- lookUpPackage --------------------------------------------------------------------------

constexpr const char* kPackageCaskJSON =
    R"({"formulae":[],"casks":[{"token":"temurin","artifacts":[{"uninstall":[]},)"
    R"({"pkg":["OpenJDK.pkg"]}]}]})";

// An exit status of 0 means found, and the JSON then decides the flag. Any other status means not
// found only if an error line carries Homebrew's wording for an unknown name; otherwise the answer
// stays undetermined, so a failed download isn't mistaken for a missing package.
TEST(BrewLookUpPackageTest, ReadsHomebrewsAnswer) {
    struct Case {
        const char* name;
        std::vector<BrewRun> runs; // empty: brew cannot start
        Lookup expected;
    };
    // Output lines are read as one document: JSON split over three lines still parses, while a
    // warning in front spoils it and gives found(false). The unknown-name phrase is matched with
    // its letter case, the suggestion without. A suggestion loses its trailing blanks but keeps
    // inner ones, as the tab in "did you mean\tfoo?" shows.
    const Case cases[] = {
        {"a cask with an installer package", {{{kPackageCaskJSON}, 0}}, Lookup::found(true)},
        {"a formula",
         {{{R"({"formulae":[{"name":"wget"}],"casks":[]})"}, 0}},
         Lookup::found(false)},
        {"a warning before the JSON",
         {{{"Warning: Treating temurin as a cask.", kPackageCaskJSON}, 0}},
         Lookup::found(false)},
        {"JSON over several lines",
         {{{"{", R"("casks":[{"artifacts":[{"installer":[{"script":"x"}]}]}])", "}"}, 0}},
         Lookup::found(true)},
        {"an unknown name with a suggestion",
         {{{R"(Error: No available formula with the name "fo". Did you mean foo?  )"}, 1}},
         Lookup::notFound("Did you mean foo?")},
        {"the suggestion in another letter case, on a later error line",
         {{{"Error: No casks found for fooo.", "Error: did you mean\tfoo? \t"}, 1}},
         Lookup::notFound("did you mean\tfoo?")},
        {"an unknown name without a suggestion",
         {{{"Error: No formulae or casks found for zzz."}, 1}},
         Lookup::notFound()},
        {"the phrase only on a line that is no error line",
         {{{"No available formula with the name zzz"}, 1}},
         Lookup::undetermined()},
        {"the phrase in another letter case",
         {{{"Error: no available formula with the name zzz"}, 1}},
         Lookup::undetermined()},
        {"a failure of another kind",
         {{{"Error: Failed to download resource"}, 1}},
         Lookup::undetermined()},
        {"brew missing", {}, Lookup::undetermined()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrewRunnerRig rig;
        if (!c.runs.empty())
            rig.programs->on(rig.command("info --json=v2 -- temurin"), c.runs);
        EXPECT_EQ(rig.runner().lookUpPackage("temurin"), c.expected);
    }
}

// Both variables are first set in the test's own environment with the opposite of what is wanted,
// so the result can't come from inheritance: one must be removed, the other changed from "0" to
// "1".
TEST(BrewLookUpPackageTest, NeverAutoUpdatesNorInstallsFromItsOwnFiles) {
    BrewRunnerRig rig;
    ::setenv("HOMEBREW_NO_INSTALL_FROM_API", "1", 1);
    ::setenv("HOMEBREW_NO_AUTO_UPDATE", "0", 1);
    // The `--` before the name keeps a name such as `-x` from being read as an option.
    rig.programs->on(rig.command("info --json=v2 -- -x"), {{{"{}"}, 0}});
    rig.runner().lookUpPackage("-x");
    ::unsetenv("HOMEBREW_NO_INSTALL_FROM_API");
    ::unsetenv("HOMEBREW_NO_AUTO_UPDATE");

    const auto calls = rig.programs->calls();
    ASSERT_EQ(calls.size(), 1u);
    // Asserted fatally, because the next checks dereference the optional.
    ASSERT_TRUE(calls[0].environment);
    EXPECT_EQ(calls[0].environment->count("HOMEBREW_NO_INSTALL_FROM_API"), 0u);
    EXPECT_EQ(calls[0].environment->at("HOMEBREW_NO_AUTO_UPDATE"), "1");
}

TEST(BrewLookUpPackageTest, AnAnswerPastTheCapIsNoDocument) {
    BrewRunnerRig rig;
    // The padding alone is as long as the cap, so with the text around it the answer exceeds the
    // cap and its closing quote and brace fall beyond it.
    const std::string padding(BrewRunner::infoOutputLimit, 'x');
    rig.programs->on(
        rig.command("info --json=v2 -- temurin"),
        {{{R"({"casks":[{"artifacts":[{"pkg":["a.pkg"]}]}],"pad":")" + padding + "\"}"}, 0}});
    // Read in full, this JSON has a `pkg` artifact and would give found(true). The cut text is no
    // valid document, yet the exit status of 0 still says found.
    EXPECT_EQ(rig.runner().lookUpPackage("temurin"), Lookup::found(false));
}

TEST(BrewLookUpPackageTest, ABrewThatHangsIsStoppedAtTheQueryLimit) {
    BrewRunnerRig rig;
    // The trailing `true` makes this run hang after its line instead of exiting.
    rig.programs->on(rig.command("info --json=v2 -- temurin"), {{{"==> Fetching"}, 0, true}});
    // The lookup blocks until the manual clock moves, so it needs its own thread. Keep `lookup`
    // declared after `rig`: its destructor waits for that thread, which uses the rig by reference.
    auto lookup =
        std::async(std::launch::async, [&] { return rig.runner().lookUpPackage("temurin"); });
    const auto started = std::chrono::steady_clock::now();
    // The clock may move only once brew has been started; advancing earlier would spend the limit
    // before there was a run to stop. The wait itself is bounded in real time.
    while (rig.programs->calls().empty() &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    rig.clock->advance(BrewRunner::queryTimeLimit);
    ASSERT_EQ(lookup.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(lookup.get(), Lookup::undetermined());
    EXPECT_EQ(rig.programs->stoppedRuns(), 1);
}

// ---- casksUseInstallerPackage ---------------------------------------------------------------

TEST(CasksUseInstallerPackageTest, LooksForAPackageOrInstallerArtifact) {
    struct Case {
        const char* name;
        std::string json;
        bool expected;
    };
    // An artifact counts by its key, `pkg` or `installer`, even when its list is empty. One entry
    // of the wrong type makes the whole answer false, although a valid `pkg` entry follows it. The
    // nested row has balanced brackets, so its 200 extra levels are the sole reason for refusal.
    const Case cases[] = {
        {"pkg among other artifacts", kPackageCaskJSON, true},
        {"an installer artifact", R"({"casks":[{"artifacts":[{"installer":[]}]}]})", true},
        {"in the second cask", R"({"casks":[{"token":"a"},{"artifacts":[{"pkg":[]}]}]})", true},
        {"an app only", R"({"casks":[{"artifacts":[{"app":["A.app"]}]}]})", false},
        {"no casks", R"({"formulae":[{"name":"wget"}],"casks":[]})", false},
        {"casks not a list", R"({"casks":{"pkg":[]}})", false},
        {"a cask that is no object", R"({"casks":["temurin",{"artifacts":[{"pkg":[]}]}]})", false},
        {"artifacts with a non-object", R"({"casks":[{"artifacts":["pkg",{"pkg":[]}]}]})", false},
        {"a top-level list", R"([{"casks":[{"artifacts":[{"pkg":[]}]}]}])", false},
        {"cut short", R"({"casks":[{"artifacts":[{"pkg":[])", false},
        {"not UTF-8", "{\"casks\":[{\"artifacts\":[{\"pkg\":[\"\xff\"]}]}]}", false},
        {"nested past the bound",
         R"({"casks":[{"artifacts":[{"pkg":[)" + std::string(200, '[') + std::string(200, ']') +
             "]}]}]}",
         false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BrewRunner::casksUseInstallerPackage(c.json), c.expected);
    }
}

// ---- hasTemurinJDK --------------------------------------------------------------------------

TEST(HasTemurinJDKTest, LooksForTheJDKOfTheCask) {
    const std::string jdks = "/Library/Java/JavaVirtualMachines/";
    struct Case {
        const char* name;
        const char* token;
        std::vector<std::string> javaPrograms; // executable unless in `plainFiles`
        std::vector<std::string> plainFiles;
        bool expected;
    };
    // The text after `@` picks one folder: `temurin@21` needs `temurin-21.jdk`. With no version,
    // any folder that starts with `temurin-` and ends in `.jdk` will do, provided its
    // `Contents/Home/bin/java` is executable. A version containing a path must not match, even if
    // it ends in the name of an existing JDK.
    const Case cases[] = {
        {"the versioned JDK", "temurin@21", {"temurin-21.jdk"}, {}, true},
        {"only another version", "temurin@21", {"temurin-17.jdk"}, {}, false},
        {"nothing after @: any version", "temurin@", {"temurin-17.jdk"}, {}, true},
        {"unversioned: any version", "temurin", {"zulu-8.jdk", "temurin-25.jdk"}, {}, true},
        {"unversioned: other vendors only", "temurin", {"zulu-21.jdk"}, {}, false},
        {"a java that is not executable", "temurin", {}, {"temurin-21.jdk"}, false},
        {"a name that does not end in .jdk", "temurin", {"temurin-21.jdk.old"}, {}, false},
        {"no JDK folder", "temurin", {}, {}, false},
        {"a version naming another folder", "temurin@../temurin-21", {"temurin-21.jdk"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrewRunnerRig rig;
        for (const auto& jdk : c.javaPrograms)
            rig.files->addExecutable(jdks + jdk + "/Contents/Home/bin/java");
        for (const auto& jdk : c.plainFiles)
            rig.files->addFile(jdks + jdk + "/Contents/Home/bin/java");
        EXPECT_EQ(rig.runner().hasTemurinJDK(c.token), c.expected);
    }
}

// ---- hasBrewShellenvLine --------------------------------------------------------------------

TEST(HasBrewShellenvLineTest, AStartUpLineAfterACommentCountsWhateverTheLineBreak) {
    // If a break were missed, the text would be one line starting with `#` and would count as a
    // comment. The last three are Unicode breaks that take several bytes in UTF-8.
    const char* breaks[] = {"\n", "\r", "\v", "\f", "\r\n", "\u0085", "\u2028", "\u2029"};
    for (const char* lineBreak : breaks) {
        SCOPED_TRACE(::testing::PrintToString(std::string(lineBreak)));
        const std::string text =
            std::string("# Homebrew") + lineBreak + "eval \"$(/opt/homebrew/bin/brew shellenv)\"";
        EXPECT_TRUE(hasBrewShellenvLine(text, "/opt/homebrew/bin/brew", false));
    }
}

// Each text is checked twice, with the bare `brew` refused and then accepted. A full path must be
// the expected one in both modes.
TEST(HasBrewShellenvLineTest, CountsOnlyCallsOfTheExpectedBrew) {
    struct Case {
        const char* name;
        const char* text;
        bool withPath;
        bool bareAccepted;
    };
    // In the row with another path first, the search has to go on past the `/usr/local` call to
    // reach the bare one. The bare command also counts at the very start of a line, where no
    // character precedes it.
    const Case cases[] = {
        {"the expected path", "eval \"$(/opt/homebrew/bin/brew shellenv)\"", true, true},
        {"indented", " \t eval \"$(/opt/homebrew/bin/brew shellenv)\"", true, true},
        {"a comment", "  # eval \"$(/opt/homebrew/bin/brew shellenv)\"", false, false},
        {"another path", "eval \"$(/usr/local/bin/brew shellenv)\"", false, false},
        {"the bare command", "eval \"$(brew shellenv)\"", false, true},
        {"the bare command first on the line", "brew shellenv > /tmp/env", false, true},
        {"another path, then the bare command",
         "/usr/local/bin/brew shellenv; eval \"$(brew shellenv)\"", false, true},
        {"a path without the command", "export PATH=/opt/homebrew/bin:$PATH", false, false},
        {"empty", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasBrewShellenvLine(c.text, "/opt/homebrew/bin/brew", false), c.withPath);
        EXPECT_EQ(hasBrewShellenvLine(c.text, "/opt/homebrew/bin/brew", true), c.bareAccepted);
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
