/*
 * Checks how the dates of Homebrew's cached index files become a verdict of fresh, stale, no index
 * yet or unrecognised layout. A wrapper around the in-memory file system adds modification dates
 * and unreadable files, and the fixture asks for the verdict at a fixed moment, so ages come out
 * exact to the second. Tests place files below the api folder first and then call verdict. The
 * wording of an age is tested on its own at the end.
 */
#include "probing/HomebrewIndexFreshness.h"

#include "fakes/InMemoryFileSystem.h"
#include "support/PlatformError.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Verdict = HomebrewIndexFreshness::Verdict;
using std::chrono::hours;
using std::chrono::seconds;
using std::chrono::system_clock;

// The in-memory file system with modification dates, and files whose attributes cannot be read.
class DatedFileSystem final : public FileSystemOperating {
public:
    // This home must match the start of the api path below, or the index files would lie outside
    // the folder that is searched.
    test::InMemoryFileSystem files{"/Users/tester"};
    // Dates by path, laid over the attributes from files. A file added without an entry here plays
    // the part of one that has no date.
    std::map<std::string, system_clock::time_point> dates;
    std::set<std::string> unreadable;

    void addDatedFile(const std::string& path, system_clock::time_point date) {
        files.addFile(path);
        dates[path] = date;
    }

    // This and the other overrides, except attributesOfItem, pass the call on to files unchanged.
    bool fileExists(const std::string& p) const override { return files.fileExists(p); }
    std::pair<bool, bool> fileExistsIsDirectory(const std::string& p) const override {
        return files.fileExistsIsDirectory(p);
    }
    bool isExecutableFile(const std::string& p) const override { return files.isExecutableFile(p); }
    Location homeDirectory() const override { return files.homeDirectory(); }
    std::string resolvingSymlinksInPath(const std::string& p) const override {
        return files.resolvingSymlinksInPath(p);
    }
    Location urlForDirectory(SearchPathDirectory d, SearchPathDomain m,
                             const std::optional<Location>& a, bool c) override {
        return files.urlForDirectory(d, m, a, c);
    }
    void createDirectory(const Location& l, bool w) override { files.createDirectory(l, w); }
    std::vector<std::string> contentsOfDirectory(const std::string& p) const override {
        return files.contentsOfDirectory(p);
    }
    // The unreadable check comes first, so a path that also has a date still throws. That lets a
    // test hide a file that would otherwise decide the verdict.
    FileAttributes attributesOfItem(const std::string& path) const override {
        if (unreadable.count(path))
            throw PlatformError::fromErrno(EACCES, path);
        auto attributes = files.attributesOfItem(path);
        if (auto it = dates.find(path); it != dates.end())
            attributes.modificationDate = it->second;
        return attributes;
    }
    void setAttributes(const FileAttributeChanges& a, const std::string& p) override {
        files.setAttributes(a, p);
    }
    void removeItem(const Location& l) override { files.removeItem(l); }
    void moveItem(const Location& f, const Location& t) override { files.moveItem(f, t); }
    std::string readString(const Location& l) const override { return files.readString(l); }
    std::vector<std::uint8_t> readData(const Location& l) const override {
        return files.readData(l);
    }
    void writeData(const std::vector<std::uint8_t>& d, const Location& l, bool a) override {
        files.writeData(d, l, a);
    }
    void writeString(const std::string& t, const Location& l, bool a) override {
        files.writeString(t, l, a);
    }
};

