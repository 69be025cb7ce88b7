/*
 * Tests how lines are added to shell startup files: finding out whether a setting is already
 * active, building a preview of the change, and applying it after a backup. A preview carries the
 * old and new text and the backup's path; apply saves the old text once and then writes the new
 * one, and it stops without a change when no backup can be made. The tests in memory cover texts
 * and messages, while those on disk cover permissions, symbolic links, occupied backup names and a
 * writer killed halfway. Several tests set the process's time zone or the installed product
 * configuration, which other code in the same process also sees.
 */
#include "services/FileAppendWriter.h"
#include "model/ProductConfig.h"
#include "services/AtomicFile.h"
#include "services/LiveFileSystem.h"
#include "support/TemporaryFiles.h"

#include "fakes/EditionInForce.h"
#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;

// A line is skipped only when # is its first character after blanks. That is why "export A=1 #
// brew shellenv" still counts, although the match lies in a trailing comment. CRLF and U+2028 both
// end a line, so a setting after a commented line is found, and letter case matters.
TEST(ActiveLinesContainAny, IgnoresCommentLinesAndSplitsAtEveryLineBreak) {
    const std::vector<std::string> needles{"brew shellenv", "typeset -U path"};
    struct Case {
        std::string text;
        bool expected;
    } cases[] = {
        {"eval \"$(/opt/homebrew/bin/brew shellenv)\"\n", true},
        {"   # eval \"$(/opt/homebrew/bin/brew shellenv)\"\n", false},
        {"\t#typeset -U path PATH", false},
        {"export A=1 # brew shellenv\n", true},
        {"# note\r\ntypeset -U path PATH\r\n", true},
        {"# first\u2028typeset -U path PATH", true},
        {"BREW SHELLENV", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(activeLinesContainAny(c.text, needles), c.expected) << c.text;
}

TEST(DayStamp, UsesTheLocalDate) {
    // The C library takes up a changed TZ through tzset, so the two calls belong together. The
    // zone stays at UTC when the test is over.
    setenv("TZ", "Pacific/Auckland", 1);
    tzset();
    // 2026-03-01 11:30 UTC is 2026-03-02 00:30 in Auckland.
    const auto date = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} +
                      std::chrono::hours(11) + std::chrono::minutes(30);
    EXPECT_EQ(dayStamp(date), "2026-03-02");
    setenv("TZ", "UTC", 1);
    tzset();
    // The same instant gives another day here, so the stamp follows the local zone and not a fixed
    // one.
    EXPECT_EQ(dayStamp(date), "2026-03-01");
}

// Keeps the files in memory, with the backup path taken from the writer itself, so these tests
// leave the user's home alone.
class FileAppendWriterTest : public ::testing::Test {
protected:
    // Builds a preview by hand, so apply can be tested without appendLine. What gets written is
    // the after text; the fixed list of added lines does not reach the file. The two flags at the
    // end are alreadySet and wasCreated.
    FileAppendWriter::DiffPreview preview(const std::string& before, const std::string& after,
                                          bool created = false) {
        return {writer_.target, writer_.backupPath(), before, after, {"# marker", "line"}, false,
                created};
    }
    // This must stay above the writer: members are initialized in the order of declaration, and
    // the writer takes this pointer.
    std::shared_ptr<test::InMemoryFileSystem> files_ = std::make_shared<test::InMemoryFileSystem>();
    FileAppendWriter writer_{"/Users/tester/.zprofile", files_};
};

// The second apply passes text that already has a change in it. If it refreshed the backup, the
// user's original would be lost.
TEST_F(FileAppendWriterTest, TheFirstBackupIsKeptAcrossLaterChanges) {
    files_->addFile("/Users/tester/.zprofile", "original\n");
    writer_.apply(preview("original\n", "original\n\nfirst\n"));
    writer_.apply(preview("original\n\nfirst\n", "original\n\nfirst\nsecond\n"));
    EXPECT_EQ(files_->contents("/Users/tester/.zprofile.bak"), "original\n");
    EXPECT_EQ(files_->contents("/Users/tester/.zprofile"), "original\n\nfirst\nsecond\n");
}

// There is no old text to save, yet a backup is still written, with nothing in it.
TEST_F(FileAppendWriterTest, ANewFileGetsAnEmptyBackup) {
    writer_.apply(preview("", "line\n", true));
    EXPECT_EQ(files_->contents("/Users/tester/.zprofile.bak"), "");
    EXPECT_EQ(files_->contents("/Users/tester/.zprofile"), "line\n");
}

TEST_F(FileAppendWriterTest, AlreadySetWritesNothingNotEvenABackup) {
    files_->addFile("/Users/tester/.zprofile", "x\n");
    auto p = preview("x\n", "x\n");
    // The flag alone decides this. The target and its old text are ordinary, so without the flag
    // apply would leave a backup.
    p.alreadySet = true;
    writer_.apply(p);
    EXPECT_FALSE(files_->fileExists("/Users/tester/.zprofile.bak"));
}

TEST_F(FileAppendWriterTest, ContainsActiveLineIsFalseForMissingAndUnreadableFiles) {
    EXPECT_FALSE(writer_.containsActiveLine({"x"}));
    // The byte 0xFF cannot occur in UTF-8. The file does hold an x, so the answer is false because
    // the text cannot be decoded, not because the needle is missing.
    files_->addFile("/Users/tester/.zprofile", "x\xff\n");
    EXPECT_FALSE(writer_.containsActiveLine({"x"}));
    // The first line is a comment and the second is active. "x =" is found in the second, while "#
    // x" exists only in the comment and so does not count.
    files_->addFile("/Users/tester/.zprofile", "  # x\nx = 1\n");
    EXPECT_TRUE(writer_.containsActiveLine({"x ="}));
    EXPECT_FALSE(writer_.containsActiveLine({"# x"}));
}

TEST_F(FileAppendWriterTest, ErrorsLeaveTheFileAsItWas) {
    // The backup cannot be written: its folder is gone.
    FileAppendWriter elsewhere{"/Users/tester/missing/.zshrc", files_};
    try {
        elsewhere.apply({elsewhere.target, elsewhere.backupPath(), "", "x\n", {"x"}, false, true});
        // Reaching this line means that apply returned although it could save no backup.
        FAIL();
    } catch (const FileAppendWriter::WriteError& e) {
        EXPECT_EQ(e.kind(), FileAppendWriter::WriteError::Case::backupFailed);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the system's own wording open.
        EXPECT_EQ(e.description().rfind("Couldn't save a backup copy: ", 0), 0u);
    }
    EXPECT_FALSE(files_->fileExists("/Users/tester/missing/.zshrc"));

    // The errors are built directly, to fix their wording. The unreadable case leaves out its
    // cause, "bad bytes", whereas the write failure passes "disk full" on to the user.
    const auto unreadable = FileAppendWriter::WriteError::existingFileUnreadable(
        "/Users/tester/.zprofile", std::runtime_error("bad bytes"));
    EXPECT_EQ(unreadable.description(),
              "/Users/tester/.zprofile couldn't be read, so it was left as "
              "it is. Nothing was changed or backed up.");
    EXPECT_EQ(
        FileAppendWriter::WriteError::writeFailed(std::runtime_error("disk full")).description(),
        "Couldn't save the file: disk full");
}

// Adds the full path through appendLine, which reads the file, builds the preview and applies it
// in one call.
class AppendLineTest : public FileAppendWriterTest {
protected:
    // Turns the date off, because a dated marker would change from day to day and could not be
    // compared with a constant.
    static ProductConfig undatedMarker() {
        ProductConfig config = ProductConfig::apps();
        config.shellConfigMarker = "Added by Quorvane";
        config.datedShellMarker = false;
        return config;
    }
    // Kept as a member, so the configuration stays in force for as long as the test object lives.
    const test::EditionInForce edition_{undatedMarker()};
    // The arguments are the line to add, the label for the marker, the text that shows the setting
    // is present, and whether commented lines are to be ignored in that search.
    FileAppendWriter::DiffPreview append() {
        return writer_.appendLine("eval \"$(/opt/homebrew/bin/brew shellenv)\"",
                                  "Homebrew shellenv", "brew shellenv", true);
    }
    // Has to agree with the configured marker text and the label that append passes; the dash
    // between them is an em dash.
    static constexpr const char* marker = "# Added by Quorvane \u2014 Homebrew shellenv";
};

TEST_F(AppendLineTest, AMissingFileIsCreatedWithAnEmptyBackup) {
    const auto preview = append();
    EXPECT_TRUE(preview.wasCreated);
    EXPECT_EQ(files_->contents("/Users/tester/.zprofile"),
              std::string(marker) + "\neval \"$(/opt/homebrew/bin/brew shellenv)\"\n");
    EXPECT_EQ(files_->contents("/Users/tester/.zprofile.bak"), "");
    EXPECT_EQ(preview.linesAdded.front(), marker);
}

// The separator depends on how the old text ends. "export A=1" needs one break to finish its line
// and another for the empty line; with a final newline one break is enough; after an empty line
// nothing is added.
TEST_F(AppendLineTest, TheAddedBlockIsSetOffByAnEmptyLine) {
    struct Case {
        std::string old, separator;
    } cases[] = {{"export A=1", "\n\n"}, {"export A=1\n", "\n"}, {"export A=1\n\n", ""}};
    for (const auto& c : cases) {
        files_ = std::make_shared<test::InMemoryFileSystem>();
        // The writer holds its own pointer to the file system. Replacing just the fixture's would
        // leave it appending to the files of the previous case.
        writer_.fs = files_;
        files_->addFile("/Users/tester/.zprofile", c.old);
        append();
        EXPECT_EQ(files_->contents("/Users/tester/.zprofile"),
                  c.old + c.separator + marker + "\neval \"$(/opt/homebrew/bin/brew shellenv)\"\n");
    }
}

TEST_F(AppendLineTest, ASecondAppendFindsTheSettingAndWritesNothing) {
    append();
    // The backup of the first append is deleted so that a second write would betray itself by
    // making a new one.
    files_->removeItem("/Users/tester/.zprofile.bak");
    const auto second = append();
    EXPECT_TRUE(second.alreadySet);
    EXPECT_TRUE(second.linesAdded.empty());
    EXPECT_FALSE(files_->fileExists("/Users/tester/.zprofile.bak")) << "nothing written";
}

// With false a commented setting counts as present, with true it does not. The first call finds
// the setting and writes nothing, so the second starts from the same file.
TEST_F(AppendLineTest, CommentedSettingsCountOnlyForThePlainTest) {
    files_->addFile("/Users/tester/.zprofile", "  # brew shellenv\n");
    EXPECT_TRUE(writer_.appendLine("x", "label", "brew shellenv", false).alreadySet);
    EXPECT_FALSE(writer_.appendLine("x", "label", "brew shellenv", true).alreadySet);
}

TEST_F(AppendLineTest, UnreadableFilesAreLeftAlone) {
    // 0xE9 is é in Latin-1, but in UTF-8 it starts a longer sequence that the newline breaks off.
    // Rewriting such a text could damage it, so the append must fail before the backup.
    files_->addFile("/Users/tester/.zprofile", "caf\xe9\n");
    try {
        append();
        FAIL();
    } catch (const FileAppendWriter::WriteError& e) {
        EXPECT_EQ(e.description(),
                  "/Users/tester/.zprofile couldn't be read, so it was left as it is. "
                  "Nothing was changed or backed up.");
    }
    EXPECT_FALSE(files_->fileExists("/Users/tester/.zprofile.bak"));
}

TEST(ShellMarkerComment, CarriesTheDateWhenTheEditionDatesItsMarks) {
    // The zone is fixed because the marker's date is a local one.
    setenv("TZ", "UTC", 1);
    tzset();
    ProductConfig config = ProductConfig::apps();
    config.shellConfigMarker = "Quorvane";
    config.datedShellMarker = true;
    const test::EditionInForce edition(config);
    const auto date =
        std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + std::chrono::hours(9);
    EXPECT_EQ(ProductConfig::shellMarkerComment("uv PATH", date),
              "# 2026-12-16 Quorvane \u2014 uv PATH");
    config.datedShellMarker = false;
    // The changed copy takes effect through install; editing the local variable would not alter
    // the marker.
    ProductConfig::install(config);
    EXPECT_EQ(ProductConfig::shellMarkerComment("uv PATH", date), "# Quorvane \u2014 uv PATH");
}

// The startup file is a link into a folder of dotfiles, a common arrangement. The change has to
// reach the file behind the link and leave both the link and the 0600 mode in place.
TEST(FileAppendWriterOnDisk, KeepsPrivateFilesPrivateAndEditsThroughLinks) {
    const auto home = makeTemporaryFolder("qrvn-home-");
    const auto real = home / "dotfiles" / "zshrc";
    fs::create_directories(real.parent_path());
    auto files = std::make_shared<LiveFileSystem>();
    files->writeString("secret\n", real, false);
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    fs::create_symlink(real, home / ".zshrc");

    FileAppendWriter writer{home / ".zshrc", files};
    writer.apply(
        {writer.target, writer.backupPath(), "secret\n", "secret\nmore\n", {"more"}, false, false});

    // Renaming a new file over this name would have replaced the link with a regular file and cut
    // it off from the dotfiles folder.
    EXPECT_TRUE(fs::is_symlink(home / ".zshrc"));
    EXPECT_EQ(files->readString(real), "secret\nmore\n");
    // The backup stands beside the link, under the link's name, and not beside the file it points
    // to.
    EXPECT_EQ(files->readString(home / ".zshrc.bak"), "secret\n");
    struct stat st {};
    stat((home / ".zshrc.bak").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the backup is no more readable than the file";
    stat(real.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    fs::remove_all(home);
}

TEST(FileAppendWriterOnDisk, AnItemAtTheBackupsNameIsNeverTakenForTheBackup) {
    // Whatever stands at "<name>.bak" and is no regular file stays as it is, unfollowed; the
    // real copy goes to the next free name, and later changes keep that copy.
    const auto home = makeTemporaryFolder("qrvn-home-");
    const auto planted = home / "planted-target";
    auto files = std::make_shared<LiveFileSystem>();
    FileAppendWriter writer{home / ".zshrc", files};
    // Each case puts a different kind of item at the first backup name.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
    } cases[] = {
        {"dangling link", [&](const fs::path& at) { fs::create_symlink(planted, at); }},
        {"link to a file",
         [&](const fs::path& at) {
             files->writeString("planted\n", planted, false);
             fs::create_symlink(planted, at);
         }},
        {"folder", [&](const fs::path& at) { fs::create_directory(at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the items of the previous case. The remove call deletes a link itself and not its
        // target, and the folder is empty, so one call serves for each kind.
        for (const char* name : {".zshrc.bak", ".zshrc.bak.1", "planted-target"})
            fs::remove(home / name);
        // The item must be there before the path is asked for, because backupPath looks at what
        // occupies each name.
        c.plant(home / ".zshrc.bak");
        files->writeString("secret\n", writer.target, false);
        fs::permissions(writer.target, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace);

        EXPECT_EQ(writer.backupPath(), home / ".zshrc.bak.1");
        writer.apply({writer.target,
                      writer.backupPath(),
                      "secret\n",
                      "secret\nmore\n",
                      {"more"},
                      false,
                      false});
        // By now .zshrc.bak.1 is a regular file and counts as the existing backup. It must be
        // neither overwritten with "secret\nmore\n" nor passed over.
        writer.apply({writer.target,
                      writer.backupPath(),
                      "secret\nmore\n",
                      "secret\nmore\nagain\n",
                      {"again"},
                      false,
                      false});

        EXPECT_EQ(files->readString(writer.target), "secret\nmore\nagain\n");
        EXPECT_EQ(files->readString(home / ".zshrc.bak.1"), "secret\n")
            << "a real copy of the first contents";
        // The status is taken without following links, so a link to a regular file still counts as
        // a link here.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(home / ".zshrc.bak")));
        // In the dangling case this file should not exist. A backup written through the link would
        // have created it with "secret", and the comparison below would then fail.
        if (fs::exists(planted)) {
            EXPECT_EQ(files->readString(planted), "planted\n") << "the link was not followed";
        }
    }
    fs::remove_all(home);
}

TEST(FileAppendWriterOnDisk, EveryBackupNameTakenLeavesTheFileUnchanged) {
    const auto home = makeTemporaryFolder("qrvn-home-");
    auto files = std::make_shared<LiveFileSystem>();
    FileAppendWriter writer{home / ".zprofile", files};
    files->writeString("original\n", writer.target, false);
    fs::create_symlink(home / "nowhere", home / ".zprofile.bak");
    // The plain .bak name is one of the count, so the numbered ones run from 1 to the count minus
    // 1. Together with the link above they leave no name free.
    for (int i = 1; i < FileAppendWriter::backupNameCount; ++i)
        fs::create_directory(home / (".zprofile.bak." + std::to_string(i)));

    try {
        writer.apply(
            {writer.target, writer.backupPath(), "original\n", "changed\n", {}, false, false});
        FAIL() << "the change was made without a backup";
    } catch (const FileAppendWriter::WriteError& error) {
        EXPECT_EQ(error.kind(), FileAppendWriter::WriteError::Case::backupFailed);
        EXPECT_EQ(error.description(), "Couldn't save a backup copy: every name for it beside " +
                                           writer.target.string() +
                                           " is taken by a link, a folder or another item, so "
                                           "the file was left as it is.");
    }
    // The backup comes before the write, so its failure must leave the old text in place.
    EXPECT_EQ(files->readString(writer.target), "original\n");
    fs::remove_all(home);
}

// Every file in the folder that holds the secret is closed to others; every backup is whole.
void expectNoReadableCopy(const fs::path& folder, const std::string& secret,
                          const std::string& round) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st {};
        // Uses lstat, so links and folders are passed over and a file is judged by its own mode.
        // An entry that has vanished in the meantime is skipped.
        if (lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::string bytes = readFileBytes(entry.path());
        // Searches for the word and not for the full text, so that a copy broken off after a few
        // lines is caught too.
        if (bytes.find("secret") != std::string::npos) {
            EXPECT_EQ(st.st_mode & 077, 0u) << entry.path().filename() << " in round " << round;
        }
        // The backup may be missing after an early kill, but a partial one must not stand under
        // its final name, where it would pass for the original.
        if (entry.path().filename() == ".zprofile.bak") {
            EXPECT_EQ(bytes, secret) << "a backup appears whole, round " << round;
        }
    }
}

TEST(FileAppendWriterOnDisk, AKillDuringTheBackupNeverLeavesAReadableCopyOfAPrivateFile) {
    // With the usual mask a new file is readable by others; a copy of a private file must never
    // be, whenever the writer is killed.
    const mode_t oldMask = ::umask(022);
    const auto home = makeTemporaryFolder("qrvn-home-");
    const auto target = home / ".zprofile";
    std::string secret;
    // Grows the file to at least 1 MiB (1,048,576 bytes), so that copying it takes long enough for
    // a kill to land in the middle.
    while (secret.size() < (1u << 20))
        secret += "export TOKEN=secret-value-" + std::to_string(secret.size()) + "\n";
    auto files = std::make_shared<LiveFileSystem>();
    const FileAppendWriter writer{target, files};
    const FileAppendWriter::DiffPreview preview{
        target, writer.backupPath(), secret, secret + "more\n", {"more"}, false, false};
    writeFileAtomically(target, secret, 0600);
    // Puts the files back to the state before the change: no backup and the old text. Without it a
    // later round would find a finished backup, and the copying would not be tested again.
    auto reset = [&] {
        fs::remove(writer.backupPath());
        writeFileInPlace(target, secret); // keeps the file's 0600
    };

    // How long one backup and write take, to spread the kills over them.
    reset();
    const auto start = std::chrono::steady_clock::now();
    writer.apply(preview);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    constexpr int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        reset();
        // The writer runs in a child process, because a kill must end it at once, with no
        // destructor or handler to tidy up.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                writer.apply(preview);
            } catch (...) {
            }
            // Leaves without running exit handlers or destructors, so the child does not go on
            // with the test program's own shutdown. For the same reason exceptions are swallowed
            // above.
            _exit(0);
        }
        // The delay grows evenly from 0 to nearly one and a half times the measured duration. With
        // 8000 microseconds measured, each round adds 300, and round 39 waits 11,700. The last
        // rounds thus hit a writer that has probably finished.
        std::this_thread::sleep_for(took * round * 3 / (2 * rounds));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Examined only after waitpid has returned, when the child can no longer change the
        // folder.
        expectNoReadableCopy(home, secret, std::to_string(round));

        // The next write of the same files clears what the killed one left.
        writer.apply(preview);
        // The killed writer may have left a whole backup or none. In both cases the next write
        // must end with a complete and private one.
        expectNoReadableCopy(home, secret, std::to_string(round) + " after the next write");
        for (const auto& entry : fs::directory_iterator(home))
            EXPECT_EQ(entry.path().filename().string().find(".qrvn-"), std::string::npos)
                << entry.path().filename() << " left after round " << round;
    }
    ::umask(oldMask);
    fs::remove_all(home);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
