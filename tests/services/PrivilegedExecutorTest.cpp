#include "services/PrivilegedExecutor.h"
#include "model/ProductConfig.h"
#include "services/LiveFileSystem.h"
#include "services/LiveProcessRunner.h"
#include "support/PlatformError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using PrivilegedSetup = PrivilegedExecutor::PrivilegedSetup;

// Gives an empty string for a file that cannot be opened, so tests that must tell a missing file
// from an empty one ask fs::exists as well.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeExecutable(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is complete before the
    // file becomes executable.
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, fs::perms::owner_all);
}

// The mask drops the file type and keeps the permission, set-ID and sticky bits: a folder with
// mode 040700 gives 0700. Because st starts zeroed, a path that stat cannot read gives 0, which
// none of the tests expects.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Each part has to end with a NUL; text after the last one is dropped and empty parts are kept.
// NUL is the separator because a prompt can contain line feeds but no argument can contain a NUL.
std::vector<std::string> splitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    return parts;
}

// Sets (or unsets) an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)) {
        // The old value is copied before the change, since setenv and unsetenv may invalidate the
        // pointer from getenv.
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        // An empty string sets the variable to nothing, which is not the same as unsetting it.
        if (value)
            setenv(name_.c_str(), value->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    // Empty when the variable did not exist before; the destructor then unsets it again.
    std::optional<std::string> old_;
};

// Stand-ins, written to the test's root folder beside "tmp" (TMPDIR) and "rec".
// osascript records its arguments (args-N, NUL-separated), the script it read (script-N) and
// the dialog marker's content while it ran (marker-N), then answers with line N of
// rec/answers: CANCEL exits 1; OTHER replaces the marker as another set-up's dialog would and
// answers "pw"; anything else is typed as the password.
constexpr const char* osascriptStandIn = R"SH(#!/bin/sh
root=$(dirname "$0")
rec="$root/rec"
marker="$root/tmp/qrvn-privileged-prompt-open"
n=$(( $(cat "$rec/count" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$rec/count"
printf '%s\0' "$@" > "$rec/args-$n"
cat > "$rec/script-$n"
if [ -e "$marker" ]; then cat "$marker" > "$rec/marker-$n"; fi
answer=$(sed -n "${n}p" "$rec/answers")
case "$answer" in
CANCEL) echo "User canceled. (-128)" >&2; exit 1 ;;
OTHER) printf '/elsewhere/bkw-priv-other\n' > "$marker"; echo pw ;;
*) printf '%s\n' "$answer" ;;
esac
)SH";

// sudo wants -A, asks $SUDO_ASKPASS up to three times for the password in root/password and
// runs the command.
constexpr const char* sudoStandIn = R"SH(#!/bin/sh
expected=$(cat "$(dirname "$0")/password")
[ "$1" = "-A" ] || { echo "sudo: -A expected" >&2; exit 2; }
shift
for attempt in 1 2 3; do
    answer=$("$SUDO_ASKPASS" "Password:") || { echo "sudo: no password was provided" >&2; exit 1; }
    [ "$answer" = "$expected" ] && exec "$@"
    echo "Sorry, try again." >&2
done
exit 1
)SH";