const std::string api = "/Users/tester/Library/Caches/Homebrew/api";
// Passed to verdict in place of the real clock, so the limits can be tested to the second.
const system_clock::time_point now = system_clock::time_point(seconds(1'750'000'000));

class HomebrewIndexFreshnessTest : public ::testing::Test {
protected:
    std::shared_ptr<DatedFileSystem> fs = std::make_shared<DatedFileSystem>();
    // A new object is made for each call, so one test can change fs and ask again.
    Verdict verdict() const { return HomebrewIndexFreshness{fs}.verdict(now); }
};

// The ages are 2 and 30 hours. The smaller one gives 2 * 3600 = 7200 seconds and a fresh verdict,
// although the other file alone would be stale.
TEST_F(HomebrewIndexFreshnessTest, TheYoungestIndexFileDecides) {
    fs->addDatedFile(api + "/formula.jws.json", now - hours(2));
    fs->addDatedFile(api + "/cask.jws.json", now - hours(30));
    EXPECT_EQ(verdict(), Verdict::fresh(7200));
}

// The limit is 24 * 3600 = 86,400 seconds and itself counts as stale; one second less is still
// fresh.
TEST_F(HomebrewIndexFreshnessTest, ADayOldIndexIsStale) {
    fs->addDatedFile(api + "/formula.jws.json", now - seconds(86'400));
    EXPECT_EQ(verdict(), Verdict::stale(86'400));
    fs->dates[api + "/formula.jws.json"] = now - seconds(86'399);
    EXPECT_EQ(verdict(), Verdict::fresh(86'399));
}

// notes.json is dated now and would give an age of 0 if it counted. The expected 3600 shows that
// it is passed over, as its name does not end in .jws.json.
TEST_F(HomebrewIndexFreshnessTest, FindsIndexFilesInTheInternalFolder) {
    fs->addDatedFile(api + "/internal/formula.arm64_sequoia.jws.json", now - hours(1));
    fs->addDatedFile(api + "/internal/notes.json", now);
    EXPECT_EQ(verdict(), Verdict::fresh(3600));
}

// The age is not raised to zero, so code that uses a fresh verdict has to cope with a negative
// number.
TEST_F(HomebrewIndexFreshnessTest, AFutureDateIsFresh) {
    fs->addDatedFile(api + "/cask.jws.json", now + hours(1));
    EXPECT_EQ(verdict(), Verdict::fresh(-3600));
}

// The formula file would be the youngest at one hour, but reading its attributes throws. That must
// skip this file and not end the search, which leaves the 50-hour-old one: 180,000 seconds, stale.
TEST_F(HomebrewIndexFreshnessTest, FilesWithoutAReadableDateAreSkipped) {
    fs->addDatedFile(api + "/formula.jws.json", now - hours(1));
    fs->unreadable.insert(api + "/formula.jws.json");
    fs->files.addFile(api + "/cask.jws.json"); // no date
    fs->addDatedFile(api + "/other.jws.json", now - hours(50));
    EXPECT_EQ(verdict(), Verdict::stale(50 * 3600));
}

// A missing folder and an empty one give the same verdict. Once there are entries but no dated
// index file, the direct entries are counted: a.json, formula.jws.json and the folder internal
// make 3.
TEST_F(HomebrewIndexFreshnessTest, WithoutADatedIndexFileTheFolderIsCounted) {
    EXPECT_EQ(verdict(), Verdict::noIndexYet());
    fs->files.addDirectory(api);
    EXPECT_EQ(verdict(), Verdict::noIndexYet());
    fs->files.addFile(api + "/a.json");
    fs->files.addFile(api + "/formula.jws.json"); // no date
    fs->files.addDirectory(api + "/internal");
    EXPECT_EQ(verdict(), Verdict::layoutUnrecognized(3));
}

// Ages are rounded down, and days take over at 48 hours: 47 hours 59 minutes is still "47 hours
// ago", and 71 hours is "2 days ago". Days thus start at two, so just the hour needs a singular
// form.
TEST(HomebrewIndexAgeText, WholeHoursThenWholeDays) {
    struct Case {
        double seconds;
        std::string expected;
    } cases[] = {
        {0, "0 hours ago"},        {3599, "0 hours ago"},
        {3600, "1 hour ago"},      {7199, "1 hour ago"},
        {7200, "2 hours ago"},     {47 * 3600 + 59 * 60, "47 hours ago"},
        {48 * 3600, "2 days ago"}, {71 * 3600, "2 days ago"},
        {72 * 3600, "3 days ago"}, {400 * 24 * 3600.0, "400 days ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomebrewIndexFreshness::ageText(c.seconds), c.expected) << c.seconds;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
