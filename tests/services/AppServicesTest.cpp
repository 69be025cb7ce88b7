/*
 * Checks the live services one at a time: the listing of brew executables, the shared service
 * bundle, the key-value store kept in a property list, free volume space and the account record.
 * The store tests get a temporary folder of their own and often open a second store on the same
 * file, so they see what reached the disk and not what one object remembers. Damaged settings
 * files must end up beside the original name, with the store empty but usable.
 */
#include "services/AppServices.h"
#include "fakes/DeepPropertyList.h"
#include "fakes/InMemoryFileSystem.h"
#include "services/AtomicFile.h"
#include "services/LiveAccountRecord.h"
#include "services/LiveFileSystem.h"
#include "services/LiveKeyValueStore.h"
#include "services/LiveVolumeSpace.h"
#include "support/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;

TEST(ExistingBrewExecutables, ListsThePresentOnesAppleSiliconFirst) {
    // The executables are added in the opposite order to the expected one, so the result cannot
    // merely echo the order of insertion.
    test::InMemoryFileSystem both;
    both.addExecutable("/usr/local/bin/brew");
    both.addExecutable("/opt/homebrew/bin/brew");
    EXPECT_EQ(existingBrewExecutables(both),
              (std::vector<std::string>{"/opt/homebrew/bin/brew", "/usr/local/bin/brew"}));
    test::InMemoryFileSystem intel;
    intel.addExecutable("/usr/local/bin/brew");
    EXPECT_EQ(existingBrewExecutables(intel), std::vector<std::string>{"/usr/local/bin/brew"});
    EXPECT_TRUE(existingBrewExecutables(test::InMemoryFileSystem()).empty());
}

TEST(AppServicesLive, IsOneSharedBundleOutOfFixtureMode) {
    const AppServices& a = AppServices::live();
    const AppServices copy = AppServices::live();
    // Comparing addresses shows that both calls give the same object, not two equal ones.
    EXPECT_EQ(&a, &AppServices::live());
    EXPECT_FALSE(a.isFixtureMode);
    EXPECT_EQ(copy.processRunner, a.processRunner) << "copies share the services";
    EXPECT_TRUE(a.processRunner && a.fs && a.store && a.volumeSpace && a.accountRecord);
}

class KeyValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = makeTemporaryFolder("qrvn-kvtest-"); }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(KeyValueStoreTest, StoresTextsAndBooleansAndRemovesOnAbsentValues) {
    // Neither parent folder exists yet, so the first write has to create them.
    const auto file = dir_ / "Library" / "Preferences" / "com.example.test.plist";
    LiveKeyValueStore store(file);
    EXPECT_FALSE(store.string("qrvn_apps.session_id"));
    EXPECT_FALSE(store.boolean("never.written"));

    store.set(KeyValue{std::string("ABC")}, "qrvn_apps.session_id");
    store.set(KeyValue{true}, "qrvn_apps.consented");
    store.set(KeyValue{std::int64_t{4242}}, "qrvn_run_in_progress_pid");

    LiveKeyValueStore reopened(file);
    EXPECT_EQ(reopened.string("qrvn_apps.session_id"), "ABC");
    EXPECT_TRUE(reopened.boolean("qrvn_apps.consented"));
    EXPECT_FALSE(reopened.string("qrvn_apps.consented")) << "a Boolean is no text";

