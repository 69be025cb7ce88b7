/*
 * Checks where temporary files and folders are created for different states of the folder in
 * TMPDIR, and with which permissions. The fixture gives each test a fresh base folder, which the
 * tests open up or close before pointing TMPDIR at it or at a folder inside. A private folder is
 * used directly, while one open to others gets a 0700 folder inside it.
 */
#include "support/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sys/stat.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;

class TemporaryFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TMPDIR belongs to the whole process, so its old value is kept, with nullopt meaning that
        // it was unset, and TearDown puts it back.
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
        base_ = fs::temp_directory_path() / ("qrvn-tmptest-" + makeUUIDString());
        fs::create_directory(base_);
    }
    void TearDown() override {
        if (oldTmp_)
            setenv("TMPDIR", oldTmp_->c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(base_);
    }
    static unsigned mode(const fs::path& p) {
        struct stat st {};
        // lstat describes a link itself, not its target. If it fails, st stays zeroed and the mode
        // reads 0, which fails the comparisons with 0700 and 0600.
        lstat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    fs::path base_;
    std::optional<std::string> oldTmp_;
};

TEST_F(TemporaryFilesTest, AWorldWritableTmpdirGetsAPrivateFolderInside) {
    // Mode 1777, as on a shared /tmp: everyone may create entries here, so files must not go
    // directly into this folder.
    fs::permissions(base_, fs::perms::all | fs::perms::sticky_bit);
    setenv("TMPDIR", base_.c_str(), 1);
    const auto dir = privateTemporaryDirectory();
    EXPECT_EQ(dir.parent_path(), base_);
    EXPECT_EQ(mode(dir), 0700u);

    const auto file = makeTemporaryFile("qrvn-download-", ".tmp");
    EXPECT_EQ(file.parent_path(), dir);
    EXPECT_EQ(mode(file), 0600u);
    // The middle of the name is a version 4 UUID in capitals: its third group starts with 4 and
    // its fourth with 8, 9, A or B.
    EXPECT_TRUE(std::regex_match(file.filename().string(),
                                 std::regex("qrvn-download-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-["
                                            "89AB][0-9A-F]{3}-[0-9A-F]{12}\\.tmp")));
    const auto folder = makeTemporaryFolder("bkw-priv-");
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_NE(makeTemporaryFolder("bkw-priv-"), folder);
}

TEST_F(TemporaryFilesTest, APrivateTmpdirIsUsedAsItIs) {
    fs::permissions(base_, fs::perms::owner_all, fs::perm_options::replace);
    setenv("TMPDIR", base_.c_str(), 1);
    EXPECT_EQ(privateTemporaryDirectory(), base_);
}

TEST_F(TemporaryFilesTest, AFolderPlantedAtThePerUserNameIsNeverUsed) {
    fs::permissions(base_, fs::perms::all | fs::perms::sticky_bit);
    setenv("TMPDIR", base_.c_str(), 1);
    // The per-user name is predictable, for example qrvn-501 for user 501, so another user could
    // create it first in a shared folder.
    const auto planted = base_ / ("qrvn-" + std::to_string(geteuid()));
    const auto decoy = base_ / "decoy";
    fs::create_directory(decoy);
    struct Case {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"a link", [&] { fs::create_directory_symlink(decoy, planted); }},
        {"a folder open to others",
         [&] {
             fs::create_directory(planted);
             // Set separately because the umask limits the mode that create_directory gives.
             fs::permissions(planted, fs::perms::all);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case. Removing a link leaves its target, so decoy survives; in the
        // first case there is nothing to remove, which is no error.
        fs::remove(planted);
        c.plant();
        const auto dir = privateTemporaryDirectory();
        EXPECT_NE(dir, planted);
        EXPECT_EQ(dir.parent_path(), base_);
        EXPECT_TRUE(std::regex_match(dir.filename().string(),
                                     std::regex("qrvn-" + std::to_string(geteuid()) + "-.{6}")));
        EXPECT_FALSE(fs::is_symlink(dir));
        EXPECT_EQ(mode(dir), 0700u);
        EXPECT_EQ(makeTemporaryFile("qrvn-x-", ".tmp").parent_path(), dir);
        EXPECT_EQ(makeTemporaryFolder("bkw-priv-").parent_path(), dir);
        // Nothing was written through the planted link.
        EXPECT_TRUE(fs::is_empty(decoy));
        EXPECT_EQ(privateTemporaryDirectory(), dir) << "one replacement for the run";
    }
}

// A colon separates the entries of PATH, so a folder with one in its name would be read there as
// several entries.
TEST_F(TemporaryFilesTest, AFolderThatCanLeadAPathHoldsNoColon) {
    const auto colon = base_ / "tmp:with:colons";
    fs::create_directory(colon);
    fs::permissions(colon, fs::perms::owner_all, fs::perm_options::replace);
    setenv("TMPDIR", colon.c_str(), 1);
    EXPECT_EQ(makeTemporaryFolder("bkw-priv-").parent_path(), colon);
    const auto folder = makeTemporaryFolderForPath("bkw-priv-");
    EXPECT_EQ(folder.string().find(':'), std::string::npos) << folder;
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(folder.parent_path()), 0700u);
    // This folder cannot lie inside the one with colons, so it is removed here and not left to
    // TearDown.
    fs::remove(folder);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
