/*
 * Exercises LiveFileSystem on real files inside a temporary folder that is made before each test
 * and deleted after it. Tests usually lay down a starting state with plain writes (last argument
 * false), run the operation under test, then check content, mode bits or the folder listing.
 * Failures are expected as PlatformError, whose code is compared with an errno value where the
 * exact cause matters. The umask and the file size limit belong to the whole process, so tests
 * that change them put the earlier values back.
 */
#include "services/LiveFileSystem.h"

#include "services/AtomicFile.h"
#include "support/PlatformError.h"
#include "support/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;

// Sets the process's file-creation mask for the life of the object.
class ScopedUmask {
public:
    // umask() sets the new mask and returns the previous one, so this single call also captures
    // what the destructor restores.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

class LiveFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = makeTemporaryFolder("qrvn-fstest-"); }
    void TearDown() override { fs::remove_all(dir_); }
    static unsigned mode(const fs::path& p) {
        struct stat st {};
        stat(p.c_str(), &st);
        // Drops the file type bits but keeps setuid, setgid and sticky: 0100600 for a regular file
        // becomes 0600.
        return st.st_mode & 07777;
    }
    fs::path dir_;
    LiveFileSystem files_;
};

TEST_F(LiveFileSystemTest, AtomicWriteKeepsThePermissionBitsOfTheReplacedFile) {
    const auto target = dir_ / "secret.env";
    files_.writeString("old\n", target, false);
    // 0600 differs from the 0644 that a new file gets under the common umask 022, so a replacement
    // with default permissions would be noticed.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    files_.writeString("new\n", target, true);
    EXPECT_EQ(files_.readString(target), "new\n");
    EXPECT_EQ(mode(target), 0600u);
}

TEST_F(LiveFileSystemTest, AtomicWriteGoesThroughASymbolicLinkToItsTarget) {
    const auto real = dir_ / "dotfiles" / "zprofile";
    fs::create_directories(real.parent_path());
    files_.writeString("a\n", real, false);
    const auto link = dir_ / ".zprofile";
    // A relative link target is resolved from the folder that holds the link, not from the working
    // directory.
    fs::create_symlink("dotfiles/zprofile", link);
    files_.writeString("b\n", link, true);
    // Renaming a temporary onto the link's own path would turn the link into a regular file and
    // leave "a\n" in the real one; these two checks rule that out.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(files_.readString(real), "b\n");
}

TEST_F(LiveFileSystemTest, FailedAtomicWriteLeavesTheOldFileIntactAndNoLitter) {
    const auto target = dir_ / "file.txt";
    files_.writeString("precious\n", target, false);
    // Let the write fail part-way: files may not grow past 16 bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit drops, so it can be raised again without privileges. With SIGXFSZ
    // ignored, writing beyond 16 bytes fails with an error instead of killing the process.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(files_.writeString(std::string(1000, 'x'), target, true), PlatformError);
    // Restored before the checks, because the limit would also apply to any file the test runner
    // writes.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(files_.readString(target), "precious\n");
    EXPECT_EQ(files_.contentsOfDirectory(dir_.string()), std::vector<std::string>{"file.txt"});
}

TEST_F(LiveFileSystemTest, AWriteRemovesTheTemporariesAnInterruptedWriteOfTheSameFileLeft) {
    const auto target = dir_ / "settings.plist";
    const std::vector<std::string> leftovers{".settings.plist.qrvn-a1B2c3",
                                             ".settings.plist.qrvn-XXXXXX"};
    // Near misses that must survive: seven characters after the dash instead of six, another
    // file's name, and no leading dot.
    const std::vector<std::string> others{".settings.plist.qrvn-a1B2c3d",
                                          ".other.plist.qrvn-a1B2c3", "settings.plist.qrvn-a1B2c3"};
    for (const auto& name : leftovers)
        files_.writeString("half", dir_ / name, false);
    for (const auto& name : others)
        files_.writeString("other", dir_ / name, false);
    // "folder" has six characters, so this name fits the pattern of a leftover and only its being
    // a directory spares it.
    fs::create_directory(dir_ / ".settings.plist.qrvn-folder");

    files_.writeString("whole\n", target, true);

    for (const auto& name : leftovers)
        EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    for (const auto& name : others)
        EXPECT_TRUE(fs::exists(dir_ / name)) << name << " belongs to no write of this file";
    EXPECT_TRUE(fs::is_directory(dir_ / ".settings.plist.qrvn-folder")) << "only files are removed";
    EXPECT_EQ(files_.readString(target), "whole\n");
}

TEST_F(LiveFileSystemTest, CreateFileNeverFollowsOrReplacesAnEntryAtItsName) {
    // Never created, so the link dangles; an open that followed the link would create this file
    // and so give itself away.
    const auto outside = dir_ / "outside";
    fs::create_symlink(outside, dir_ / "dangling.bak");
    files_.writeString("theirs", dir_ / "existing.bak", false);
    const std::vector<std::uint8_t> secret{'s', 'e', 'c', 'r', 'e', 't'};
    for (const auto* name : {"dangling.bak", "existing.bak"}) {
        try {
            files_.createFile(secret, dir_ / name, 0600);
            ADD_FAILURE() << name << " was replaced";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.code(), EEXIST) << name;
        }
    }
    EXPECT_FALSE(fs::exists(outside)) << "the link was not followed";
    EXPECT_EQ(files_.readString(dir_ / "existing.bak"), "theirs");

    // With no mask the requested mode must appear unchanged; a umask of 077, for example, would
    // turn 0640 into 0600.
    const ScopedUmask open(0);
    files_.createFile(secret, dir_ / "new.bak", 0640);
    EXPECT_EQ(files_.readData(dir_ / "new.bak"), secret);
    EXPECT_EQ(mode(dir_ / "new.bak"), 0640u);
    // The three entries are dangling.bak, existing.bak and new.bak.
    EXPECT_EQ(files_.contentsOfDirectory(dir_.string()).size(), 3u) << "no temporary is left";
}