// A private temporary folder (TMPDIR) with the stand-ins beside it.
class PrivilegedExecutorTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qrvn-priv-test-XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern has to be a writable array and
        // holds the real path only after the call.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        tmp_ = root_ / "tmp";
        rec_ = root_ / "rec";
        fs::create_directory(tmp_);
        fs::permissions(tmp_, fs::perms::owner_all);
        fs::create_directory(rec_);
        // Built in place: assigning from a temporary would run that temporary's destructor and
        // undo the change at once. prepare makes its work folder below TMPDIR, so this has to come
        // first.
        tmpdir_.emplace("TMPDIR", tmp_.string());
        home_.emplace("HOME", root_.string());
        savedConfig_ = ProductConfig::current();

        writeExecutable(root_ / "osascript", osascriptStandIn);
        writeExecutable(root_ / "sudo", sudoStandIn);
        std::ofstream(root_ / "password") << "right\n";

        executor_.fs = std::make_shared<LiveFileSystem>();
        executor_.osascriptPath = (root_ / "osascript").string();
        executor_.sudoPath = (root_ / "sudo").string();
    }

    // GoogleTest calls this after a failed assertion in the test body too, so the changed
    // variables and configuration do not reach the next test.
    void TearDown() override {
        ProductConfig::install(savedConfig_);
        home_.reset();
        tmpdir_.reset();
        fs::remove_all(root_);
    }

    // All set-ups in one temporary folder share this name, so it is the file's content, not its
    // presence, that tells whose dialog is open.
    fs::path marker() const { return tmp_ / PrivilegedExecutor::markerName; }

    // Line n answers dialog n. The numbering goes on as long as rec/count exists, so tests with
    // several cases empty the rec folder before each one.
    void answer(const std::string& lines) { std::ofstream(rec_ / "answers") << lines; }
    // Before the first dialog there is no count file; the empty text then reads as 0.
    int dialogCount() const { return std::atoi(readFile(rec_ / "count").c_str()); }
    std::vector<std::string> dialogArguments(int n) const {
        return splitAtNul(readFile(rec_ / ("args-" + std::to_string(n))));
    }
    std::string dialogScript(int n) const {
        return readFile(rec_ / ("script-" + std::to_string(n)));
    }
    // No value means that no marker existed while dialog n was open, which is different from an
    // empty marker.
    std::optional<std::string> markerDuringDialog(int n) const {
        const auto path = rec_ / ("marker-" + std::to_string(n));
        return fs::exists(path) ? std::optional(readFile(path)) : std::nullopt;
    }

    static Environment environmentFor(const PrivilegedSetup& setup) {
        auto env = currentEnvironment();
        // A set-up names only the variables it changes, while the runner replaces the whole
        // environment, so the changes are laid over a copy of the current one.
        for (const auto& [key, value] : setup.environment)
            env[key] = value;
        return env;
    }
    // Runs the password program the way sudo does.
    static ProcessResult runAskpass(const PrivilegedSetup& setup) {
        return LiveProcessRunner().run(setup.environment.at("SUDO_ASKPASS"), {"Password:"},
                                       environmentFor(setup));
    }
    // A script that calls plain `sudo`, run with the prepared environment.
    static ProcessResult runThroughSudo(const PrivilegedSetup& setup, const std::string& command) {
        // sudo is written without a folder, so the shell looks it up in PATH and finds the wrapper
        // only if the work folder comes first.
        return LiveProcessRunner().run("/bin/sh", {"-c", "sudo " + command}, environmentFor(setup));
    }

    bool temporaryFolderIsEmpty() const { return fs::is_empty(tmp_); }

    fs::path root_, tmp_, rec_;
    std::optional<ScopedVariable> tmpdir_, home_;
    ProductConfig savedConfig_;
    PrivilegedExecutor executor_;
};

