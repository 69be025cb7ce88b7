/*
 * Checks how javaState() builds one bundle from three commands, the folder of installed JDKs and
 * the release data inside it. A fake runner answers by exact command line and an in-memory file
 * system replaces the disk, so a command without an answer behaves like a program that cannot
 * start. The first test lets all sources play together. The table tests then answer a single
 * command and look at the single field it feeds, and the last test sends the login-shell command
 * to a real zsh.
 */
#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"
#include "probing/JdkPrinting.h"
#include "probing/Probes.h"
#include "services/LiveProcessRunner.h"
#include "support/TemporaryFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FakeProcessRunner;
using test::InMemoryFileSystem;

const std::string jvms = "/Library/Java/JavaVirtualMachines";
// QRVN_SOURCE_DIR must be a string literal, because it is joined to the path by literal
// concatenation.
const std::string fixtures = QRVN_SOURCE_DIR "/tests/probing/fixtures/jdk/JavaVirtualMachines";
const std::string whichCommand = "/usr/bin/which java";
const std::string listingCommand = "/usr/libexec/java_home -V";
// The fake matches this text as it stands, so $JAVA_HOME is not expanded here. Only the real zsh
// in the last test expands it.
const std::string loginShellCommand = "/bin/zsh -lc echo __BKW_JAVA_HOME__:$JAVA_HOME";

std::string home(const std::string& folder) {
    return jvms + "/" + folder + "/Contents/Home";
}

using Answer = std::optional<ProcessResult>; // nothing: the program cannot be started

// Only the given command can get an answer and the file system is empty, so whatever shows up in
// the bundle comes from that command. With no answer, not even that command starts.
ProbeBundle javaStateWith(const std::string& command, const Answer& answer) {
    auto runner = std::make_shared<FakeProcessRunner>();
    if (answer)
        runner->on(command, *answer);
    return Probes{ShellRunner{runner}, std::make_shared<InMemoryFileSystem>()}.javaState();
}

TEST(JavaStateProbe, GathersTheJavaPicture) {
    auto fs = std::make_shared<InMemoryFileSystem>("/Users/ada");
    fs->addFilesFrom(fixtures, jvms);
    // The explicit length of 8 keeps the zero bytes; built from a plain C string, the content
    // would end at the first of them and be empty.
    fs->addFile(jvms + "/.DS_Store", std::string("\0\0\0\1Bud1", 8));
    const std::string userJdk =
        "/Users/ada/Library/Java/JavaVirtualMachines/zulu-17.jdk/Contents/Home";
    // Read directly, the listed folder under the user's Library would add a second JDK.
    fs->addFile(userJdk + "/release", "JAVA_VERSION=\"99\"\n");

    auto runner = std::make_shared<FakeProcessRunner>();
    runner->on(whichCommand, {0, "/usr/bin/java\n", ""});
    // The results are status, standard output, standard error. The JDK lines stand on standard
    // error, and the bare path that closes them has no version, so it adds no third JDK.
    runner->on(listingCommand, {0, home("temurin-21.jdk") + "\n",
                                "Matching Java Virtual Machines (2):\n"
                                "    21.0.2 (arm64) \"Eclipse Adoptium\" - \"OpenJDK 21.0.2\" " +
                                    home("temurin-21.jdk") +
                                    "\n"
                                    "    17.0.10 (arm64) \"Azul Systems, Inc.\" - \"Zulu 17\" " +
                                    userJdk + "\n" + home("temurin-21.jdk") + "\n"});
    runner->on(loginShellCommand,
               {0, "Last login: Mon\n__BKW_JAVA_HOME__:" + home("temurin-21.jdk") + "\n", ""});

    // The architecture is filled in only for the two listed JDKs; the three read from their
    // folders leave it empty. broken.jdk gives no JDK at all.
    const ProbeBundle expected{
        "/usr/bin/java",
        {
            // The system list first, in its order; the listed temurin-21 folder is not read.
            {"21.0.2", "Eclipse Adoptium", "arm64", home("temurin-21.jdk")},
            {"17.0.10", "Azul Systems, Inc.", "arm64", userJdk},
            // Then the folders it left out, in listing order.
            {"1.8.0_402", "", "", home("legacy-8.jdk")},
            {"17.0.2", "Eclipse Adoptium", "", home("temurin-17.jdk")},
            {"11.0.22", "", "", home("zulu-11.jdk")},
        },
        fs->contentsOfDirectory(jvms),
        home("temurin-21.jdk"),
    };
    const auto bundle = Probes{ShellRunner{runner}, fs}.javaState();
    EXPECT_EQ(bundle, expected);
    // Five fixture folders and .DS_Store make six. The count also guards the comparison above,
    // whose expected entries come from the same fake file system.
    EXPECT_EQ(bundle.jvmDirContents.size(), 6u); // broken.jdk and .DS_Store stay among the entries

    // One process for each command. None carries an environment of its own, which the real-shell
    // test relies on: it changes HOME in this process and zsh has to see it.
    ASSERT_EQ(runner->calls().size(), 3u);
    for (const auto& call : runner->calls())
        EXPECT_FALSE(call.environment.has_value()) << call.commandLine();
}

TEST(JavaStateProbe, NothingToFindGivesAnEmptyBundle) {
    auto runner = std::make_shared<FakeProcessRunner>(); // no program can be started
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma inside the braces.
    EXPECT_EQ((Probes{ShellRunner{runner}, std::make_shared<InMemoryFileSystem>()}.javaState()),
              ProbeBundle{});
}