TEST_F(LiveFileSystemTest, NewFilesFollowTheUmask) {
    const auto target = dir_ / "new.txt";
    files_.writeString("x", target, true);
    EXPECT_EQ(mode(target), 0666u & ~currentUmask());
}

TEST_F(LiveFileSystemTest, ReadingTextThatIsNotUTF8Fails) {
    const auto target = dir_ / "latin1.txt";
    // 0xE9 opens a three-byte sequence in UTF-8, and the newline after it is no continuation byte,
    // so the text is invalid while the raw bytes stay readable.
    files_.writeData({'c', 0xE9, '\n'}, target, true);
    EXPECT_THROW(files_.readString(target), PlatformError);
    EXPECT_EQ(files_.readData(target).size(), 3u);
}

// A FIFO at a file's name would block an open for reading; a huge file would fill memory.
TEST_F(LiveFileSystemTest, ReadsOnlyRegularFilesOfBoundedSize) {
    const auto fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto sparseFile = [this](const char* name, std::uintmax_t size) {
        const auto path = dir_ / name;
        std::ofstream{path};
        // Growing an empty file leaves a hole, so on file systems with sparse files the huge size
        // takes up almost no disk space.
        fs::resize_file(path, size);
        return path;
    };
    const auto huge = sparseFile("huge", LiveFileSystem::kMaxFileReadBytes + 1);
    // Together with the file one byte larger, this pins the limit as inclusive.
    const auto fits = sparseFile("fits", LiveFileSystem::kMaxFileReadBytes);

    const struct {
        fs::path path;
        int code;
    } cases[] = {{fifo, EINVAL}, {dir_, EISDIR}, {huge, EFBIG}};
    for (const auto& c : cases) {
        try {
            files_.readData(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.code(), c.code) << c.path;
        }
    }
    EXPECT_EQ(files_.readData(fits).size(), LiveFileSystem::kMaxFileReadBytes);
}

TEST_F(LiveFileSystemTest, FolderOperationsAndTheirErrors) {
    const auto nested = dir_ / "a" / "b";
    files_.createDirectory(nested, true);
    EXPECT_EQ(files_.fileExistsIsDirectory(nested.string()), std::make_pair(true, true));
    EXPECT_THROW(files_.createDirectory(dir_ / "x" / "y", false), PlatformError);
    files_.writeString("1", nested / "f", false);
    EXPECT_EQ(files_.contentsOfDirectory(nested.string()), std::vector<std::string>{"f"});
    EXPECT_THROW(files_.contentsOfDirectory((nested / "f").string()), PlatformError);

    files_.writeString("2", dir_ / "g", false);
    // POSIX rename() would silently replace the destination, so the refusal has to be checked; the
    // next move also shows that the source survived it.
    EXPECT_THROW(files_.moveItem(dir_ / "g", nested / "f"), PlatformError) << "no overwrite";
    files_.moveItem(dir_ / "g", nested / "h");
    EXPECT_FALSE(files_.fileExists((dir_ / "g").string()));

    files_.removeItem(dir_ / "a");
    EXPECT_FALSE(files_.fileExists((dir_ / "a").string()));
    EXPECT_THROW(files_.removeItem(dir_ / "a"), PlatformError);
}

TEST_F(LiveFileSystemTest, AttributesAndExecutableBits) {
    const auto tool = dir_ / "tool";
    files_.writeString("#!/bin/sh\n", tool, false);
    files_.setAttributes({0755}, tool.string());
    const auto attrs = files_.attributesOfItem(tool.string());
    EXPECT_EQ(attrs.type, FileType::regular);
    EXPECT_EQ(attrs.size, 10u);
    EXPECT_EQ(attrs.posixPermissions, 0755u);
    EXPECT_TRUE(files_.isExecutableFile(tool.string()));
    EXPECT_FALSE(files_.isExecutableFile((dir_ / "missing").string()));
    EXPECT_THROW(files_.attributesOfItem((dir_ / "missing").string()), PlatformError);
}

TEST_F(LiveFileSystemTest, HomeAndApplicationSupportFollowHOME) {
    const char* old = getenv("HOME");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("HOME", dir_.c_str(), 1);
    EXPECT_EQ(files_.homeDirectory(), dir_);
    const auto support = files_.urlForDirectory(SearchPathDirectory::applicationSupport,
                                                SearchPathDomain::user, std::nullopt, true);
    EXPECT_EQ(support, dir_ / "Library" / "Application Support");
    // The temporary home starts empty, so the folder can exist only if the call above created it.
    EXPECT_TRUE(fs::is_directory(support));
    setenv("HOME", saved.c_str(), 1);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