TEST_F(PrivilegedExecutorTest, PrepareMakesPrivateScriptsAndPutsTheWorkFolderFirstOnThePath) {
    // This executor keeps its default program paths, so its scripts name the system's own
    // programs. They are read here, not run.
    const PrivilegedExecutor plain{std::make_shared<LiveFileSystem>()};
    const auto setup = plain.prepare("Enter your Mac password to install Homebrew.");

    const fs::path folder = fs::path(setup.promptsPath).parent_path();
    EXPECT_EQ(folder.parent_path(), tmp_);
    // A fixed prefix and an upper-case UUID of 8-4-4-4-12 hexadecimal digits, which gives each
    // set-up a folder of its own.
    EXPECT_TRUE(std::regex_match(folder.filename().string(),
                                 std::regex("bkw-priv-[0-9A-F]{8}-([0-9A-F]{4}-){3}[0-9A-F]{12}")));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "askpass.sh"), 0700u);
    EXPECT_EQ(modeOf(folder / "sudo"), 0700u);
    // The quoted "$@" passes arguments with spaces on unchanged, and exec makes sudo's exit status
    // that of the wrapper.
    EXPECT_EQ(readFile(folder / "sudo"), "#!/bin/bash\nexec /usr/bin/sudo -A \"$@\"");
    // The previous PATH follows the work folder, so other programs are still found as before.
    EXPECT_EQ(setup.environment, (Environment{{"PATH", folder.string() + ":" + std::getenv("PATH")},
                                              {"SUDO_ASKPASS", (folder / "askpass.sh").string()}}));
    EXPECT_EQ(setup.promptedPath, (folder / "prompted").string());
    EXPECT_EQ(setup.promptsPath, (folder / "prompts").string());
    // prepare creates neither file. They appear when the password program asks, so their presence
    // tells that a dialog was reached.
    EXPECT_FALSE(fs::exists(setup.promptedPath));
    EXPECT_FALSE(fs::exists(setup.promptsPath));
    EXPECT_FALSE(fs::exists(marker()));
    // The password program's dialog goes through the system's osascript.
    EXPECT_NE(readFile(folder / "askpass.sh").find("'/usr/bin/osascript' - "), std::string::npos);

    setup.cleanup();
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(PrivilegedExecutorTest, WithoutAnApplicationPathTheSystemFoldersFollowTheWorkFolder) {
    // An unset PATH and an empty one are treated alike.
    for (const auto& path : {std::optional<std::string>(), std::optional(std::string())}) {
        std::optional<PrivilegedSetup> setup;
        {
            // The inner block puts PATH back right after prepare, so only that call sees it
            // missing.
            ScopedVariable noPath("PATH", path);
            setup = executor_.prepare("p");
        }
        const auto folder = fs::path(setup->promptsPath).parent_path().string();
        EXPECT_EQ(setup->environment.at("PATH"), folder + ":/usr/bin:/bin:/usr/sbin:/sbin");
        setup->cleanup();
    }
}

// PATH has no way to quote a colon: a work folder below "tmp:colon", listed under that name, would
// be read as two entries and the wrapper would not be found.
TEST_F(PrivilegedExecutorTest, AColonInTheTemporaryFolderDoesNotSplitTheWorkFolderOffThePath) {
    const auto colon = root_ / "tmp:colon";
    fs::create_directory(colon);
    fs::permissions(colon, fs::perms::owner_all, fs::perm_options::replace);
    ScopedVariable tmpdir("TMPDIR", colon.string());
    const auto setup = executor_.prepare("p");

    const std::string path = setup.environment.at("PATH");
    // Cuts at the first colon as a shell does; what remains has to be the complete work folder.
    const fs::path first = path.substr(0, path.find(':'));
    EXPECT_EQ(first, fs::path(setup.promptsPath).parent_path());
    EXPECT_TRUE(fs::exists(first / "sudo")) << path;
    EXPECT_EQ(setup.environment.at("SUDO_ASKPASS"), (first / "askpass.sh").string());
    setup.cleanup();
    EXPECT_FALSE(fs::exists(first));
}