// A path printed by a failed run is dropped, and white space around the path is trimmed, so output
// of blanks alone counts as no path.
TEST(JavaStateProbe, WhichJavaNeedsASuccessfulRun) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<std::string> expected;
    } cases[] = {
        {"found", ProcessResult{0, "  /usr/bin/java\n", ""}, "/usr/bin/java"},
        {"exit status 1", ProcessResult{1, "/usr/bin/java\n", ""}, std::nullopt},
        {"blank output", ProcessResult{0, " \n", ""}, std::nullopt},
        {"cannot start", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(javaStateWith(whichCommand, c.answer).whichJava, c.expected) << c.name;
}

// Unlike the which command, the listing is used even when the exit status is 1; only the stream
// matters.
TEST(JavaStateProbe, ListingIsReadFromStandardErrorWhateverTheStatus) {
    const std::string line = "    21.0.2 (arm64) \"V\" - \"N\" " + home("a.jdk") + "\n";
    const std::vector<JDKInfo> one = {{"21.0.2", "V", "arm64", home("a.jdk")}};
    struct Case {
        const char* name;
        Answer answer;
        std::vector<JDKInfo> expected;
    } cases[] = {
        {"standard error", ProcessResult{0, "", line}, one},
        {"non-zero status", ProcessResult{1, "", line}, one},
        {"standard output is not read", ProcessResult{0, line, ""}, {}},
        {"cannot start", std::nullopt, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(javaStateWith(listingCommand, c.answer).installedJDKs, c.expected) << c.name;
}

// The last line holding the marker is chosen first, then the text after the first marker in it is
// trimmed. So a blank last value gives nothing and does not fall back to the earlier /jdk/17, and
// a second marker in the same line stays part of the value.
TEST(JavaStateProbe, JavaHomeComesFromTheLastMarkerLine) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<std::string> expected;
    } cases[] = {
        {"start-up messages first",
         ProcessResult{0, "Welcome\n\nLast login: Mon\n__BKW_JAVA_HOME__:/jdk/21\n", ""},
         "/jdk/21"},
        {"the last marker line counts",
         ProcessResult{0, "__BKW_JAVA_HOME__:/jdk/17\nnoise\n__BKW_JAVA_HOME__:/jdk/21\n", ""},
         "/jdk/21"},
        {"a blank last value is no value",
         ProcessResult{0, "__BKW_JAVA_HOME__:/jdk/17\n__BKW_JAVA_HOME__: \t\n", ""}, std::nullopt},
        {"unset", ProcessResult{0, "__BKW_JAVA_HOME__:\n", ""}, std::nullopt},
        {"blanks and tabs trimmed, mid-line marker",
         ProcessResult{0, "x __BKW_JAVA_HOME__: \t/jdk/21 \r\n", ""}, "/jdk/21"},
        {"after the first marker of the line",
         ProcessResult{0, "__BKW_JAVA_HOME__:/a__BKW_JAVA_HOME__:/b\n", ""},
         "/a__BKW_JAVA_HOME__:/b"},
        {"whatever the exit status", ProcessResult{1, "__BKW_JAVA_HOME__:/jdk/21\n", ""},
         "/jdk/21"},
        {"no marker", ProcessResult{0, "/jdk/21\n", ""}, std::nullopt},
        {"marker only on standard error", ProcessResult{0, "", "__BKW_JAVA_HOME__:/jdk/21\n"},
         std::nullopt},
        {"cannot start", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(javaStateWith(loginShellCommand, c.answer).javaHomeInActiveShell, c.expected)
            << c.name;
}

TEST(JavaStateProbe, AnUnlistableFolderGivesNoEntries) {
    auto fs = std::make_shared<InMemoryFileSystem>();
    // A file in the folder's place makes listing fail; the probe must turn that into an empty
    // list.
    fs->addFile(jvms, "not a folder");
    auto runner = std::make_shared<FakeProcessRunner>();
    EXPECT_TRUE((Probes{ShellRunner{runner}, fs}.javaState().jvmDirContents.empty()));
}

// The login-shell probe against a real zsh whose start-up file greets and sets JAVA_HOME.
TEST(JavaStateProbe, ReadsJavaHomeFromARealLoginShell) {
    const auto tempHome = makeTemporaryFolder("qrvn-home-");
    const char* old = std::getenv("HOME");
    // The value is copied because the pointer from getenv may no longer be valid after setenv.
    const std::optional<std::string> oldHome = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("HOME", tempHome.c_str(), 1);
    // A login shell reads .zprofile from HOME. The stream is a temporary, so the file is written
    // and closed before zsh starts.
    std::ofstream(tempHome / ".zprofile")
        << "echo 'Welcome to your Mac!'\nexport JAVA_HOME='/Library/Java/My JDK/Contents/Home'\n";

    auto runner = std::make_shared<FakeProcessRunner>();
    auto live = std::make_shared<LiveProcessRunner>();
    // Only zsh is really started. The other two commands throw, so the Java set-up of the test
    // machine cannot get into the bundle.
    runner->fallback([live](const FakeProcessRunner::Call& call) -> ProcessResult {
        if (call.executable != "/bin/zsh")
            throw std::runtime_error("not started in this test");
        return live->run(call.executable, call.arguments, call.environment);
    });
    const auto bundle =
        Probes{ShellRunner{runner}, std::make_shared<InMemoryFileSystem>()}.javaState();

    // HOME belongs to the whole process, so it is put back before the check. A HOME that was unset
    // is removed again, not set to an empty string.
    if (oldHome)
        setenv("HOME", oldHome->c_str(), 1);
    else
        unsetenv("HOME");
    std::filesystem::remove_all(tempHome);
    EXPECT_EQ(bundle.javaHomeInActiveShell, "/Library/Java/My JDK/Contents/Home");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