    // Setting no value removes the key. The older store must notice this as well, so its reads
    // cannot rest on what it loaded when it was opened.
    reopened.set(std::nullopt, "qrvn_apps.session_id");
    EXPECT_FALSE(store.string("qrvn_apps.session_id"));
    EXPECT_TRUE(store.boolean("qrvn_apps.consented"));

    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Settings are readable and writable by their owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(KeyValueStoreTest, AnUnreadableFileReadsAsEmpty) {
    const auto file = dir_ / "broken.plist";
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("not a property list", f);
    std::fclose(f);
    LiveKeyValueStore store(file);
    EXPECT_FALSE(store.string("k"));
    // A file that could not be read must not block later writes.
    store.set(KeyValue{std::string("v")}, "k");
    EXPECT_EQ(store.string("k"), "v");
}

// A settings file with the key "k" and arrays nested 100,000 levels deep beside it.
std::string deeplyNested(test::DeepPropertyList::Form form) {
    // The key k is well formed on purpose: a reader that coped with the depth would return "v",
    // and the test that expects an empty store would notice.
    return test::DeepPropertyList{.form = form, .texts = {{"k", "v"}}, .levels = 100000}.bytes();
}

TEST_F(KeyValueStoreTest, ADamagedSettingsFileIsMovedAsideAndTheStoreStartsEmpty) {
    using namespace std::string_literals;
    // The s suffix makes a string of the literal's full length. Built from a plain character
    // pointer, the text would end at the NUL and the case would test a truncated file instead.
    const std::string nulInText =
        "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>k</key><string>a\0b</string>"
        "<key>other</key><string>kept?</string></dict></plist>"s;
    // The size case is 9 MiB, or 9,437,184 bytes, against a limit of 8,388,608. The array case is
    // well-formed XML and fails because the root must be a dictionary.
    struct Case {
        const char* name;
        std::string contents;
    } cases[] = {
        {"a NUL inside a text", nulInText},
        {"not a property list", "not a property list"},
        {"an array at the root",
         "<plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"over 8 MiB", std::string(9u << 20, ' ')},
        {"empty", ""},
        {"nested 100,000 levels deep, as XML", deeplyNested(test::DeepPropertyList::Form::xml)},
        {"nested 100,000 levels deep, binary", deeplyNested(test::DeepPropertyList::Form::binary)},
    };
    // On the stack of a secondary thread on the Mac, which a deep list would overflow.
    for (const auto& c : cases)
        test::runOnThreadWithStack([&] {
            // The trace is set inside the lambda because gtest keeps traces per thread.
            SCOPED_TRACE(c.name);
            const auto file = dir_ / "settings.plist";
            const auto damaged = dir_ / "settings.plist.damaged";
            // All cases share one name for the damaged copy. Without this removal a copy from the
            // previous round could be mistaken for this one's.
            fs::remove(damaged);
            writeFileAtomically(file, c.contents, 0600);

            LiveKeyValueStore store(file);
            EXPECT_FALSE(store.string("k"));
            EXPECT_FALSE(store.boolean("k"));
            EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(readFileBytes(damaged), c.contents) << "the damaged file is kept aside";

            store.set(KeyValue{std::string("v")}, "k");
            // A new store reads the file from disk, which proves that the value was written and
            // not just remembered.
            EXPECT_EQ(LiveKeyValueStore(file).string("k"), "v");
            EXPECT_EQ(readFileBytes(damaged), c.contents) << "a later write leaves it alone";
            fs::remove(file);
        });
}

// A first start without settings must not leave a .damaged file that suggests something was lost.
TEST_F(KeyValueStoreTest, AMissingFileIsNoDamage) {
    const auto file = dir_ / "absent.plist";
    EXPECT_FALSE(LiveKeyValueStore(file).string("k"));
    EXPECT_FALSE(fs::exists(dir_ / "absent.plist.damaged"));
}

// An unknown path and an empty one both give no value, so a caller can tell "not known" from a
// full volume with 0 bytes free.
TEST(LiveVolumeSpace, ReadsFreeBytesOrNothing) {
    LiveVolumeSpace space;
    auto root = space.availableCapacity("/");
    ASSERT_TRUE(root);
    EXPECT_GT(*root, 0);
    EXPECT_FALSE(space.availableCapacity("/no/such/volume/path"));
    EXPECT_FALSE(space.availableCapacity(""));
}

TEST(LiveAccountRecord, BufferSizeRule) {
    // The size is the larger of the recommendation and 4096. So -1 and 0 give 4096, while 4097 is
    // used as it is.
    struct Case {
        long recommended, expected;
    } cases[] = {{-1, 4096}, {0, 4096}, {1024, 4096}, {4096, 4096}, {4097, 4097}, {16384, 16384}};
    for (const auto& c : cases)
        EXPECT_EQ(accountLookupBufferSize(c.recommended), c.expected) << c.recommended;
}

// Reads the account of whoever runs the tests, so it checks the form of the values and not the
// values themselves: a name that is not empty and a shell given as an absolute path.
TEST(LiveAccountRecord, ReadsTheCurrentUsersNameAndShell) {
    auto account = LiveAccountRecord().currentAccount();
    ASSERT_TRUE(account);
    EXPECT_FALSE(account->name.empty());
    EXPECT_EQ(account->shell.front(), '/');
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