TEST_F(PrivilegedExecutorTest, ThePasswordProgramCountsDialogsAndCancels) {
    struct Case {
        std::string answer;
        int exitCode;
        std::string output, prompts;
    } cases[] = {
        {"s3cret pass", 0, "s3cret pass\n", "asked\n"},
        {"CANCEL", 1, "", "asked\ncanceled\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        fs::remove_all(rec_);
        fs::create_directory(rec_);
        answer(c.answer + "\n");
        const auto setup = executor_.prepare("Enter your Mac password.");
        const auto folder = fs::path(setup.promptsPath).parent_path().string();

        const auto result = runAskpass(setup);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.standardOutput, c.output);
        // Each dialog adds "asked" and a cancel adds "canceled" after it, so the two lines of the
        // second case stand for one dialog, not two.
        EXPECT_EQ(readFile(setup.promptsPath), c.prompts);
        // This file is there after a cancel as well: it tells that a dialog was shown, not that a
        // password was given.
        EXPECT_TRUE(fs::exists(setup.promptedPath));
        // The marker named this set-up while the dialog was open and is gone after it.
        EXPECT_EQ(markerDuringDialog(1), folder + "\n");
        EXPECT_FALSE(fs::exists(marker()));
        setup.cleanup();
    }
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(PrivilegedExecutorTest, PromptAndTitleReachTheDialogByteForByteAndRunNothing) {
    // Contains what a shell or AppleScript could act on: quotes, backslashes, command
    // substitution, a variable, a line feed and a character outside ASCII. The backslash at the
    // end would swallow a closing quote if the text were pasted into a quoted string. If either
    // touch ran, it would leave a file.
    const std::string prompt = "Say \\\"hi\\\" to $(touch " + (root_ / "a").string() +
                               ") and `touch " + (root_ / "b").string() +
                               "` ${HOME} 'it's' \\ caf\u00e9\nsecond \"line\"\\";
    auto config = ProductConfig::current();
    config.displayName = "Q\"uor\\\" $(touch " + (root_ / "c").string() + ") `id` ' end";
    // The dialog's title comes from the installed configuration, so this has to come before
    // prepare.
    ProductConfig::install(config);
    answer("right\n");

    const auto setup = executor_.prepare(prompt);
    const auto result = runAskpass(setup);

    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "right\n");
    // The "-" tells osascript to read its script from standard input. Prompt and title follow as
    // arguments of their own, so no quoting can change them.
    EXPECT_EQ(dialogArguments(1), (std::vector<std::string>{"-", prompt, config.displayName}));
    const auto script = dialogScript(1);
    EXPECT_THAT(script, ::testing::StartsWith("on run argv\n"));
    EXPECT_THAT(script, ::testing::HasSubstr("with title dialogTitle"));
    // The script names the title by a variable and contains none of the text, so there is nothing
    // in it to escape.
    EXPECT_THAT(script, ::testing::Not(::testing::HasSubstr("touch")));
    for (const char* name : {"a", "b", "c"})
        EXPECT_FALSE(fs::exists(root_ / name)) << name;
    setup.cleanup();
}

