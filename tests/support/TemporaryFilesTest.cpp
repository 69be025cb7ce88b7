#include "support/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sys/stat.h>

namespace qrvn {
namespace {

namespace fs = std::filesystem;

class TemporaryFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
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
        lstat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    fs::path base_;
    std::optional<std::string> oldTmp_;
};

TEST_F(TemporaryFilesTest, AWorldWritableTmpdirGetsAPrivateFolderInside) {
    fs::permissions(base_, fs::perms::all | fs::perms::sticky_bit);
    setenv("TMPDIR", base_.c_str(), 1);
    const auto dir = privateTemporaryDirectory();
    EXPECT_EQ(dir.parent_path(), base_);
    EXPECT_EQ(mode(dir), 0700u);

    const auto file = makeTemporaryFile("qrvn-download-", ".tmp");
    EXPECT_EQ(file.parent_path(), dir);
    EXPECT_EQ(mode(file), 0600u);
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

TEST_F(TemporaryFilesTest, AFolderPlantedByAnotherUserOrAsALinkIsRefused) {
    fs::permissions(base_, fs::perms::all | fs::perms::sticky_bit);
    setenv("TMPDIR", base_.c_str(), 1);
    const auto expected = base_ / ("qrvn-" + std::to_string(geteuid()));
    fs::create_directory_symlink("/", expected);
    EXPECT_ANY_THROW(privateTemporaryDirectory());
    fs::remove(expected);
    fs::create_directory(expected);
    fs::permissions(expected, fs::perms::all);
    EXPECT_ANY_THROW(privateTemporaryDirectory());
}

} // namespace
} // namespace qrvn