TEST_F(PrivilegedExecutorTest, PlainSudoGoesThroughTheWrapperAndTheDialog) {
    struct Case {
        std::string answers;
        bool succeeds;
        std::string prompts;
    } cases[] = {
        {"right\n", true, "asked\n"},
        {"wrong\nright\n", true, "asked\nasked\n"},
        {"CANCEL\n", false, "asked\ncanceled\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        fs::remove_all(rec_);
        fs::create_directory(rec_);
        answer(c.answers);
        const auto setup = executor_.prepare("Enter your Mac password to continue.");

        const auto result = runThroughSudo(setup, "/bin/echo installed");
        EXPECT_EQ(result.exitCode == 0, c.succeeds) << result.standardError;
        // Only the command's own output appears; the password goes from askpass.sh to sudo and is
        // not printed.
        EXPECT_EQ(result.standardOutput, c.succeeds ? "installed\n" : "");
        EXPECT_EQ(readFile(setup.promptsPath), c.prompts);
        // Only a repeated dialog of the same sudo carries the retry sentence.
        EXPECT_EQ(dialogArguments(1).size(), 3u);
        if (dialogCount() > 1) {
            EXPECT_EQ(dialogArguments(2),
                      (std::vector<std::string>{"-", "Enter your Mac password to continue.",
                                                ProductConfig::current().displayName,
                                                PrivilegedExecutor::retrySentence}));
        }
        setup.cleanup();
    }
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

// What a password program killed while its dialog is open leaves behind.
void leaveMarkerOf(const PrivilegedSetup& setup, const fs::path& marker) {
    std::ofstream(marker) << fs::path(setup.promptsPath).parent_path().string() << "\n";
}

TEST_F(PrivilegedExecutorTest, CleanupRemovesOnlyTheMarkerItsOwnDialogLeft) {
    const auto a = executor_.prepare("A");
    const auto b = executor_.prepare("B");
    leaveMarkerOf(a, marker());

    // The marker names the folder of a, so the cleanup of b must leave it alone even though both
    // use the same marker path.
    b.cleanup();
    EXPECT_TRUE(fs::exists(marker()));

    a.cleanup();
    EXPECT_TRUE(temporaryFolderIsEmpty());
    // A second cleanup has to be harmless: it finds neither folder nor marker and must not throw.
    a.cleanup(); // everything already gone
    b.cleanup();
}

TEST_F(PrivilegedExecutorTest, CleanupCopesWithAWorkFolderAlreadyGone) {
    const auto setup = executor_.prepare("p");
    leaveMarkerOf(setup, marker());
    // The marker still names the folder after it is gone, so cleanup has to recognise its own
    // marker by the path alone and go on to remove it.
    fs::remove_all(fs::path(setup.promptsPath).parent_path());
    setup.cleanup();
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(PrivilegedExecutorTest, ThePasswordProgramLeavesAMarkerThatAnotherDialogTookOver) {
    answer("OTHER\n");
    const auto setup = executor_.prepare("p");
    EXPECT_EQ(runAskpass(setup).exitCode, 0);
    EXPECT_EQ(readFile(marker()), "/elsewhere/bkw-priv-other\n");
    setup.cleanup();
    EXPECT_TRUE(fs::exists(marker()));
}

// Lets a test make one chosen operation fail. Behaviour comes from ON_CALL; an operation without
// it does nothing and returns a default such as false or an empty string.
class FailingFileSystem : public FileSystemOperating {
public:
    MOCK_METHOD(bool, fileExists, (const std::string&), (const, override));
    // The extra parentheses keep the macro from splitting the type at its comma.
    MOCK_METHOD((std::pair<bool, bool>), fileExistsIsDirectory, (const std::string&),
                (const, override));
    MOCK_METHOD(bool, isExecutableFile, (const std::string&), (const, override));
    MOCK_METHOD(Location, homeDirectory, (), (const, override));
    MOCK_METHOD(std::string, resolvingSymlinksInPath, (const std::string&), (const, override));
    MOCK_METHOD(Location, urlForDirectory,
                (SearchPathDirectory, SearchPathDomain, const std::optional<Location>&, bool),
                (override));
    MOCK_METHOD(void, createDirectory, (const Location&, bool), (override));
    MOCK_METHOD(std::vector<std::string>, contentsOfDirectory, (const std::string&),
                (const, override));
    MOCK_METHOD(FileAttributes, attributesOfItem, (const std::string&), (const, override));
    MOCK_METHOD(void, setAttributes, (const FileAttributeChanges&, const std::string&), (override));
    MOCK_METHOD(void, removeItem, (const Location&), (override));
    MOCK_METHOD(void, moveItem, (const Location&, const Location&), (override));
    MOCK_METHOD(std::string, readString, (const Location&), (const, override));
    MOCK_METHOD(std::vector<std::uint8_t>, readData, (const Location&), (const, override));
    MOCK_METHOD(void, writeData, (const std::vector<std::uint8_t>&, const Location&, bool),
                (override));
    MOCK_METHOD(void, writeString, (const std::string&, const Location&, bool), (override));
};

TEST_F(PrivilegedExecutorTest, AFailedPrepareReportsTheErrorAndLeavesNothingBehind) {
    // NiceMock keeps calls without an expectation from printing warnings.
    auto files = std::make_shared<::testing::NiceMock<FailingFileSystem>>();
    // Only the file named "sudo" fails. Another file is really written, with a fixed text in place
    // of the given one, so anything a failed prepare left would show up in the temporary folder.
    ON_CALL(*files, writeString)
        .WillByDefault([](const std::string&, const FileSystemOperating::Location& location, bool) {
            if (location.filename() == "sudo")
                throw PlatformError(ENOSPC, "No space left on device.", location.string());
            LiveFileSystem().writeString("#!/bin/sh\n", location, true);
        });
    // Removal works on the real disk; otherwise prepare could not clear away what it had made.
    ON_CALL(*files, removeItem).WillByDefault([](const FileSystemOperating::Location& location) {
        LiveFileSystem().removeItem(location);
    });
    const PrivilegedExecutor executor{files};
    try {
        executor.prepare("p");
        FAIL() << "prepare succeeded";
    } catch (const PlatformError& error) {
        // The caller gets the error of the failed write itself, not one from the clearing away.
        EXPECT_EQ(error.code(), ENOSPC);
    }
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
